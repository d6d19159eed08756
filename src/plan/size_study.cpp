/*
 * Simulates and fits the data sets of one size and reduces them to a size_summary. simulate_all
 * splits the simulations into blocks of BLOCK, which threads claim through a shared atomic
 * counter. Each block seeds its own sampler from (seed, n, block) and writes its outcomes at fixed
 * indices, so the results do not depend on the thread count or on scheduling. summarise_size then
 * counts statuses over all outcomes, and takes widths, coverage and bias from the ok outcomes
 * only.
 */
#include "size_study.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "bias_correction.h"
#include "information.h"
#include "sampler.h"

namespace allele_mle::plan {
namespace {

// NaN marks a figure that a fit did not give, and summarise_size tests for it with isnan.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// What one fitted data set contributes.
struct outcome {
    fit_status status = fit_status::ok;
    double estimate = none;
    double lower = none;
    double upper = none;
    double frequency_width = none;  // of the widest frequency interval
    double corrected = none;        // the bias-corrected Lambda
};

outcome outcome_of(const fit_result& fitted)
{
    outcome o;
    o.status = fitted.status;
    o.estimate = fitted.lambda.value.value_or(none);
    o.lower = fitted.lambda.lower.value_or(none);
    o.upper = fitted.lambda.upper.value_or(none);
    // Only frequency intervals with both ends count toward the widest one. The width stays NaN
    // when no interval has both ends.
    for (const estimate& p : fitted.frequencies) {
        if (p.lower && p.upper) {
            const double width = *p.upper - *p.lower;
            o.frequency_width =
                std::isnan(o.frequency_width) ? width : std::max(o.frequency_width, width);
        }
    }
    return o;
}

// Simulates and fits every data set, a block at a time, on the study's
// threads; each outcome lands at its own index, whichever thread made it.
std::vector<outcome> simulate_all(const study& planned, const std::int64_t n,
                                  const progress_hook& progress)
{
    const std::int64_t total = planned.simulations;
    std::vector<outcome> outcomes(static_cast<std::size_t>(total));
    // Ceiling division: 120 simulations make 3 blocks, of 50, 50 and 20.
    const std::int64_t blocks = (total + BLOCK - 1) / BLOCK;
    std::atomic<std::int64_t> next_block{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> finished{0};  // workers
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto work = [&] {
        try {
            // The atomic increment hands each block number to exactly one worker. A worker stops
            // once the number it claims reaches blocks.
            for (std::int64_t b = next_block++; b < blocks; b = next_block++) {
                sampler draws(planned.lambda, planned.frequencies, planned.seed, n, b);
                const std::int64_t end = std::min(total, (b + 1) * BLOCK);
                for (std::int64_t i = b * BLOCK; i < end; ++i) {
                    const std::vector<std::int64_t> counts = draws.draw(planned.model, n);
                    const fit_result fitted = fit(planned.model, n, counts, planned.level);
                    outcome& o = outcomes[static_cast<std::size_t>(i)];
                    o = outcome_of(fitted);
                    o.corrected =
                        bias_corrected(planned.model, n, counts, fitted).lambda.value_or(none);
                }
                done += end - b * BLOCK;
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failure_lock);
            failure = std::current_exception();
            // Setting next_block to blocks makes every other worker's next claim fail, while
            // blocks already started run to their end. A later failure overwrites an earlier one.
            next_block = blocks;  // the others stop after their block
        }
        ++finished;
    };
    // At least one thread runs, and never more threads than there are blocks.
    const std::int64_t threads =
        std::min<std::int64_t>(std::max<std::int64_t>(1, planned.threads), blocks);
    // Without a progress report this thread is one of the workers; with one,
    // it watches the others.
    const std::int64_t spawned = progress ? threads : threads - 1;
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(spawned));
    for (std::int64_t t = 0; t < spawned; ++t) {
        workers.emplace_back(work);
    }
    if (progress) {
        auto last = std::chrono::steady_clock::now();
        // finished counts workers that have left work, failed ones included, so this loop ends
        // even after an exception. Progress is polled every 10 ms, reported every 250 ms, and
        // reported once more after all workers finish.
        while (finished < spawned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto now = std::chrono::steady_clock::now();
            if (now - last >= std::chrono::milliseconds(250)) {
                progress(done);
                last = now;
            }
        }
        progress(done);
    } else {
        // Without a hook, this thread runs work itself alongside the spawned workers.
        work();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // The exception is rethrown only after every thread has been joined, since destroying a
    // joinable std::thread terminates the program.
    if (failure) {
        std::rethrow_exception(failure);
    }
    return outcomes;
}

double mean(std::span<const double> values)
{
    double sum = 0.0;
    for (const double v : values) {
        sum += v;
    }
    return sum / static_cast<double>(values.size());
}

}  // namespace

double quantile(const std::vector<double>& sorted, const double q)
{
    // Worked example: five values and q = 0.9 give rank 3.6, so the result lies 60% of the way
    // from the fourth value to the fifth.
    const double rank = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const double fraction = rank - static_cast<double>(below);
    // This covers q = 1 and a single value, where the rank lands on the last index.
    if (fraction == 0.0 || below + 1 >= sorted.size()) {
        return sorted[below];
    }
    const double low = sorted[below];
    const double high = sorted[below + 1];
    // Returning high directly avoids inf - inf = NaN when both neighbours are infinite.
    if (std::isinf(high)) {
        return high;  // an unbounded interval among the two
    }
    return low + fraction * (high - low);
}

size_summary summarise_size(const study& planned, const std::int64_t n,
                            const progress_hook& progress)
{
    const std::vector<outcome> outcomes = simulate_all(planned, n, progress);
    size_summary summary;
    summary.n = n;
    summary.simulations = planned.simulations;
    summary.fisher_width =
        fisher_lambda_width(planned.model, planned.lambda, planned.frequencies, planned.level, n);

    std::vector<double> widths;
    std::vector<double> frequency_widths;
    std::vector<double> errors;
    std::vector<double> corrected_errors;
    std::int64_t held = 0;
    for (const outcome& o : outcomes) {
        // Every outcome counts toward its status, whether ok or not. at throws if a status falls
        // outside the four slots.
        ++summary.statuses.at(static_cast<std::size_t>(o.status));
        if (o.status != fit_status::ok) {
            continue;
        }
        widths.push_back(o.upper - o.lower);
        // An interval holds Lambda when Lambda lies between its ends, either end included.
        held += o.lower <= planned.lambda && planned.lambda <= o.upper ? 1 : 0;
        errors.push_back(o.estimate - planned.lambda);
        if (!std::isnan(o.frequency_width)) {
            frequency_widths.push_back(o.frequency_width);
        }
        if (!std::isnan(o.corrected)) {
            corrected_errors.push_back(o.corrected - planned.lambda);
        }
    }
    // Widths, coverage and bias come from the same ok data sets, so one emptiness check covers all
    // of them. For example, 1805 intervals holding Lambda among 1900 ok data sets give a coverage
    // of 0.95.
    if (!widths.empty()) {
        std::sort(widths.begin(), widths.end());
        summary.median_width = quantile(widths, 0.5);
        summary.p90_width = quantile(widths, 0.9);
        summary.quantile_width = quantile(widths, planned.width_quantile);
        summary.coverage = static_cast<double>(held) / static_cast<double>(widths.size());
        summary.bias = mean(errors);
    }
    // An ok data set can still lack a corrected estimate or a frequency width, so each of these
    // has its own list and its own emptiness check.
    if (!corrected_errors.empty()) {
        summary.corrected_bias = mean(corrected_errors);
    }
    if (!frequency_widths.empty()) {
        std::sort(frequency_widths.begin(), frequency_widths.end());
        summary.median_frequency_width = quantile(frequency_widths, 0.5);
        summary.quantile_frequency_width = quantile(frequency_widths, planned.width_quantile);
    }
    return summary;
}

}  // namespace allele_mle::plan
