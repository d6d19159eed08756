/*
 * Implements progress_line. start_size is called before each size, and update is then called with
 * the simulations done at that size. sizes_done_ starts at -1, so the first start_size brings it
 * to 0 without adding to finished_. Each later start_size adds a whole size's simulations, so the
 * reported rate covers the whole run.
 */
#include "progress.h"

#include <chrono>
#include <utility>

namespace allele_mle::plan {

progress_line::progress_line(const std::int64_t simulations,
                             const std::optional<std::int64_t> sizes, std::FILE* out,
                             const bool terminal, std::function<double()> seconds)
    : out_(out),
      terminal_(terminal),
      seconds_(std::move(seconds)),
      simulations_(simulations),
      sizes_(sizes)
{
    // The default clock captures its start time here, so elapsed time is measured from
    // construction.
    if (!seconds_) {
        seconds_ = [start = std::chrono::steady_clock::now()] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    }
}

progress_line::~progress_line()
{
    // A negative sizes_done_ means start_size was never called and no line was drawn, so there is
    // nothing to clear.
    if (out_ != nullptr && terminal_ && sizes_done_ >= 0) {
        std::fputs("\r\033[K", out_);  // leave the terminal's line as it was
        std::fflush(out_);
    }
}

void progress_line::start_size(const std::int64_t n)
{
    if (sizes_done_ >= 0) {
        // The previous size is counted as complete. After two sizes of 2000 simulations, finished_
        // is 4000 when the third size starts.
        finished_ += simulations_;
    }
    ++sizes_done_;
    n_ = n;
    update(0);
}

void progress_line::update(const std::int64_t done)
{
    if (out_ == nullptr) {
        return;
    }
    const double seconds = seconds_();
    if (terminal_) {
        write("\r\033[K", done, seconds, "");
        return;
    }
    // A line is written only when update is called. Off a terminal, the first line comes at
    // LONG_RUN seconds, and later ones come at most one per REPORT_EVERY seconds.
    if (seconds >= LONG_RUN && (!reported_ || seconds - last_report_ >= REPORT_EVERY)) {
        write("allele-mle-plan: ", done, seconds, "\n");
        last_report_ = seconds;
        reported_ = true;
    }
}

void progress_line::write(const char* start, const std::int64_t done, const double seconds,
                          const char* end)
{
    // The rate covers the whole run: with 4000 finished, 500 done and 9 seconds elapsed, it is
    // 4500 / 9 = 500 simulations/s.
    const double rate = seconds > 0.0 ? static_cast<double>(finished_ + done) / seconds : 0.0;
    if (sizes_) {
        std::fprintf(out_,
                     "%sn = %lld: %lld of %lld simulations; %lld of %lld sizes done; %.0f "
                     "simulations/s%s",
                     start, static_cast<long long>(n_), static_cast<long long>(done),
                     static_cast<long long>(simulations_), static_cast<long long>(sizes_done_),
                     static_cast<long long>(*sizes_), rate, end);
    } else {
        std::fprintf(out_,
                     "%sn = %lld: %lld of %lld simulations; %lld %s done; %.0f "
                     "simulations/s%s",
                     start, static_cast<long long>(n_), static_cast<long long>(done),
                     static_cast<long long>(simulations_), static_cast<long long>(sizes_done_),
                     sizes_done_ == 1 ? "size" : "sizes", rate, end);
    }
    std::fflush(out_);
}

}  // namespace allele_mle::plan
