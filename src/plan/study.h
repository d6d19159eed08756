// What a planned study assumes: the model of its samples, the true Lambda and
// allele frequencies, and how the planner simulates and fits its data sets.
#pragma once

#include <cstdint>
#include <vector>

#include "fit.h"

namespace allele_mle::plan {

// The largest number of hosts the planner evaluates.
inline constexpr std::int64_t MAX_SIZE = 10'000'000;

// The largest Lambda the planner takes: beyond it every host carries every
// allele of any marker a study would type.
inline constexpr double MAX_LAMBDA = 100.0;

// The seed of the simulations unless another is given.
inline constexpr std::uint64_t DEFAULT_SEED = 1;

// The data sets simulated per size unless another number is given.
inline constexpr std::int64_t DEFAULT_SIMULATIONS = 2000;

struct study {
    sample_model model = sample_model::complete;
    double lambda = 1.0;                             // the true mean number of infections per host
    std::vector<double> frequencies;                 // the true p_j, adding up to 1
    double level = DEFAULT_LEVEL;                    // of the intervals, between 0.5 and 1
    std::int64_t simulations = DEFAULT_SIMULATIONS;  // data sets per size
    std::uint64_t seed = DEFAULT_SEED;
    unsigned threads = 1;  // that simulate and fit at once; the figures do not depend on it
    // The quantile of the simulated interval widths that a width search holds
    // to its targets: the median unless another is asked for.
    double width_quantile = 0.5;
};

}  // namespace allele_mle::plan
