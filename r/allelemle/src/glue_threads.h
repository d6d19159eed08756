// Work run off R's thread, so that R can take an interrupt meanwhile: R's
// own thread waits, looking for one every 0.1 s, and on one asks the work
// to stop, waits for it to end, and passes the interrupt on to R. The work
// touches no R object and calls no R function.
#pragma once

#include <Rcpp.h>

#include <R_ext/Utils.h>  // R_CheckUserInterrupt, R_ToplevelExec

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>

namespace allele_mle_glue {

inline void check_interrupt(void* /*unused*/)
{
    R_CheckUserInterrupt();
}

// Whether the user has asked R to stop (Ctrl-C). R_ToplevelExec keeps R
// from jumping out of this function, and so past the threads still
// running; only R's own thread may call it.
inline bool interrupt_pending()
{
    return R_ToplevelExec(check_interrupt, nullptr) == FALSE;
}

// Runs work(stop) on a thread of its own (which may start more), where
// `stop` is requested once R is interrupted. A failure of the work is
// thrown again on R's thread; an interrupt, as R's.
template <typename Work>
void run_interruptibly(const Work& work)
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool interrupted = false;
    std::exception_ptr failure;
    {
        std::jthread worker([&](const std::stop_token& stop) {
            try {
                work(stop);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> held(lock);
            done = true;
            finished.notify_one();
        });
        std::unique_lock<std::mutex> held(lock);
        while (!finished.wait_for(held, std::chrono::milliseconds(100), [&] { return done; })) {
            held.unlock();
            if (!interrupted && interrupt_pending()) {
                interrupted = true;
                worker.request_stop();
            }
            held.lock();
        }
    }  // joined
    if (interrupted) {
        throw Rcpp::internal::InterruptedException();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace allele_mle_glue
