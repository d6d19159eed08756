// The fit's checks and statuses: which data it refuses and why, which
// degenerate case data fall into, the names of both, and the cut-off of the
// profile likelihood.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/math/distributions/chi_squared.hpp>

#include "fit.h"
#include "fit_internal.h"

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
    const double probability = one_sided ? 2.0 * level - 1.0 : level;
    if (probability <= 0.0) {
        return 0.0;
    }
    const boost::math::chi_squared_distribution<double> chi_squared(1.0);
    return boost::math::quantile(chi_squared, probability) / 2.0;
}

namespace fit_detail {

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
