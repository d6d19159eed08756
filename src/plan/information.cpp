#include "information.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

#include <boost/math/distributions/normal.hpp>

namespace allele_mle::plan {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// (exp(x) - 1) / x, 1 at 0: what keeps the information's terms, which vanish
// with Lambda, from rounding to 0 where Lambda is tiny.
double exprel(const double x)
{
    return x == 0.0 ? 1.0 : std::expm1(x) / x;
}

// What Sigma, the inverse information about theta, is made of, each piece
// divided by the power of Lambda it vanishes with: c_j, S, s and E go as
// Lambda, D as Lambda^2.
struct covariance {
    std::vector<double> c;  // (exp(theta_j) - 1) / Lambda
    double S = 0.0;         // sum of c_j
    double scale = 1.0;     // s / Lambda for a partial sample; 1 (not scaled) for a complete one
    double E = 0.0;         // (exp(Lambda) - 1) / Lambda
    double D = 0.0;         // D / Lambda^2, the sum of positive terms; 0 with one allele
};

covariance covariance_of(const sample_model model, const double lambda,
                         std::span<const double> frequencies)
{
    covariance sigma;
    sigma.c.reserve(frequencies.size());
    double before = 0.0;  // p_1 + ... + p_(j-1)
    for (const double p : frequencies) {
        const double c = p * exprel(lambda * p);
        sigma.c.push_back(c);
        sigma.S += c;
        sigma.D += c * before * exprel(lambda * before);
        before += p;
    }
    if (model == sample_model::partial) {
        sigma.scale = exprel(-lambda);
        sigma.E = exprel(lambda);
    }
    return sigma;
}

// The variance of Lambda per host divided by Lambda: S (complete) and
// s S E / D (partial), each over Lambda.
double scaled_lambda_variance(const sample_model model, const double lambda,
                              std::span<const double> frequencies)
{
    const covariance sigma = covariance_of(model, lambda, frequencies);
    if (model == sample_model::complete) {
        return sigma.S;
    }
    if (!(sigma.D > 0.0)) {
        return infinity;
    }
    return sigma.scale * sigma.S * sigma.E / sigma.D;
}

}  // namespace

double lambda_variance_per_host(const sample_model model, const double lambda,
                                std::span<const double> frequencies)
{
    return lambda * scaled_lambda_variance(model, lambda, frequencies);
}

double frequency_variance_per_host(const sample_model model, const double lambda,
                                   std::span<const double> frequencies, const std::size_t j)
{
    const covariance sigma = covariance_of(model, lambda, frequencies);
    const double p = frequencies[j];
    const double c = sigma.c[j];
    // g' diag(c) g and g' c, times Lambda^2 and Lambda, each over Lambda.
    const double diagonal = c * (1.0 - 2.0 * p) + p * p * sigma.S;
    const double along = c - p * sigma.S;
    if (model == sample_model::complete) {
        return diagonal / lambda;
    }
    // s [diag(c) + c c' / D], with the rank-one term over Lambda^2.
    const double rank_one = along == 0.0 ? 0.0 : along * along / sigma.D;
    return sigma.scale * (lambda * diagonal + rank_one) / lambda;
}

double normal_quantile(const double level)
{
    return boost::math::quantile(boost::math::normal_distribution<double>(), (1.0 + level) / 2.0);
}

double fisher_lambda_width(const sample_model model, const double lambda,
                           std::span<const double> frequencies, const double level,
                           const std::int64_t n)
{
    // sqrt(Lambda) apart, so that a Lambda near the least double keeps its
    // width, of the order of its square root.
    return 2.0 * normal_quantile(level) * std::sqrt(lambda) *
           std::sqrt(scaled_lambda_variance(model, lambda, frequencies) / static_cast<double>(n));
}

double fisher_lambda_size(const sample_model model, const double lambda,
                          std::span<const double> frequencies, const double level,
                          const double width)
{
    // In long double, whose range holds the product at any Lambda and width.
    const long double ratio = 2.0L * normal_quantile(level) / width;
    const long double size = static_cast<long double>(lambda) *
                             scaled_lambda_variance(model, lambda, frequencies) * ratio * ratio;
    return size > static_cast<long double>(std::numeric_limits<double>::max())
               ? infinity
               : static_cast<double>(size);
}

std::array<double, 4> status_probabilities(const sample_model model, const double lambda,
                                           std::span<const double> frequencies,
                                           const std::int64_t n)
{
    const auto hosts = static_cast<double>(n);
    std::vector<double> carried;  // 1 - exp(-theta_j)
    carried.reserve(frequencies.size());
    for (const double p : frequencies) {
        carried.push_back(-std::expm1(-lambda * p));
    }
    if (model == sample_model::complete) {
        const double zero = std::exp(-lambda * hosts);
        double none_everywhere = 0.0;  // ln of the chance that no allele is in every host
        for (const double q : carried) {
            none_everywhere += std::log1p(-std::pow(q, hosts));
        }
        const double everywhere = -std::expm1(none_everywhere);
        return {1.0 - zero - everywhere, zero, everywhere, 0.0};
    }
    const std::size_t K = carried.size();
    if (K > 20) {
        throw std::invalid_argument(
            "the statuses of a partial sample are worked out for at most 20 alleles");
    }
    const double E = std::expm1(lambda);
    const double s = -std::expm1(-lambda);
    double single = 0.0;  // the chance that an infected host carries one allele
    double alone = 0.0;   // that every host carries one and the same allele
    for (std::size_t j = 0; j < K; ++j) {
        const double only_j = std::expm1(lambda * frequencies[j]) / E;
        single += only_j;
        alone += std::pow(only_j, hosts);
    }
    // The chance that some allele is in every host, by inclusion-exclusion:
    // every allele of a set T is in an infected host with probability
    // prod_T (1 - exp(-theta_j)) / s.
    double everywhere = 0.0;
    const std::uint32_t sets = std::uint32_t{1} << K;
    for (std::uint32_t T = 1; T < sets; ++T) {
        double all_of_T = 1.0 / s;
        int size = 0;
        for (std::size_t j = 0; j < K; ++j) {
            if ((T >> j & 1U) != 0) {
                all_of_T *= carried[j];
                ++size;
            }
        }
        everywhere += (size % 2 == 1 ? 1.0 : -1.0) * std::pow(all_of_T, hosts);
    }
    const double zero = std::pow(single, hosts) - alone;
    const double infinite = everywhere - alone;
    return {1.0 - zero - infinite - alone, zero, infinite, alone};
}

}  // namespace allele_mle::plan
