// One size of a planned study: its data sets simulated and fitted with every
// interval, over as many threads as the study asks for, and the figures a
// planner reads from them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "study.h"

namespace allele_mle::plan {

// Simulations per seeded stream. The data sets of a block come from the
// stream of (seed, size, block), so the figures do not depend on the threads.
inline constexpr std::int64_t BLOCK = 50;

struct size_summary {
    std::int64_t n = 0;  // hosts (infected hosts for a partial sample)
    std::int64_t simulations = 0;
    std::array<std::int64_t, 4> statuses{};  // data sets per fit_status, in its order
    // Over the ok data sets, empty where there are none:
    std::optional<double> median_width;            // of the Lambda interval
    std::optional<double> p90_width;               // its 90th percentile
    std::optional<double> coverage;                // share whose interval holds Lambda
    std::optional<double> bias;                    // mean of the estimate less Lambda
    std::optional<double> corrected_bias;          // the same for a bias-corrected estimate
    std::optional<double> median_frequency_width;  // of the widest frequency interval
    // The same two widths at the study's width_quantile (the medians by
    // default), which a width search holds to its targets:
    std::optional<double> quantile_width;
    std::optional<double> quantile_frequency_width;
    double fisher_width = 0.0;  // 2 z sqrt(I^-1 for Lambda / n); infinity without information
};

// Called now and then from the calling thread with the simulations done so
// far at this size.
using progress_hook = std::function<void(std::int64_t done)>;

size_summary summarise_size(const study& planned, std::int64_t n,
                            const progress_hook& progress = {});

// The q-quantile of sorted values, interpolated linearly between the two
// nearest ranks (the median of an even number is the mean of the middle two).
// Not empty.
double quantile(const std::vector<double>& sorted, double q);

}  // namespace allele_mle::plan
