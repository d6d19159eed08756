// How a joint fit or check runs: on how many threads, and whether it is
// asked to stop. Neither changes a result.
#pragma once

#include <stdexcept>
#include <stop_token>
#include <utility>

namespace allele_mle::joint {

struct run_options {
    // Threads that work at once (0: one per core).
    unsigned threads = 1;
    // Once a stop is requested, the work throws fit_stopped within one
    // profile point or one round of its climb.
    std::stop_token stop;
};

// threads threads, stopping once `stop` is requested.
inline run_options on_threads(const unsigned threads, std::stop_token stop = {})
{
    run_options run;
    run.threads = threads;
    run.stop = std::move(stop);
    return run;
}

// Thrown by a fit or check whose stop was requested.
class fit_stopped : public std::runtime_error {
public:
    fit_stopped() : std::runtime_error("the fit was stopped")
    {
    }
};

// Throws fit_stopped where a stop is requested.
inline void stop_point(const std::stop_token& stop)
{
    if (stop.stop_requested()) {
        throw fit_stopped();
    }
}

}  // namespace allele_mle::joint
