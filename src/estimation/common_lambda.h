// One Lambda shared by several populations typed at one marker, each keeping
// its own allele frequencies: the common Lambda that maximises the sum of the
// populations' profile log-likelihoods of Lambda, its profile-likelihood
// interval, and the likelihood-ratio test of that one Lambda against a Lambda
// for each population.
//
// The populations are independent samples, so their log-likelihoods add up.
// A population whose profile of Lambda is flat (status unidentifiable) adds a
// constant to the sum: it informs neither the common Lambda nor the
// statistic, though it counts in the degrees of freedom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fit.h"

namespace allele_mle {

// One population's data at the marker.
struct population_counts {
    sample_model model = sample_model::complete;
    std::int64_t n = 0;                    // M or N
    std::span<const std::int64_t> counts;  // z_j
};

struct common_lambda_result {
    // ok for an interior optimum; lambda_zero or lambda_infinite where every
    // informative population has its own optimum there; unidentifiable where
    // no population informs Lambda.
    fit_status status = fit_status::ok;
    // The common Lambda with its interval: two-sided at an interior optimum,
    // one-sided on a boundary, [0, infinity] without a value when
    // unidentifiable.
    estimate lambda;
    // 2 (sum of the separate maxima - common maximum): twice the smallest sum
    // of the populations' profile drops.
    double statistic = 0.0;
    // The populations less one, those that do not inform Lambda included.
    std::size_t df = 0;
    // The upper tail of chi-squared(df) at the statistic; empty when df is 0
    // (a single population).
    std::optional<double> p_value;
};

// The common Lambda of the populations at the given confidence level
// (0 < level < 1). Throws std::invalid_argument for no population, for data
// that check_data refuses, or for a level outside (0, 1).
common_lambda_result common_lambda(std::span<const population_counts> populations,
                                   double level = DEFAULT_LEVEL);

// The upper tail of chi-squared with df degrees of freedom (df > 0) at the
// statistic: 1 at 0, correct to the last bits far into either tail at any
// df, 0 where it lies below the least double. Throws std::invalid_argument
// for df 0 or a statistic that is not a number.
double chi_squared_upper_tail(double statistic, std::size_t df);

// The pieces, for tests. The data must pass check_data.

// The derivative in Lambda > 0 of profile_drop_lambda: with s the solution of
// sum_j -ln(1 - z_j / s) = Lambda, it is n - s for a complete sample and
// n - s + N / (exp(Lambda) - 1) for a partial one (s is n at a complete
// sample's optimum and N / (1 - exp(-Lambda)) at a partial one's). 0 for a
// flat profile.
double profile_slope_lambda(sample_model model, std::int64_t n,
                            std::span<const std::int64_t> counts, double lambda);

}  // namespace allele_mle
