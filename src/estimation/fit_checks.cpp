// The fit's checks and statuses: which data it refuses and why, which
// degenerate case data fall into, the names of both, and the cut-off of the
// profile likelihood.
#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/math/constants/constants.hpp>
#include <boost/math/special_functions/erf.hpp>

#include "fit.h"
#include "fit_internal.h"
#include "fit_rounding.h"

namespace allele_mle {

std::string_view name_of(const sample_model model)
{
    return model == sample_model::complete ? "complete" : "partial";
}

std::string_view name_of(const fit_status status)
{
    switch (status) {
    case fit_status::ok:
        return "ok";
    case fit_status::lambda_zero:
        return "lambda_zero";
    case fit_status::lambda_infinite:
        return "lambda_infinite";
    case fit_status::unidentifiable:
        return "unidentifiable";
    }
    return "unknown";
}

std::optional<std::string> check_data(const sample_model model, const std::int64_t n,
                                      std::span<const std::int64_t> counts)
{
    const bool complete = model == sample_model::complete;
    if (n < 1 || n > MAX_HOSTS) {
        return std::string(complete ? "M, the number of hosts sampled,"
                                    : "N, the number of infected hosts,") +
               " is " + std::to_string(n) + "; it must be from 1 to " + std::to_string(MAX_HOSTS);
    }
    std::int64_t sum = 0;
    for (const std::int64_t z : counts) {
        if (z < 0) {
            return "a count of " + std::to_string(z) + " is negative";
        }
        if (z > n) {
            return "a count of " + std::to_string(z) + " is above " + (complete ? "M = " : "N = ") +
                   std::to_string(n);
        }
        sum = std::min(sum + z, n + 1);  // enough to know, and never beyond 2^54
    }
    if (!complete && sum < n) {
        return "the counts add up to " + std::to_string(sum) +
               ", less than N = " + std::to_string(n) +
               ": every infected host carries at least one allele";
    }
    return std::nullopt;
}

double likelihood_cutoff(const double level, const bool one_sided)
{
    return static_cast<double>(fit_detail::exact_cutoff<fit_detail::precise>(level, one_sided));
}

namespace fit_detail {

wide wide_cutoff(const double level, const bool one_sided)
{
    return exact_cutoff<wide>(level, one_sided);
}

// Half the chi-squared(1) quantile at probability q is erfinv(q)^2: Boost's
// inverse in extended precision, then Newton steps on erf in the precision
// Real (forty or eighty digits), each of which doubles the digits.
namespace {

template <class Real>
Real worked_out_cutoff(const double level, const bool one_sided)
{
    const Real probability = one_sided ? 2 * Real{level} - 1 : Real{level};
    Real root = 0;
    if (probability > 0) {
        root = boost::math::erf_inv(static_cast<wide>(probability));
        const Real scale = 2 / sqrt(boost::math::constants::pi<Real>());
        for (int step = 0; step < 3; ++step) {
            root -= (boost::math::erf(root) - probability) / (scale * exp(-root * root));
        }
    }
    return root * root;
}

// A cut-off kept for the last level asked for, two-sided and one-sided.
template <class Real>
struct known_cutoff {
    double level = -1.0;
    Real value{0};
};

// This thread's copy of a cut-off for the last level asked for, from
// work_out() where the level is new to it (each call site keeps its own).
template <class Real, class WorkOut>
Real for_last_level(const double level, const bool one_sided, WorkOut work_out)
{
    thread_local std::array<known_cutoff<Real>, 2> cache;
    known_cutoff<Real>& last = cache.at(one_sided ? 1 : 0);
    if (last.level != level) {
        last = {level, work_out()};
    }
    return last.value;
}

// The cut-off of the last level asked for: each thread's copy, and the one
// the threads share. Working it out takes some milliseconds, many fits'
// time: a thread new to a level (each call from R starts threads of its
// own) takes the shared copy, under a lock.
template <class Real>
Real cutoff_in(const double level, const bool one_sided)
{
    return for_last_level<Real>(level, one_sided, [&] {
        static std::mutex guard;
        static std::array<known_cutoff<Real>, 2> shared;
        const std::lock_guard<std::mutex> held(guard);
        known_cutoff<Real>& common = shared.at(one_sided ? 1 : 0);
        if (common.level != level) {
            common = {level, worked_out_cutoff<Real>(level, one_sided)};
        }
        return common.value;
    });
}

}  // namespace

template <>
finest exact_cutoff<finest>(const double level, const bool one_sided)
{
    return cutoff_in<finest>(level, one_sided);
}

template <>
precise exact_cutoff<precise>(const double level, const bool one_sided)
{
    return cutoff_in<precise>(level, one_sided);
}

namespace {

// The forty digits rounded to Real, kept for the last level asked for: the
// tests ask for them at every midpoint, and rounding forty digits costs more
// than a test's own arithmetic in extended precision.
template <class Real>
Real rounded_cutoff(const double level, const bool one_sided)
{
    return for_last_level<Real>(level, one_sided,
                                [&] { return Real{exact_cutoff<precise>(level, one_sided)}; });
}

}  // namespace

template <>
wide exact_cutoff<wide>(const double level, const bool one_sided)
{
    return rounded_cutoff<wide>(level, one_sided);
}

template <>
double_double exact_cutoff<double_double>(const double level, const bool one_sided)
{
    return rounded_cutoff<double_double>(level, one_sided);
}

#if ALLELE_MLE_QUAD
template <>
quad exact_cutoff<quad>(const double level, const bool one_sided)
{
    return quad{exact_cutoff<precise>(level, one_sided)};
}
#endif

fit_status status_of(const sample_model model, const std::int64_t n,
                     std::span<const std::int64_t> counts)
{
    std::int64_t sum = 0;
    int seen = 0;
    bool everywhere = false;
    for (const std::int64_t z : counts) {
        sum += z;
        seen += z > 0 ? 1 : 0;
        everywhere = everywhere || z == n;
    }
    if (model == sample_model::complete) {
        if (seen == 0) {
            return fit_status::lambda_zero;
        }
        return everywhere ? fit_status::lambda_infinite : fit_status::ok;
    }
    if (seen == 1) {
        return fit_status::unidentifiable;  // the one allele is seen in all N hosts
    }
    if (everywhere) {
        return fit_status::lambda_infinite;
    }
    return sum == n ? fit_status::lambda_zero : fit_status::ok;
}

}  // namespace fit_detail

}  // namespace allele_mle
