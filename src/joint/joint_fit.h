// The exact maximum-likelihood fit of one population's samples typed at
// several markers: one Lambda from every marker at once, each marker's allele
// frequencies, and profile-likelihood intervals for Lambda, psi and every
// frequency. The model is in joint_likelihood.h.
//
// Statuses, from the data alone or from the likelihood's supremum:
// - unidentifiable: a partial sample in which every marker shows one allele
//   only. Every infected host then shows exactly those alleles, whatever
//   Lambda: the likelihood is 1 for every Lambda.
// - lambda_zero: a complete sample in which nothing was found anywhere (the
//   log-likelihood is -n Lambda); or a partial sample in which every sample
//   shows exactly one allele at every marker typed for it. Then
//   L_i = E[prod_l p_l(a_il)^m | m >= 1] falls with Lambda (the truncated
//   Poisson grows stochastically with Lambda), and its supremum, at
//   Lambda -> 0, is the multinomial likelihood of the alleles found; the
//   frequencies' profiles keep Lambda at 0.
// - lambda_infinite: every marker has an allele found in every sample typed
//   there (so no sample is uninfected), and the likelihood's supremum is its
//   limit as Lambda grows with theta = Lambda p fixed for the other alleles.
//   In that limit the number of infections is large and nearly fixed, each
//   other allele is present with chance 1 - exp(-theta) independently of
//   everything else, and the limit is the product over markers and alleles
//   of the binomial likelihoods at z / n. At several markers a finite Lambda
//   may do better (it ties markers together through m), so the fit compares
//   the two.
// - ok: an interior optimum.
// Without such an allele at some marker the likelihood falls to 0 as Lambda
// grows; with a sample showing two alleles anywhere it falls to 0 as Lambda
// goes to 0 (partial) or with any sample infected (complete): the optimum is
// then interior.
//
// One marker alone: the model is the single-marker one, and the fit is
// fit() of its counts.
#pragma once

#include <cstddef>
#include <stop_token>
#include <vector>

#include "fit.h"
#include "joint_data.h"
#include "run_options.h"

namespace allele_mle::joint {

struct joint_result {
    fit_status status = fit_status::ok;
    estimate lambda;
    estimate psi;
    std::vector<std::vector<estimate>> frequencies;  // per marker and allele
    // The largest log-likelihood the data reach (the supremum on a boundary).
    double log_likelihood = 0.0;
};

// The status and point estimates, without intervals. Throws
// std::invalid_argument with check_joint_data's message for data it refuses,
// and fit_stopped once `stop` is requested.
joint_result fit_joint_estimates(const joint_data& data, const std::stop_token& stop = {});

// The whole fit at the confidence level (0 < level < 1); without
// `frequency_intervals`, the intervals of Lambda and psi only. The
// frequencies' interval ends are searched for on run.threads threads; the
// result is the same for any number.
joint_result fit_joint(const joint_data& data, double level = DEFAULT_LEVEL,
                       bool frequency_intervals = true, const run_options& run = {});

// The pieces, for tests and the check of fit.

// The log-likelihood at Lambda > 0 and the frequencies (each marker's adding
// up to 1), by the general sum over m even for one marker.
double joint_log_likelihood(const joint_data& data, double lambda,
                            const std::vector<std::vector<double>>& p);

// How far the profile log-likelihood of Lambda (the largest over every
// frequency) lies below the largest the data reach.
double joint_profile_drop_lambda(const joint_data& data, double lambda);

// The same for p_lj = pi (0 < pi < 1), the largest over Lambda and every
// other frequency.
double joint_profile_drop_frequency(const joint_data& data, std::size_t marker, std::size_t allele,
                                    double pi);

}  // namespace allele_mle::joint
