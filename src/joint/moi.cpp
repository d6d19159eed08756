/*
 * Reduces each sample's posterior over its number of infections m to a mean, mode, interval and
 * P(m = 1). moi_per_sample tallies each sample's typed markers and gives fixed posteriors to
 * samples with no allele and to boundary fits. Otherwise it evaluates the joint likelihood once at
 * the fitted values, so that summarise can read each sample's grouped-pattern posterior.
 */
#include "moi.h"

#include <algorithm>

#include "joint_groups.h"
#include "joint_likelihood.h"

namespace allele_mle::joint {
namespace {

// The posterior is indexed by m. With level 0.95 the interval ends are the first m whose running
// sum reaches 0.025 and 0.975; for {1.0} every field comes out 0.
void summarise(const std::vector<double>& posterior, const double level, const bool keep,
               moi_summary& out)
{
    double mean = 0.0;
    std::size_t mode = 0;
    for (std::size_t m = 0; m < posterior.size(); ++m) {
        mean += static_cast<double>(m) * posterior[m];
        // Strict > keeps the smallest m among tied maxima.
        if (posterior[m] > posterior[mode]) {
            mode = m;
        }
    }
    const double low = (1.0 - level) / 2.0;
    const double high = (1.0 + level) / 2.0;
    std::optional<std::size_t> lower;
    std::optional<std::size_t> upper;
    double cumulative = 0.0;
    for (std::size_t m = 0; m < posterior.size(); ++m) {
        cumulative += posterior[m];
        if (!lower && cumulative >= low) {
            lower = m;
        }
        if (!upper && cumulative >= high) {
            upper = m;
        }
    }
    // If rounding keeps the running sum below an end, that end falls back to the largest m.
    const std::size_t last = posterior.empty() ? 0 : posterior.size() - 1;
    out.mean = mean;
    out.mode = static_cast<double>(mode);
    out.lower = static_cast<double>(lower.value_or(last));
    out.upper = static_cast<double>(upper.value_or(last));
    out.p_single = posterior.size() > 1 ? posterior[1] : 0.0;
    if (keep) {
        out.posterior = posterior;
    }
}

}  // namespace

std::vector<moi_summary> moi_per_sample(const joint_data& data, const joint_result& result,
                                        const double level, const bool with_posterior)
{
    std::vector<moi_summary> out(data.samples.size());
    bool uninfected_anywhere = false;
    for (std::size_t i = 0; i < data.samples.size(); ++i) {
        bool found = false;
        for (const auto& set : data.samples[i].markers) {
            if (set) {
                ++out[i].markers;
                out[i].alleles_max = std::max(out[i].alleles_max, set->size());
                found = found || !set->empty();
            }
        }
        // A sample with no allele found at any typed marker, or with no marker typed, counts as
        // uninfected.
        if (!found) {
            summarise({1.0}, level, with_posterior, out[i]);  // uninfected: m = 0
            uninfected_anywhere = true;
        }
    }
    (void)uninfected_anywhere;
    const bool infinite_or_unknown =
        result.status == fit_status::lambda_infinite || result.status == fit_status::unidentifiable;
    // Only the counts are filled here, besides the uninfected samples' m = 0 summary.
    if (infinite_or_unknown) {
        return out;
    }
    if (result.status == fit_status::lambda_zero) {
        // A partial sample's hosts carry one infection each; a complete one
        // has none infected.
        for (moi_summary& s : out) {
            if (s.alleles_max > 0) {
                // The posterior {0, 1} puts all its mass on m = 1.
                summarise({0.0, 1.0}, level, with_posterior, s);
            }
        }
        return out;
    }
    const grouped_data groups = group(data);
    joint_likelihood likelihood(groups);
    likelihood.keep_posteriors(true);
    frequencies p(result.frequencies.size());
    for (std::size_t l = 0; l < p.size(); ++l) {
        for (const estimate& e : result.frequencies[l]) {
            // An allele without an estimated value enters the evaluation with frequency 0.
            p[l].push_back(e.value.value_or(0.0));
        }
    }
    likelihood.evaluate(*result.lambda.value, p, false);
    for (std::size_t i = 0; i < data.samples.size(); ++i) {
        const std::size_t g = groups.pattern_of[i];
        // A sample whose pattern index is out of range keeps the fields set earlier.
        if (g < groups.patterns.size()) {
            summarise(likelihood.posterior(g), level, with_posterior, out[i]);
        }
    }
    return out;
}

}  // namespace allele_mle::joint
