#include "width_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <stdexcept>

#include "information.h"

namespace allele_mle::plan {

bool meets(const size_summary& summary, const width_targets& targets)
{
    if (targets.lambda && !(summary.quantile_width && *summary.quantile_width <= *targets.lambda)) {
        return false;
    }
    return !targets.frequency || (summary.quantile_frequency_width &&
                                  *summary.quantile_frequency_width <= *targets.frequency);
}

double predicted_size(const study& planned, const width_targets& targets)
{
    const double z = normal_quantile(planned.level);
    // The size at which a variance per host gives an interval of the width.
    auto size_for = [&](const double variance, const double width) {
        return std::ceil(variance * (2.0 * z / width) * (2.0 * z / width));
    };
    double size = 1.0;
    if (targets.lambda) {
        size = std::max(
            size, std::ceil(fisher_lambda_size(planned.model, planned.lambda, planned.frequencies,
                                               planned.level, *targets.lambda)));
    }
    if (targets.frequency) {
        for (std::size_t j = 0; j < planned.frequencies.size(); ++j) {
            size =
                std::max(size, size_for(frequency_variance_per_host(planned.model, planned.lambda,
                                                                    planned.frequencies, j),
                                        *targets.frequency));
        }
    }
    return std::isnan(size) ? std::numeric_limits<double>::infinity() : size;
}

std::optional<double> no_estimate_expected(const study& planned)
{
    // Fewer than one in a million runs would see a single ok data set at
    // the largest size.
    constexpr double expected = 1e-6;
    try {
        const double ok =
            status_probabilities(planned.model, planned.lambda, planned.frequencies, MAX_SIZE)[0];
        if (ok * static_cast<double>(planned.simulations) < expected) {
            return std::max(ok, 0.0);
        }
    } catch (const std::invalid_argument&) {
        // a partial sample of many alleles: its search runs as it is
    }
    return std::nullopt;
}

search_result search_size(const study& planned, const width_targets& targets,
                          const std::function<void(std::int64_t n)>& trying,
                          const progress_hook& progress)
{
    std::map<std::int64_t, size_summary> tried;
    auto met = [&](const std::int64_t n) {
        if (trying) {
            trying(n);
        }
        const size_summary& summary = tried[n] = summarise_size(planned, n, progress);
        return meets(summary, targets);
    };
    auto result = [&](const std::optional<std::int64_t> chosen) {
        search_result found;
        for (const auto& [n, summary] : tried) {
            found.tried.push_back(summary);
        }
        found.chosen = chosen;
        return found;
    };

    const double guess = predicted_size(planned, targets);
    const auto start = static_cast<std::int64_t>(std::min(guess, static_cast<double>(MAX_SIZE)));
    // Every size at or below `missed` that was tried missed the targets (0:
    // none), and `hit` met them. The prediction is usually close, so the
    // bracket grows from a step of a sixteenth of it, doubled each time.
    std::int64_t step = std::max<std::int64_t>(1, start / 16);
    std::int64_t missed = 0;
    std::int64_t hit = start;
    if (met(start)) {
        while (hit > 1) {
            const std::int64_t below = std::max<std::int64_t>(1, hit - step);
            step *= 2;
            if (!met(below)) {
                missed = below;
                break;
            }
            hit = below;
        }
    } else {
        missed = start;
        for (;;) {
            if (missed == MAX_SIZE) {
                return result(std::nullopt);
            }
            const std::int64_t above = std::min(MAX_SIZE, missed + step);
            step *= 2;
            if (met(above)) {
                hit = above;
                break;
            }
            missed = above;
        }
    }
    while (hit - missed > 1) {
        const std::int64_t middle = missed + (hit - missed) / 2;
        if (met(middle)) {
            hit = middle;
        } else {
            missed = middle;
        }
    }
    return result(hit);
}

}  // namespace allele_mle::plan
