// Work on items 0, 1, ... spread over threads, its results taken in the
// items' order: whatever the number of threads, the caller sees the same
// results in the same order.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace allele_mle::batch {

// The threads to use by default: one per core.
inline unsigned default_threads()
{
    return std::max(1U, std::thread::hardware_concurrency());
}

// Calls work(i) for every i below `count`, on `threads` threads (this one
// among them), and take(i, result) on this thread for i = 0, 1, ... in
// order. The items go in blocks: every thread works on a block until it is
// done, then this thread takes its results, so no more than a block's
// results are held at once. `work` must not throw; each call may run on
// any of the threads.
template <typename Result, typename Work, typename Take>
void in_order(const std::size_t count, const unsigned threads, const Work& work, const Take& take)
{
    const std::size_t helpers = threads > 1 ? threads - 1 : 0;
    // Large enough that a block's last item keeps a thread alone only
    // briefly, small enough that a block's results take little memory.
    const std::size_t block = 256 * (helpers + 1);
    std::vector<Result> results(std::min(block, count));
    for (std::size_t begin = 0; begin < count; begin += block) {
        const std::size_t end = std::min(count, begin + block);
        std::atomic<std::size_t> next{begin};
        const auto run = [&] {
            for (std::size_t i = next++; i < end; i = next++) {
                results[i - begin] = work(i);
            }
        };
        {
            std::vector<std::jthread> pool;
            pool.reserve(helpers);
            for (std::size_t t = 0; t < helpers && t + 1 < end - begin; ++t) {
                pool.emplace_back(run);
            }
            run();
        }  // joined
        for (std::size_t i = begin; i < end; ++i) {
            take(i, std::move(results[i - begin]));
        }
    }
}

}  // namespace allele_mle::batch
