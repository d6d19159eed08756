// Does the Poisson model fit: per marker, the observed and expected numbers
// of samples by the number of alleles found there, Pearson's X^2 over all
// of a population's markers, and its p-value by a parametric bootstrap.
//
// At one marker the model's number of alleles found is a sum of independent
// indicators, allele j present with chance 1 - exp(-Lambda p_j) (the
// Poisson number of infections thinned by allele): its distribution is the
// Poisson-binomial's, worked out over the alleles in O(K^2). A partial
// sample conditions on m >= 1: P(k) = (P_0(k) - exp(-Lambda)[k = 0]) /
// (1 - exp(-Lambda)). The expected count is that times the samples typed at
// the marker. Categories run from 0 (complete) or 1 (partial) to K; from the
// top, a last category whose expected count is below 1 is pooled into the
// one below it, and from the bottom a first one into the one above, until
// each end reaches 1 (or one category is left).
//
// The bootstrap draws `simulations` data sets from the fit (each sample
// typed at the same markers as in the data), fits each again (estimates
// only) and works out its X^2 the same way; the p-value is
// (1 + the number at least as large as the data's) / (1 + the number of
// simulations that could be fitted). Simulation b uses its own random
// stream (seed, b), so the result does not depend on the number of threads.
// A simulation whose fit has no interior Lambda (lambda_infinite,
// unidentifiable) has no expected counts and is left out of the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "joint_data.h"
#include "joint_fit.h"
#include "run_options.h"

namespace allele_mle::joint {

inline constexpr std::size_t DEFAULT_SIMULATIONS = 200;
inline constexpr std::uint64_t DEFAULT_SEED = 20261212;

struct check_category {
    std::size_t marker = 0;
    std::size_t first = 0;    // alleles found, from
    std::size_t last = 0;     // to (equal to first unless pooled)
    bool to_the_end = false;  // the last category, up to the marker's alleles
    double observed = 0.0;
    double expected = 0.0;
};

struct fit_check_result {
    std::vector<check_category> categories;  // by marker, then alleles found
    std::optional<double> statistic;         // empty without expected counts
    std::optional<double> p_value;           // empty without simulations
    std::size_t simulations_used = 0;
};

// The simulations run on run.threads threads (by default one per core).
fit_check_result check_fit(const joint_data& data, const joint_result& fitted,
                           std::size_t simulations = DEFAULT_SIMULATIONS,
                           std::uint64_t seed = DEFAULT_SEED,
                           const run_options& run = on_threads(0));

// "3", "2-3" or "5+": how a category's alleles found read.
std::string label_of(const check_category& category);

}  // namespace allele_mle::joint
