#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace allele_mle::plan {

progress_line::progress_line(const std::int64_t simulations,
                             const std::optional<std::int64_t> sizes)
    : shown_(isatty(STDERR_FILENO) == 1), simulations_(simulations), sizes_(sizes)
{
}

progress_line::~progress_line()
{
    if (shown_ && sizes_done_ >= 0) {
        std::fputs("\r\033[K", stderr);  // leave the terminal's line as it was
        std::fflush(stderr);
    }
}

void progress_line::start_size(const std::int64_t n)
{
    if (sizes_done_ >= 0) {
        finished_ += simulations_;
    }
    ++sizes_done_;
    n_ = n;
    update(0);
}

void progress_line::update(const std::int64_t done)
{
    if (!shown_) {
        return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0.0 ? static_cast<double>(finished_ + done) / seconds : 0.0;
    if (sizes_) {
        std::fprintf(stderr,
                     "\r\033[Kn = %lld: %lld of %lld simulations; %lld of %lld sizes done; %.0f "
                     "simulations/s",
                     static_cast<long long>(n_), static_cast<long long>(done),
                     static_cast<long long>(simulations_), static_cast<long long>(sizes_done_),
                     static_cast<long long>(*sizes_), rate);
    } else {
        std::fprintf(
            stderr,
            "\r\033[Kn = %lld: %lld of %lld simulations; %lld sizes done; %.0f simulations/s",
            static_cast<long long>(n_), static_cast<long long>(done),
            static_cast<long long>(simulations_), static_cast<long long>(sizes_done_), rate);
    }
    std::fflush(stderr);
}

}  // namespace allele_mle::plan
