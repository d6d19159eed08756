/*
 * Groups each marker's samples by the number of alleles found, compares them with the counts the
 * fitted model expects, and sums Pearson's X^2 over all markers. check_fit gets that statistic
 * from categories_of, which builds the model distribution through frequencies_of and
 * alleles_found_distribution. It then simulates data sets from the fit in parallel, refits each
 * and passes it through the same categories_of, so data and simulations are pooled and scored
 * alike.
 */
#include "fit_check.h"

#include <algorithm>
#include <cmath>

#include "in_parallel.h"
#include "simulate.h"

namespace allele_mle::joint {
namespace {

// P(k alleles found) at one marker, k = 0 .. K.
std::vector<double> alleles_found_distribution(const std::vector<double>& p, const double lambda,
                                               const bool partial)
{
    // dist[k] is the chance that k of the alleles seen so far are present; top counts those
    // alleles, and slots above it stay 0.
    std::vector<double> dist(p.size() + 1, 0.0);
    dist[0] = 1.0;
    std::size_t top = 0;
    for (const double pj : p) {
        // expm1 keeps 1 - exp(-Lambda p_j) accurate when Lambda p_j is tiny.
        const double present = -std::expm1(-lambda * pj);
        ++top;
        // Running k downwards means dist[k - 1] still holds the previous allele's value when it is
        // read.
        for (std::size_t k = top; k > 0; --k) {
            dist[k] = dist[k] * (1.0 - present) + dist[k - 1] * present;
        }
        dist[0] *= 1.0 - present;
    }
    if (partial) {
        // Clearing dist[0] stands for subtracting exp(-Lambda); the two agree when the frequencies
        // sum to 1, since then dist[0] is exactly exp(-Lambda).
        const double infected = -std::expm1(-lambda);
        dist[0] = 0.0;
        for (double& value : dist) {
            value /= infected;
        }
    }
    return dist;
}

std::vector<std::vector<double>> frequencies_of(const joint_result& fitted)
{
    std::vector<std::vector<double>> p(fitted.frequencies.size());
    for (std::size_t l = 0; l < p.size(); ++l) {
        for (const estimate& e : fitted.frequencies[l]) {
            // An allele without an estimate gets frequency 0 and is never present in the model.
            p[l].push_back(e.value.value_or(0.0));
        }
    }
    return p;
}

bool has_expectations(const joint_result& fitted)
{
    return fitted.status == fit_status::ok || fitted.status == fit_status::lambda_zero;
}

// The categories and X^2 of the data at the fit.
fit_check_result categories_of(const joint_data& data, const joint_result& fitted)
{
    fit_check_result out;
    const bool partial = data.model == sample_model::partial;
    const std::size_t start = partial ? 1 : 0;
    const auto p = frequencies_of(fitted);
    const double lambda = fitted.lambda.value.value_or(0.0);
    double statistic = 0.0;
    for (std::size_t l = 0; l < data.alleles.size(); ++l) {
        // A sample with no set at this marker counts in neither observed nor typed.
        std::vector<double> observed(data.alleles[l] + 1, 0.0);
        double typed = 0.0;
        for (const sample_sets& sample : data.samples) {
            if (const auto& set = sample.markers[l]) {
                observed[set->size()] += 1.0;
                typed += 1.0;
            }
        }
        std::vector<double> dist;
        if (fitted.status == fit_status::lambda_zero) {
            dist.assign(observed.size(), 0.0);
            dist[partial ? 1 : 0] = 1.0;  // every host one infection, or none
        } else {
            dist = alleles_found_distribution(p[l], lambda, partial);
        }
        std::vector<check_category> marker;
        for (std::size_t k = start; k < observed.size(); ++k) {
            marker.push_back({l, k, k, false, observed[k], typed * dist[k]});
        }
        // Marking the top category first lets pooling pass the mark down, so its label reads "k+".
        marker.back().to_the_end = true;
        // For example, expected 5, 3, 0.6, 0.2 for k = 0..3: 0.2 joins 0.6 to make 0.8, which is
        // still below 1 and joins 3, leaving 5 and 3.8 ("1+").
        while (marker.size() > 1 && marker.back().expected < 1.0) {
            check_category last = marker.back();
            marker.pop_back();
            marker.back().last = last.last;
            marker.back().to_the_end = true;
            marker.back().observed += last.observed;
            marker.back().expected += last.expected;
        }
        while (marker.size() > 1 && marker.front().expected < 1.0) {
            const check_category first = marker.front();
            marker.erase(marker.begin());
            marker.front().first = first.first;
            marker.front().observed += first.observed;
            marker.front().expected += first.expected;
        }
        for (const check_category& c : marker) {
            // This check keeps a category whose expected count is 0 from dividing by zero.
            if (c.expected > 0.0) {
                statistic += (c.observed - c.expected) * (c.observed - c.expected) / c.expected;
            }
            out.categories.push_back(c);
        }
    }
    // The sum is always formed, but it is reported only for statuses that give expected counts.
    if (has_expectations(fitted)) {
        out.statistic = statistic;
    }
    return out;
}

}  // namespace

std::string label_of(const check_category& category)
{
    // For example, 2..3 reads "2-3", 5..8 at the end reads "5+", and a single k reads "k" even at
    // the end.
    std::string text = std::to_string(category.first);
    if (category.last != category.first) {
        if (category.to_the_end) {
            text += '+';
        } else {
            text += '-';
            text += std::to_string(category.last);
        }
    }
    return text;
}

fit_check_result check_fit(const joint_data& data, const joint_result& fitted,
                           const std::size_t simulations, const std::uint64_t seed,
                           const run_options& run)
{
    fit_check_result out = categories_of(data, fitted);
    const double lambda = fitted.lambda.value.value_or(0.0);
    // A marker where nothing was found has no frequencies to draw from: where
    // Lambda is above 0, an infection of a sample typed there cannot be
    // simulated, and the statistic goes without a p-value.
    const bool drawable = lambda == 0.0 || std::find(data.alleles.begin(), data.alleles.end(),
                                                     std::size_t{0}) == data.alleles.end();
    if (!out.statistic || simulations == 0 || !drawable) {
        return out;
    }
    const auto p = frequencies_of(fitted);
    std::vector<std::optional<double>> statistics(simulations);
    // Item b writes only statistics[b] and draws only from stream (seed, b), so thread scheduling
    // cannot change any result.
    in_parallel(simulations, run, [&](const std::size_t b, unsigned /*worker*/) {
        random_stream random(seed, b);
        const joint_data simulated = simulate_like(data, lambda, p, random);
        const joint_result refit = fit_joint_estimates(simulated, run.stop);
        statistics[b] = categories_of(simulated, refit).statistic;
    });
    std::size_t used = 0;
    std::size_t as_large = 0;
    for (const auto& s : statistics) {
        if (s) {
            ++used;
            as_large += *s >= *out.statistic ? 1 : 0;
        }
    }
    out.simulations_used = used;
    // The counts include the data itself: 9 of 200 at least as large gives 10/201, about 0.0498,
    // and no usable simulation gives 1.
    out.p_value = static_cast<double>(1 + as_large) / static_cast<double>(1 + used);
    return out;
}

}  // namespace allele_mle::joint
