// The smallest size whose simulated interval widths, at a quantile (the
// median by default), meet the targets:
// a bisection that starts from the size the Fisher information predicts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "size_study.h"
#include "study.h"

namespace allele_mle::plan {

struct width_targets {
    std::optional<double> lambda;     // the median width of the Lambda interval
    std::optional<double> frequency;  // the median width of the widest frequency interval
};

struct search_result {
    std::vector<size_summary> tried;     // every size evaluated, ascending
    std::optional<std::int64_t> chosen;  // empty where no size up to MAX_SIZE meets the targets
};

// Whether a size's widths at the study's quantile (the medians by default)
// meet every target given (none where there are no ok data sets).
bool meets(const size_summary& summary, const width_targets& targets);

// The size the Fisher information predicts for the targets, at least 1; more
// than MAX_SIZE where it predicts none up to there.
double predicted_size(const study& planned, const width_targets& targets);

// The chance that a data set of MAX_SIZE hosts gives an estimate (status
// ok), where it is so small that none is to be expected among the
// simulations of any size up to there (the chance grows with the size: each
// degenerate status needs something of every host); empty otherwise, and
// for a partial sample of more alleles than the chances are worked out for.
std::optional<double> no_estimate_expected(const study& planned);

// From the prediction, steps up or down, in steps that double, until the targets are met
// at one size and missed at another, then bisects between them to the
// smallest size met whose predecessor tried is missed. Every size is
// simulated from its own seeded streams, so the answer repeats. `tried` is
// called with each size before it is simulated.
search_result search_size(const study& planned, const width_targets& targets,
                          const std::function<void(std::int64_t n)>& trying = {},
                          const progress_hook& progress = {});

}  // namespace allele_mle::plan
