// The planner's progress on a terminal: the size being simulated, the sizes
// done and the simulations per second, on one line of standard error that is
// rewritten in place. Silent unless standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace allele_mle::plan {

class progress_line {
public:
    // `sizes` is how many sizes will be simulated, where it is known.
    progress_line(std::int64_t simulations, std::optional<std::int64_t> sizes);
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;
    progress_line(progress_line&&) = delete;
    progress_line& operator=(progress_line&&) = delete;

    [[nodiscard]] bool shown() const
    {
        return shown_;
    }

    // A new size is about to be simulated.
    void start_size(std::int64_t n);

    // Simulations done so far at the current size.
    void update(std::int64_t done);

private:
    bool shown_;
    std::int64_t simulations_;
    std::optional<std::int64_t> sizes_;
    std::int64_t sizes_done_ = -1;
    std::int64_t n_ = 0;
    std::int64_t finished_ = 0;  // simulations of the sizes done
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace allele_mle::plan
