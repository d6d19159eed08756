/*
 * Draws data sets shaped like a given one. Each sample gets a number of infections from a Poisson
 * (truncated at zero for the partial model) or from a gamma-mixed Poisson. Each typed marker then
 * gets the distinct alleles of that many draws. random_stream's seed and index fix the sequence.
 */
#include "simulate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace allele_mle::joint {

random_stream::random_stream(const std::uint64_t seed, const std::uint64_t index)
    : state_(seed ^ (index * 0xD1B54A32D192ED03ULL + 0x8CB92BA72F3D8DD7ULL))
{
    next();
}

std::uint64_t random_stream::next()
{
    // State advances by a fixed increment on each call, and the sum is mixed by xor-shifts and
    // multiplies.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

double random_stream::uniform()
{
    // The top 53 bits times 2^-53 give a value in [0, 1) on a grid of step 2^-53.
    return static_cast<double>(next() >> 11U) * 0x1.0p-53;
}

std::size_t draw_infections(random_stream& random, const double lambda, const bool at_least_one)
{
    // A Lambda that is zero, negative or NaN gives the smallest allowed m.
    if (!(lambda > 0.0)) {
        return at_least_one ? 1 : 0;
    }
    // Inversion from the first possible m; Pois(m) computed in logs.
    const std::size_t first = at_least_one ? 1 : 0;
    // This is the log of the truncated normaliser 1 - e^-Lambda, taken via expm1 to keep precision
    // near zero.
    const double log_norm = at_least_one ? std::log(-std::expm1(-lambda)) : 0.0;
    double u = random.uniform();
    double log_term = -lambda + static_cast<double>(first) * std::log(lambda) -
                      std::lgamma(static_cast<double>(first) + 1.0) - log_norm;
    // Subtracts successive probabilities from u. For Lambda = 1 from m = 0 the terms are 0.368,
    // 0.368 and 0.184, so u = 0.5 gives m = 1. The cap bounds the loop.
    for (std::size_t m = first;; ++m) {
        const double term = std::exp(log_term);
        if (u < term || m > 100000) {
            return m;
        }
        u -= term;
        log_term += std::log(lambda) - std::log(static_cast<double>(m) + 1.0);
    }
}

namespace {

// Gamma(shape, 1) by Marsaglia and Tsang, with a normal by Box-Muller.
double draw_gamma(random_stream& random, const double shape)
{
    // For shape below 1, Gamma(shape + 1) times U^(1/shape) is Gamma(shape).
    if (shape < 1.0) {
        const double u = random.uniform();
        return draw_gamma(random, shape + 1.0) * std::pow(u, 1.0 / shape);
    }
    const double d = shape - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    while (true) {
        // 1 - uniform lies in (0, 1], so the log stays finite.
        const double u1 = 1.0 - random.uniform();
        const double u2 = random.uniform();
        const double x = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
        const double v = std::pow(1.0 + c * x, 3.0);
        if (v <= 0.0) {
            continue;
        }
        const double u = 1.0 - random.uniform();
        if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) {
            return d * v;
        }
    }
}

}  // namespace

std::size_t draw_overdispersed(random_stream& random, const double lambda, const double size,
                               const bool at_least_one)
{
    while (true) {
        // The gamma rate has mean Lambda. With at_least_one, both the rate and m are redrawn until
        // m > 0.
        const double rate = draw_gamma(random, size) * lambda / size;
        const std::size_t m = draw_infections(random, rate, false);
        if (m > 0 || !at_least_one) {
            return m;
        }
    }
}

std::vector<std::uint32_t> draw_alleles(random_stream& random,
                                        const std::vector<double>& cumulative, const std::size_t m)
{
    std::vector<std::uint32_t> found;
    for (std::size_t d = 0; d < m; ++d) {
        // Scaling by the last sum allows frequencies that do not sum to 1: with cumulative {0.2,
        // 0.5, 1.0}, u = 0.3 picks allele 1.
        const double u = random.uniform() * cumulative.back();
        auto at = std::upper_bound(cumulative.begin(), cumulative.end(), u);
        if (at == cumulative.end()) {
            --at;
        }
        const auto allele = static_cast<std::uint32_t>(at - cumulative.begin());
        // An allele drawn again is kept only once; m = 0 gives an empty set.
        if (std::find(found.begin(), found.end(), allele) == found.end()) {
            found.push_back(allele);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

joint_data simulate_like(const joint_data& like, const double lambda,
                         const std::vector<std::vector<double>>& p, random_stream& random)
{
    std::vector<std::vector<double>> cumulative(p.size());
    for (std::size_t l = 0; l < p.size(); ++l) {
        double sum = 0.0;
        for (const double value : p[l]) {
            sum += value;
            cumulative[l].push_back(sum);
        }
    }
    joint_data out;
    out.model = like.model;
    out.alleles = like.alleles;
    out.samples.resize(like.samples.size());
    const bool partial = like.model == sample_model::partial;
    for (std::size_t i = 0; i < like.samples.size(); ++i) {
        // One m per sample serves all of its markers; markers untyped in `like` stay without a
        // set.
        const std::size_t m = draw_infections(random, lambda, partial);
        auto& markers = out.samples[i].markers;
        markers.resize(like.alleles.size());
        for (std::size_t l = 0; l < like.alleles.size(); ++l) {
            if (like.samples[i].markers[l]) {
                markers[l] = draw_alleles(random, cumulative[l], m);
            }
        }
    }
    return out;
}

}  // namespace allele_mle::joint
