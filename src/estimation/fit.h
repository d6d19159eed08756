// The exact maximum-likelihood fit of one marker's counts, with a status for
// the data that cannot give an interior optimum and profile-likelihood
// intervals for Lambda, psi and every allele frequency.
//
// The model: theta_j = Lambda * p_j and Lambda = sum of theta_j; a host carries
// allele j with probability 1 - exp(-theta_j), independently across alleles.
// - complete sample (n = M hosts, infected or not):
//     l = sum_j [ z_j ln(1 - exp(-theta_j)) - (M - z_j) theta_j ]
// - partial sample (only the n = N infected hosts):
//     l = sum_j [ z_j ln(1 - exp(-theta_j)) - (N - z_j) theta_j ]
//         - N ln(1 - exp(-Lambda))
//
// Unlike find_constrained_maxes, which follows the dialogue's fixed-point
// iteration to a step of 0.0001, the fit finds the optimum to full double
// precision. It never prints and never ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace allele_mle {

enum class sample_model {
    complete,  // n is M, the number of hosts sampled
    partial,   // n is N, the number of infected hosts
};

enum class fit_status {
    ok,               // an interior optimum
    lambda_zero,      // the optimum is Lambda = 0
    lambda_infinite,  // an allele is seen in every host: Lambda = infinity
    unidentifiable,   // partial sample with one allele seen: Lambda unknown
};

// "complete" / "partial" and "ok" / "lambda_zero" / "lambda_infinite" /
// "unidentifiable".
std::string_view name_of(sample_model model);
std::string_view name_of(fit_status status);

// The largest n the fit takes: every count up to it is exact in a double.
inline constexpr std::int64_t MAX_HOSTS = std::int64_t{1} << 53;

// The confidence level of the intervals unless another is asked for.
inline constexpr double DEFAULT_LEVEL = 0.95;

// A point estimate with its interval; an empty part is one the data cannot
// give. Infinity stands for an unbounded end or an infinite estimate.
struct estimate {
    std::optional<double> value;
    std::optional<double> lower;
    std::optional<double> upper;
};

struct fit_result {
    fit_status status = fit_status::ok;
    estimate lambda;                    // mean number of infections per host
    estimate psi;                       // Lambda / (1 - exp(-Lambda)): per infected host
    std::vector<estimate> frequencies;  // p_j, in the order of the counts
};

// Why these data cannot be fitted, in one sentence without a full stop, or
// nothing when they can: n below 1 or above MAX_HOSTS, a negative count, a
// count above n, or partial counts that add up to less than n.
std::optional<std::string> check_data(sample_model model, std::int64_t n,
                                      std::span<const std::int64_t> counts);

// Fits the data at the given confidence level (0 < level < 1). Throws
// std::invalid_argument with check_data's message for data that cannot be
// fitted, or for a level outside (0, 1).
fit_result fit(sample_model model, std::int64_t n, std::span<const std::int64_t> counts,
               double level = DEFAULT_LEVEL);

// The status and the point estimates alone, without intervals (their ends
// stay empty); throws as fit does.
fit_result fit_estimates(sample_model model, std::int64_t n, std::span<const std::int64_t> counts);

// The pieces of the fit, for tests and benchmarks. The data must pass
// check_data (the profiles throw std::invalid_argument otherwise).

// Half the chi-squared(1) quantile: how far the profile log-likelihood may
// drop below its maximum inside an interval. A two-sided interval uses the
// quantile at level, a one-sided one (an estimate on the boundary) at
// 2 level - 1.
double likelihood_cutoff(double level, bool one_sided);

// The partial-sample Lambda: the positive root of
// g(Lambda) = Lambda + sum_j ln(1 - (z_j / N)(1 - exp(-Lambda))).
// Requires every z_j < N and their sum above N.
double partial_sample_lambda(std::int64_t N, std::span<const std::int64_t> counts);

// How far the profile log-likelihood of Lambda > 0 lies below the largest
// log-likelihood the data reach (its supremum where Lambda is 0 or
// infinite). The profile is the largest log-likelihood with the theta_j
// adding up to Lambda.
double profile_drop_lambda(sample_model model, std::int64_t n, std::span<const std::int64_t> counts,
                           double lambda);

// The same for p_j = pi, 0 < pi < 1: its profile is the largest
// log-likelihood with theta_j = pi * Lambda, over every Lambda. Only where
// the fit gives p_j an interval: two alleles or more, and a status of ok, or
// lambda_zero with an allele seen.
double profile_drop_frequency(sample_model model, std::int64_t n,
                              std::span<const std::int64_t> counts, std::size_t j, double pi);

}  // namespace allele_mle
