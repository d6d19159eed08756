// Items of work spread over threads, with the outcome of a serial run: each
// item's result lands in its own place, and the failure reported is that of
// the first item in order that failed, whatever the threads did.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

#include "run_options.h"

namespace allele_mle::joint {

// The threads that in_parallel runs `count` items on: run.threads (0: one
// per core), but no more than the items, and at least one.
inline unsigned threads_for(const std::size_t count, const run_options& run)
{
    const unsigned wanted = run.threads == 0 ? std::thread::hardware_concurrency() : run.threads;
    return static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(1U, wanted)));
}

// Calls work(i, worker) for every i below `count` on run.threads threads
// (this one among them), worker being the thread's number, from 0, so that
// each thread may keep its own working state. Every item is worked on even
// where another fails; then the failure of the lowest item, if any, is
// thrown. Where a stop is requested, no item starts any more and
// fit_stopped is thrown.
template <typename Work>
void in_parallel(const std::size_t count, const run_options& run, const Work& work)
{
    const unsigned threads = threads_for(count, run);
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    const auto drain = [&](const unsigned worker) {
        for (std::size_t i = next++; i < count && !run.stop.stop_requested(); i = next++) {
            try {
                work(i, worker);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t) {
            pool.emplace_back(drain, t);
        }
        drain(0);
    }  // joined
    stop_point(run.stop);
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

}  // namespace allele_mle::joint
