// What the model says before any simulation: the Fisher information of one
// host about Lambda and the frequencies, the interval widths it predicts, and
// the exact chance of each status of the fit.
//
// theta_j = Lambda p_j; c_j = exp(theta_j) - 1, S = sum_j c_j,
// E = exp(Lambda) - 1, s = 1 - exp(-Lambda).
// - Complete sample: a host carries allele j with probability
//   1 - exp(-theta_j), independently, and the information about theta is
//   diag(1 / c_j). Its inverse is Sigma = diag(c).
// - Partial sample: the same host given that it is infected, with the
//   information (1 / s) [diag(1 / c_j) - (exp(-Lambda) / s) 1 1'], whose
//   inverse is Sigma = s [diag(c) + c c' / D] with D = E - S, by
//   Sherman-Morrison. D = sum_j c_j (exp(theta_1 + ... + theta_(j-1)) - 1)
//   is worked out as that sum of positive terms, and is 0 with a single
//   allele, which the data cannot tell from Lambda.
// Lambda = sum_j theta_j, so its variance per host is 1' Sigma 1: S
// (complete) and s S E / D (partial). p_j = theta_j / Lambda has the gradient
// (e_j - p_j 1) / Lambda.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fit.h"

namespace allele_mle::plan {

// I^-1 for Lambda: the variance of the estimate of Lambda times the number of
// hosts (infected hosts for a partial sample), in the limit of many hosts;
// infinity where the data cannot give Lambda. The frequencies add up to 1.
double lambda_variance_per_host(sample_model model, double lambda,
                                std::span<const double> frequencies);

// The same for the frequency p_j.
double frequency_variance_per_host(sample_model model, double lambda,
                                   std::span<const double> frequencies, std::size_t j);

// The width a Wald interval for Lambda has at n hosts, 2 z sqrt(I^-1 / n),
// kept from rounding to 0 at any Lambda above 0; infinity without
// information.
double fisher_lambda_width(sample_model model, double lambda, std::span<const double> frequencies,
                           double level, std::int64_t n);

// The number of hosts at which that width is `width` (not rounded); infinity
// where it is beyond a double.
double fisher_lambda_size(sample_model model, double lambda, std::span<const double> frequencies,
                          double level, double width);

// The standard normal quantile at (1 + level) / 2.
double normal_quantile(double level);

// The probability of each status of the fit, in the order of fit_status (ok,
// lambda_zero, lambda_infinite, unidentifiable), for a data set of n hosts.
// A complete sample is lambda_zero when no allele is found in any host,
// exp(-Lambda n), and lambda_infinite when an allele is found in every host,
// 1 - prod_j (1 - (1 - exp(-theta_j))^n). A partial sample is unidentifiable
// when every host carries one and the same allele, lambda_zero when every
// host carries a single allele but not all the same one, and lambda_infinite
// when an allele is in every host but not alone (inclusion-exclusion over
// the sets of alleles, so a partial sample takes at most 20 alleles).
std::array<double, 4> status_probabilities(sample_model model, double lambda,
                                           std::span<const double> frequencies, std::int64_t n);

}  // namespace allele_mle::plan
