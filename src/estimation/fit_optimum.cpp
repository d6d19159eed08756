// The fit's optimum: Lambda in closed form for a complete sample and as the
// root of its equation for a partial one, psi, and the frequencies, all to
// full double precision.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/math/tools/roots.hpp>

#include "fit.h"
#include "fit_internal.h"

namespace allele_mle {

namespace fit_detail {

namespace {

// The complete-sample Lambda: -sum ln(1 - z_j / M).
double complete_sample_lambda(const double M, std::span<const std::int64_t> counts)
{
    wide lambda = 0.0;
    for (const std::int64_t z : counts) {
        lambda += share_theta<wide>(static_cast<wide>(z), M, 1.0, 0.0);
    }
    return static_cast<double>(lambda);
}

}  // namespace

double psi_of(const double lambda)
{
    if (lambda == 0.0) {
        return 1.0;
    }
    if (std::isinf(lambda)) {
        return infinity;
    }
    return lambda / -std::expm1(-lambda);
}

}  // namespace fit_detail

using namespace fit_detail;

double partial_sample_lambda(const std::int64_t N, std::span<const std::int64_t> counts)
{
    // g is convex with g(0) = 0 and g'(0) = 1 - sum z / N < 0, and at the
    // complete-sample Lambda for M = N, g >= Lambda + sum ln(1 - z_j / N) = 0:
    // one zero lies between, and Newton's method from that upper bound comes
    // down to it without overshooting.
    //
    // Near the zero, Lambda and the largest count's term nearly cancel when
    // that count is close to N. They are taken together, as
    // Lambda + ln(1 - r x) = ln(1 + (1 - r)(e^Lambda - 1)) with r = z / N and
    // x = 1 - e^-Lambda, which keeps g exact to the last bits of its terms.
    const double n = static_cast<double>(N);
    double upper = 0.0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        upper += share_theta(static_cast<double>(counts[i]), n, 1.0, 0.0);
        largest = counts[i] > counts[largest] ? i : largest;
    }
    // The shares r = z / N of the other counts and 1 - r, worked out once.
    auto shares_in = [&]<class Real>(Real /*type*/) {
        std::vector<std::pair<Real, Real>> shares;
        shares.reserve(counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (i != largest) {
                shares.emplace_back(static_cast<Real>(counts[i]) / static_cast<Real>(N),
                                    static_cast<Real>(N - counts[i]) / static_cast<Real>(N));
            }
        }
        return shares;
    };
    // g and g' in double, or, for the last step, in extended precision.
    auto g_in = [&]<class Real>(const Real lambda,
                                const std::vector<std::pair<Real, Real>>& shares) {
        const Real infected = -std::expm1(-lambda);
        const Real uninfected = std::exp(-lambda);
        const Real lacking_r = static_cast<Real>(N - counts[largest]) / static_cast<Real>(N);
        Real value = 0.0;
        Real slope = 0.0;
        if (lambda < 700.0) {                                      // e^Lambda is finite
            const Real grown = lacking_r * infected / uninfected;  // (1 - r)(e^Lambda - 1)
            value = std::log1p(grown);
            slope = (lacking_r + grown) / (1 + grown);
        } else {
            value = lambda + std::log1p(-(1 - lacking_r) * infected);
            slope = 1.0;
        }
        for (const auto& [r, lacking] : shares) {
            const Real rest = lacking + r * uninfected;  // 1 - r x
            value -= minus_log_lacking(r, lacking, infected, uninfected);
            slope -= r * uninfected / rest;
        }
        return std::pair{value, slope};
    };
    const auto shares = shares_in(0.0);
    auto g = [&](const double lambda) { return g_in(lambda, shares); };
    auto g_slope = [&](const double lambda) {  // g' alone: no logarithms
        const double uninfected = std::exp(-lambda);
        const double lacking_r = static_cast<double>(N - counts[largest]) / n;
        const double grown = lacking_r * -std::expm1(-lambda) / uninfected;
        double slope = (lacking_r + grown) / (1.0 + grown);
        for (const auto& [r, lacking] : shares) {
            slope -= r * uninfected / (lacking + r * uninfected);
        }
        return slope;
    };
    std::uintmax_t iterations = max_iterations;
    try {
        const double lambda = boost::math::tools::newton_raphson_iterate(g, upper, 0.0, upper,
                                                                         newton_digits, iterations);
        if (iterations < max_iterations && lambda > 0.0) {
            if (lambda < 0.1) {
                return small_lambda_root(N, counts, lambda);
            }
            // g's rounding, about a unit in the last place of Lambda, moves
            // the root by as many units as 1 / g' there. Where g' is small, one
            // more step with g in extended precision settles the last bits.
            if (g_slope(lambda) >= 0.25) {
                return lambda;
            }
            const auto [value, slope] = g_in(wide{lambda}, shares_in(wide{}));
            return static_cast<double>(lambda - value / slope);
        }
    } catch (const boost::math::evaluation_error&) {
        // fall through to the bracketing search
    }
    // g / Lambda rises from g'(0) < 0 at 0 to a positive value at the bound.
    auto g_over_lambda = [&](const double lambda) {
        return lambda == 0.0 ? g(0.0).second : g(lambda).first / lambda;
    };
    if (g_over_lambda(upper) <= 0.0) {
        return upper;  // the zero is within rounding of the bound
    }
    const double lambda = root_in(g_over_lambda, std::pair{0.0, upper});
    return lambda < 0.1 ? small_lambda_root(N, counts, lambda) : lambda;
}

fit_result fit_estimates(const sample_model model, const std::int64_t n,
                         std::span<const std::int64_t> counts)
{
    if (auto fault = check_data(model, n, counts)) {
        throw std::invalid_argument(*fault);
    }
    fit_result result;
    result.status = status_of(model, n, counts);
    result.frequencies.resize(counts.size());
    switch (result.status) {
    case fit_status::unidentifiable:
        for (std::size_t i = 0; i < counts.size(); ++i) {
            result.frequencies[i].value = counts[i] > 0 ? 1.0 : 0.0;
        }
        return result;
    case fit_status::lambda_infinite:
        result.lambda.value = infinity;
        result.psi.value = infinity;
        return result;
    case fit_status::lambda_zero:
        result.lambda.value = 0.0;
        result.psi.value = 1.0;
        if (model == sample_model::partial) {
            for (std::size_t i = 0; i < counts.size(); ++i) {
                result.frequencies[i].value =
                    static_cast<double>(counts[i]) / static_cast<double>(n);
            }
        }
        return result;
    case fit_status::ok:
        break;
    }
    // theta_j = -ln(1 - z_j / M), or -ln(1 - (z_j / N)(1 - exp(-Lambda))).
    const bool partial = model == sample_model::partial;
    const double hosts = static_cast<double>(n);
    const double lambda =
        partial ? partial_sample_lambda(n, counts) : complete_sample_lambda(hosts, counts);
    const optimum_form optimum(partial, lambda);
    result.lambda.value = lambda;
    result.psi.value = psi_of(lambda);
    wide total = 0.0;
    for (std::size_t j = 0; j < counts.size(); ++j) {
        const double theta = optimum.theta(static_cast<double>(counts[j]), hosts);
        result.frequencies[j].value = theta;
        total += theta;
    }
    for (estimate& p : result.frequencies) {
        *p.value = static_cast<double>(*p.value / total);
    }
    return result;
}

}  // namespace allele_mle
