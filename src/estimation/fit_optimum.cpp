// The fit's optimum: Lambda in closed form for a complete sample and as the
// root of its equation for a partial one, psi, and the frequencies, all to
// full double precision.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/math/tools/roots.hpp>

#include "fit.h"
#include "fit_internal.h"

namespace allele_mle {

namespace fit_detail {

std::vector<count_group> count_groups(std::span<const std::int64_t> counts,
                                      std::vector<std::size_t>& group_of)
{
    std::vector<std::size_t> order(counts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](const std::size_t a, const std::size_t b) { return counts[a] < counts[b]; });
    std::vector<count_group> groups;
    group_of.assign(counts.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t j = order[k];
        if (k == 0 || counts[j] != counts[order[k - 1]]) {
            groups.push_back({static_cast<double>(counts[j]), 0.0});
        }
        groups.back().m += 1.0;
        group_of[j] = groups.size() - 1;
    }
    return groups;
}

namespace {

// The complete-sample Lambda: -sum ln(1 - z_j / M).
double complete_sample_lambda(const double M, std::span<const count_group> groups)
{
    exact_sum<wide> lambda;
    for (const auto& [z, m] : groups) {
        lambda.add(m, share_theta<wide>(z, M, 1.0, 0.0));
    }
    return static_cast<double>(lambda.value());
}

// The shares r = z / N and 1 - r of a count, and how many alleles have it.
template <class Real>
struct share {
    Real r;
    Real lacking;
    double m;
};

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
    //
    // Every sum runs over the distinct counts in increasing order, each
    // weighted by how many alleles have it.
    const double n = static_cast<double>(N);
    std::vector<std::size_t> group_of;
    const std::vector<count_group> groups = count_groups(counts, group_of);
    exact_sum<double> sum;
    for (const auto& [z, m] : groups) {
        sum.add(m, share_theta(z, n, 1.0, 0.0));
    }
    const double upper = sum.value();
    const std::int64_t largest_count = static_cast<std::int64_t>(groups.back().z);
    // The shares r = z / N of the other counts and 1 - r, worked out once,
    // with how many alleles have each.
    auto shares_in = [&]<class Real>(Real /*type*/) {
        std::vector<share<Real>> shares;
        shares.reserve(groups.size());
        for (const auto& [z, m] : groups) {
            const double others = z == groups.back().z ? m - 1.0 : m;
            if (others > 0.0) {
                const auto count = static_cast<std::int64_t>(z);
                shares.push_back({static_cast<Real>(count) / static_cast<Real>(N),
                                  static_cast<Real>(N - count) / static_cast<Real>(N), others});
            }
        }
        return shares;
    };
    // g and g' in double, or, for the last step, in extended precision.
    auto g_in = [&]<class Real>(const Real lambda, const std::vector<share<Real>>& shares) {
        const Real infected = -std::expm1(-lambda);
        const Real uninfected = std::exp(-lambda);
        const Real lacking_r = static_cast<Real>(N - largest_count) / static_cast<Real>(N);
        exact_sum<Real> value;
        exact_sum<Real> slope;
        if (lambda < 700.0) {                                      // e^Lambda is finite
            const Real grown = lacking_r * infected / uninfected;  // (1 - r)(e^Lambda - 1)
            value.add(std::log1p(grown));
            slope.add((lacking_r + grown) / (1 + grown));
        } else {
            value.add(lambda + std::log1p(-(1 - lacking_r) * infected));
            slope.add(1.0);
        }
        for (const auto& [r, lacking, m] : shares) {
            const Real rest = lacking + r * uninfected;  // 1 - r x
            value.add(m, -minus_log_lacking(r, lacking, infected, uninfected));
            slope.add(m, -(r * uninfected / rest));
        }
        return std::pair{value.value(), slope.value()};
    };
    const auto shares = shares_in(0.0);
    auto g = [&](const double lambda) { return g_in(lambda, shares); };
    auto g_slope = [&](const double lambda) {  // g' alone: no logarithms
        const double uninfected = std::exp(-lambda);
        const double lacking_r = static_cast<double>(N - largest_count) / n;
        const double grown = lacking_r * -std::expm1(-lambda) / uninfected;
        exact_sum<double> slope;
        slope.add((lacking_r + grown) / (1.0 + grown));
        for (const auto& [r, lacking, m] : shares) {
            slope.add(m, -(r * uninfected / (lacking + r * uninfected)));
        }
        return slope.value();
    };
    std::uintmax_t iterations = max_iterations;
    try {
        const double lambda = boost::math::tools::newton_raphson_iterate(g, upper, 0.0, upper,
                                                                         newton_digits, iterations);
        if (iterations < max_iterations && lambda > 0.0) {
            if (lambda < 0.1) {
                return small_lambda_root(N, counts, groups, lambda);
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
    return lambda < 0.1 ? small_lambda_root(N, counts, groups, lambda) : lambda;
}

fit_result fit_detail::optimum_estimates(const sample_model model, const std::int64_t n,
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
    std::vector<std::size_t> group_of;
    const std::vector<count_group> groups = count_groups(counts, group_of);
    const double lambda =
        partial ? partial_sample_lambda(n, counts) : complete_sample_lambda(hosts, groups);
    const optimum_form optimum(partial, lambda);
    result.lambda.value = lambda;
    result.psi.value = psi_of(lambda);
    std::vector<double> theta(groups.size());
    exact_sum<wide> sum;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        theta[g] = optimum.theta(groups[g].z, hosts);
        sum.add(groups[g].m, theta[g]);
    }
    const wide total = sum.value();
    for (std::size_t j = 0; j < counts.size(); ++j) {
        result.frequencies[j].value = static_cast<double>(theta[group_of[j]] / total);
    }
    return result;
}

fit_result fit_estimates(const sample_model model, const std::int64_t n,
                         std::span<const std::int64_t> counts)
{
    fit_result result = optimum_estimates(model, n, counts);
    if (result.status == fit_status::ok) {
        settle_estimates(model, n, counts, result);
    }
    return result;
}

}  // namespace allele_mle
