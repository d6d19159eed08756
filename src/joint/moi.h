// Each sample's number of infections m: its posterior given the sample's
// alleles at the population's fitted Lambda and frequencies (empirical
// Bayes: conditional on the estimates, not on their uncertainty),
//   P(m | data) proportional to Pois(m; Lambda) prod_l P(S_l | m),
// over m >= 1 for an infected sample; a sample with nothing found in a
// complete population has m = 0.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "joint_data.h"
#include "joint_fit.h"

namespace allele_mle::joint {

struct moi_summary {
    std::size_t markers = 0;      // typed
    std::size_t alleles_max = 0;  // the most alleles found at one marker
    // Empty where the fit has no interior Lambda and frequencies
    // (lambda_infinite, unidentifiable).
    std::optional<double> mean;
    std::optional<double> mode;
    std::optional<double>
        lower;  // the smallest m whose cumulative probability reaches (1 - level) / 2
    std::optional<double> upper;     // ... reaches (1 + level) / 2
    std::optional<double> p_single;  // P(m = 1)
    // P(m | data) for m = 0, 1, ..., kept only when asked for (empty
    // where there is no mean).
    std::vector<double> posterior;
};

// One summary per sample of `data`, in its order, at the fit `result` of
// the same data; `with_posterior` keeps each sample's whole posterior.
std::vector<moi_summary> moi_per_sample(const joint_data& data, const joint_result& result,
                                        double level = DEFAULT_LEVEL, bool with_posterior = false);

}  // namespace allele_mle::joint
