// The planner's progress: the size being simulated, the sizes done and the
// simulations per second, on standard error. On a terminal it is one line,
// rewritten in place as the simulations go and cleared at the end. Elsewhere
// (a log file, a pipe) a run that lasts gets a line of its own now and then:
// the first after LONG_RUN seconds, then one every REPORT_EVERY seconds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

namespace allele_mle::plan {

class progress_line {
public:
    static constexpr double LONG_RUN = 10.0;
    static constexpr double REPORT_EVERY = 5.0;

    // `sizes` is how many sizes will be simulated, where it is known.
    // `out` null writes nothing (--quiet); `terminal` says whether `out` is a terminal; `seconds`
    // gives the time since the run began (the steady clock's by default).
    progress_line(std::int64_t simulations, std::optional<std::int64_t> sizes, std::FILE* out,
                  bool terminal, std::function<double()> seconds = {});
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;
    progress_line(progress_line&&) = delete;
    progress_line& operator=(progress_line&&) = delete;

    // A new size is about to be simulated.
    void start_size(std::int64_t n);

    // Simulations done so far at the current size.
    void update(std::int64_t done);

private:
    void write(const char* start, std::int64_t done, double seconds, const char* end);

    std::FILE* out_;
    bool terminal_;
    std::function<double()> seconds_;
    std::int64_t simulations_;
    std::optional<std::int64_t> sizes_;
    std::int64_t sizes_done_ = -1;
    std::int64_t n_ = 0;
    std::int64_t finished_ = 0;  // simulations of the sizes done
    double last_report_ = 0.0;   // off a terminal: when the last line was written
    bool reported_ = false;
};

}  // namespace allele_mle::plan
