#include "sampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace allele_mle::plan {
namespace {

// The 32-bit halves of a 64-bit value, for std::seed_seq.
std::uint32_t low(const std::uint64_t value)
{
    return static_cast<std::uint32_t>(value & 0xffffffffU);
}

std::uint32_t high(const std::uint64_t value)
{
    return static_cast<std::uint32_t>(value >> 32U);
}

// The Poisson count of mean `lambda` at or above `first`, by inversion of
// `u`: `term` is the probability of `first`, and each next one is the last
// times lambda / k.
std::int64_t inverted(const double u, const double lambda, double term, std::int64_t first)
{
    double below = term;
    std::int64_t k = first;
    while (u >= below && term > 0.0) {
        ++k;
        term *= lambda / static_cast<double>(k);
        below += term;
    }
    return k;
}

}  // namespace

sampler::sampler(const double lambda, std::span<const double> frequencies, const std::uint64_t seed,
                 const std::int64_t size, const std::int64_t block)
    : lambda_(lambda),
      none_(std::exp(-lambda)),
      one_given_infected_(lambda / std::expm1(lambda)),
      last_host_(frequencies.size(), -1)
{
    double sum = 0.0;
    cumulative_.reserve(frequencies.size());
    for (const double p : frequencies) {
        sum += p;
        cumulative_.push_back(sum);
    }
    const auto unsigned_size = static_cast<std::uint64_t>(size);
    const auto unsigned_block = static_cast<std::uint64_t>(block);
    std::seed_seq sequence{low(seed),           high(seed),          low(unsigned_size),
                           high(unsigned_size), low(unsigned_block), high(unsigned_block)};
    engine_.seed(sequence);
}

// Uniform on [0, 1) from the top 53 bits: the same on every platform, as the
// standard library's distributions are not.
double sampler::uniform()
{
    return std::ldexp(static_cast<double>(engine_() >> 11U), -53);
}

// By inversion, from P(0) = exp(-Lambda); Lambda is at most MAX_LAMBDA, so
// exp(-Lambda) stays normal.
std::int64_t sampler::infections()
{
    return inverted(uniform(), lambda_, none_, 0);
}

// By inversion of the Poisson given at least one infection, from
// P(1 | k >= 1) = Lambda / (exp(Lambda) - 1), which is near 1 at a small
// Lambda and normal up to MAX_LAMBDA: one uniform per host, whatever Lambda.
std::int64_t sampler::infections_of_infected()
{
    return inverted(uniform(), lambda_, one_given_infected_, 1);
}

std::size_t sampler::allele()
{
    const double u = uniform() * cumulative_.back();
    const auto found = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
    const auto j = static_cast<std::size_t>(found - cumulative_.begin());
    return std::min(j, cumulative_.size() - 1);
}

std::vector<std::int64_t> sampler::draw(const sample_model model, const std::int64_t n)
{
    std::vector<std::int64_t> counts(cumulative_.size(), 0);
    std::fill(last_host_.begin(), last_host_.end(), -1);
    for (std::int64_t kept = 0; kept < n; ++kept) {
        const std::int64_t k =
            model == sample_model::partial ? infections_of_infected() : infections();
        for (std::int64_t i = 0; i < k; ++i) {
            const std::size_t j = allele();
            if (last_host_[j] != kept) {  // a host counts an allele once
                last_host_[j] = kept;
                ++counts[j];
            }
        }
    }
    return counts;
}

}  // namespace allele_mle::plan
