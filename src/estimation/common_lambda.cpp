#include "common_lambda.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/math/special_functions/gamma.hpp>

namespace allele_mle {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double epsilon = std::numeric_limits<double>::epsilon();
// Enough for a search that doubles or halves from 1 to the ends of a double.
constexpr int max_steps = 2200;

// One population's profile of Lambda through its derivatives. On the
// profile every allele's theta_j = -ln(1 - z_j / s) for one s > z_max, and
// the profile's slope in Lambda is the Lagrange multiplier s - n (less
// N / (exp(Lambda) - 1) for a partial sample). The profile is followed
// through v, the largest count's theta: theta_j = -ln(1 - r_j (1 - exp(-v)))
// with r_j = z_j / z_max, whose sum rises from 0 with v and is concave in it.
class lambda_profile {
public:
    lambda_profile(const sample_model model, const std::int64_t n,
                   std::span<const std::int64_t> counts)
        : partial_(model == sample_model::partial), n_(static_cast<double>(n))
    {
        std::int64_t largest = 0;
        for (const std::int64_t z : counts) {
            largest = std::max(largest, z);
        }
        largest_ = static_cast<double>(largest);
        unseen_by_largest_ = static_cast<double>(n - largest);
        for (const std::int64_t z : counts) {
            if (z > 0) {
                // r_j, and 1 - r_j from the exact difference of the counts.
                shares_.push_back({static_cast<double>(z) / largest_,
                                   static_cast<double>(largest - z) / largest_});
            }
        }
    }

    // The drop's first and second derivatives in Lambda.
    struct derivatives {
        double slope;
        double curvature;
    };

    derivatives at(const double lambda) const
    {
        if (shares_.empty()) {
            return {n_, 0.0};  // nothing seen in a complete sample: the drop is M Lambda
        }
        const double v = largest_theta(lambda);
        const double x = -std::expm1(-v);
        // n - s with s = z_max / x, or as ((n - z_max) - n exp(-v)) / x,
        // whichever rounds less: where z_max is n, or near it, s comes within
        // the rounding of n (of 2^33, say) as v grows, and the first form
        // would leave only that rounding; where z_max is small beside n, the
        // second divides terms of the order of n by a small x.
        const double shrink = std::exp(-v);
        const double s = largest_ / x;
        const double apart = unseen_by_largest_ + n_ * shrink;
        const double slope =
            apart / x < std::max(n_, s) ? (unseen_by_largest_ - n_ * shrink) / x : n_ - s;
        // ds / dLambda = (ds / dv) / (dLambda / dv), ds / dv = -z_max exp(-v) / x^2.
        const double s_slope = -largest_ * shrink / (x * x) / sum_of_thetas(v).slope;
        derivatives result{slope, -s_slope};
        if (partial_) {
            // The drop's term N ln(1 - exp(-Lambda)).
            result.slope += n_ / std::expm1(lambda);
            result.curvature -= n_ / (std::expm1(lambda) * -std::expm1(-lambda));
        }
        return result;
    }

private:
    struct share {
        double r;       // z_j / z_max
        double r_away;  // 1 - r_j
    };
    struct value_and_slope {
        double value;
        double slope;
    };

    // The sum of the theta_j at v, and its derivative in v.
    value_and_slope sum_of_thetas(const double v) const
    {
        const double shrink = std::exp(-v);
        const double x = -std::expm1(-v);
        value_and_slope sum{0.0, 0.0};
        for (const share& j : shares_) {
            if (j.r_away == 0.0) {
                sum.value += v;
                sum.slope += 1.0;
                continue;
            }
            // 1 - r_j x as (1 - r_j) + r_j exp(-v): two terms of one sign.
            const double rest = j.r_away + j.r * shrink;
            sum.value += rest < 0.5 ? -std::log(rest) : -std::log1p(-j.r * x);
            sum.slope += j.r * shrink / rest;
        }
        return sum;
    }

    // v where the theta_j add up to Lambda: Newton's method from below,
    // where it climbs without overshooting since the sum is concave in v.
    // The sum lies between v and v times the alleles seen.
    double largest_theta(const double lambda) const
    {
        double v = lambda / static_cast<double>(shares_.size());
        for (int step = 0; step < max_steps; ++step) {
            const value_and_slope sum = sum_of_thetas(v);
            const double next = std::min(v + (lambda - sum.value) / sum.slope, lambda);
            if (!(next > v)) {
                break;
            }
            const bool last = next - v <= 4.0 * epsilon * v;
            v = next;
            if (last) {
                break;
            }
        }
        return v;
    }

    bool partial_;
    double n_;
    double largest_ = 0.0;
    double unseen_by_largest_ = 0.0;  // n - z_max, exactly
    std::vector<share> shares_;
};

// A population that informs Lambda, with its own optimum.
struct informative {
    population_counts data;
    fit_status status;
    double lambda_hat;  // 0 or infinity on the boundary
    lambda_profile profile;
};

// The sum over the populations of the profile drops, and of their
// derivatives.
class drop_sum {
public:
    explicit drop_sum(const std::vector<informative>& populations) : populations_(populations)
    {
    }

    double value(const double lambda) const
    {
        double sum = 0.0;
        for (const informative& p : populations_) {
            // At its own optimum a population's drop is 0, not the rounding
            // of a difference of two equal log-likelihoods.
            if (lambda != p.lambda_hat) {
                sum += profile_drop_lambda(p.data.model, p.data.n, p.data.counts, lambda);
            }
        }
        return sum;
    }

    lambda_profile::derivatives derivatives(const double lambda) const
    {
        lambda_profile::derivatives sum{0.0, 0.0};
        for (const informative& p : populations_) {
            const lambda_profile::derivatives one = p.profile.at(lambda);
            sum.slope += one.slope;
            sum.curvature += one.curvature;
        }
        return sum;
    }

private:
    const std::vector<informative>& populations_;
};

// A point between two ends, either of which may be 0 or infinity: their
// geometric mean where they lie far apart and their mean otherwise; half
// the other end for 0 and twice it for infinity.
double between(const double a, const double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    if (std::isinf(hi)) {
        return 2.0 * lo;
    }
    if (lo == 0.0) {
        return hi / 2.0;
    }
    return hi > 4.0 * lo ? std::sqrt(lo) * std::sqrt(hi) : lo + (hi - lo) / 2.0;
}

// The common optimum where some drop grows without bound at each end: the
// zero of the drop sum's slope, by Newton's method kept inside a bracket
// that holds the sign change. Each drop falls up to its own optimum and rises
// after it, so the zero lies between the smallest and the largest optimum.
// Where a Newton step does not shrink the slope, which happens where the
// slope has come down to its own rounding (of counts of 2^33, say) and stays
// there, the bracket is halved instead; it closes on two neighbouring
// doubles, between which the slope changes sign, and the last point tried,
// one of them, is the optimum.
double interior_optimum(const drop_sum& drops, const std::vector<informative>& populations)
{
    double lo = infinity;
    double hi = 0.0;
    double lambda = 1.0;  // an optimum neither 0 nor infinite, if there is one
    for (const informative& p : populations) {
        lo = std::min(lo, p.lambda_hat);
        hi = std::max(hi, p.lambda_hat);
        if (p.lambda_hat > 0.0 && std::isfinite(p.lambda_hat)) {
            lambda = p.lambda_hat;
        }
    }
    if (lo > 0.0 && std::isfinite(hi)) {
        lambda = between(lo, hi);
    }
    double previous = infinity;  // the size of the slope at the point before
    for (int step = 0; step < max_steps; ++step) {
        const lambda_profile::derivatives at = drops.derivatives(lambda);
        if (at.slope == 0.0) {
            break;
        }
        (at.slope < 0.0 ? lo : hi) = lambda;
        double next = lambda - at.slope / at.curvature;
        if (!(next > lo && next < hi) || !(std::fabs(at.slope) < previous)) {
            next = between(lo, hi);
        }
        previous = std::fabs(at.slope);
        if (next == lambda || next == lo || next == hi || next == 0.0 || std::isinf(next)) {
            break;
        }
        const bool last = std::fabs(next - lambda) <= 2.0 * epsilon * lambda;
        lambda = next;
        if (last) {
            break;
        }
    }
    return lambda;
}

// Where the drop sum, less base, reaches cutoff between inside (below it)
// and outside (at or above it), starting from lambda; either end may be the
// bound 0 or infinity, which is the result where the sum never reaches
// cutoff. Newton's method, kept in the bracket, on the square root of twice
// the rise over base where the drops are near quadratic (about an interior
// optimum), on the rise itself where they are near linear (about a
// boundary), until the rise is within 1e-12 of cutoff; where the rounding of
// the log-likelihoods (of a million hosts, say) keeps it from getting so
// close, until the steps reach the last bits, and then the point tried that
// came closest.
double interval_end(const drop_sum& drops, const double base, const double cutoff, double inside,
                    double outside, double lambda, const bool quadratic)
{
    const double target = quadratic ? std::sqrt(2.0 * cutoff) : cutoff;
    double closest = lambda;
    double closest_miss = infinity;
    for (int step = 0; step < max_steps; ++step) {
        if (lambda == 0.0 || std::isinf(lambda)) {
            return lambda;
        }
        const double rise = drops.value(lambda) - base;
        if (std::fabs(rise - cutoff) < closest_miss) {
            closest = lambda;
            closest_miss = std::fabs(rise - cutoff);
        }
        if (closest_miss <= 1e-12) {
            break;
        }
        (rise < cutoff ? inside : outside) = lambda;
        const double slope = drops.derivatives(lambda).slope;
        const double root = std::sqrt(2.0 * rise);
        double next =
            quadratic ? lambda - (root - target) * root / slope : lambda - (rise - target) / slope;
        if (!(rise > 0.0 && next > std::min(inside, outside) && next < std::max(inside, outside))) {
            next = between(inside, outside);
        }
        if (std::fabs(next - lambda) <= 2.0 * epsilon * lambda || next == inside ||
            next == outside) {
            break;
        }
        lambda = next;
    }
    return closest;
}

}  // namespace

double chi_squared_upper_tail(const double statistic, const std::size_t df)
{
    if (df == 0 || std::isnan(statistic)) {
        throw std::invalid_argument("chi-squared takes degrees of freedom above 0 and a statistic");
    }
    if (!(statistic > 0.0)) {
        return 1.0;
    }
    if (std::isinf(statistic)) {
        return 0.0;
    }
    const double a = static_cast<double>(df) / 2.0;
    const double x = statistic / 2.0;
    if (x < a) {
        // The lower tail P(a, x) = x^a exp(-x) / Gamma(a + 1) (1 + x / (a + 1)
        // + ...), whose series is at most (a + 1) / (a + 1 - x). Where that
        // bound lies below exp(-40), Q = 1 - P is 1 to the last bit; there,
        // at many degrees of freedom and a small statistic, the incomplete
        // gamma function would work out Gamma(a) outright and overflow.
        const double log_lower = a * std::log(x) - x - boost::math::lgamma(a + 1.0) +
                                 std::log((a + 1.0) / (a + 1.0 - x));
        if (log_lower < -40.0) {
            return 1.0;
        }
    }
    return boost::math::gamma_q(a, x);
}

double profile_slope_lambda(const sample_model model, const std::int64_t n,
                            std::span<const std::int64_t> counts, const double lambda)
{
    if (!(lambda > 0.0 && std::isfinite(lambda))) {
        throw std::invalid_argument("the profile of Lambda is taken at a positive, finite Lambda");
    }
    if (fit_estimates(model, n, counts).status == fit_status::unidentifiable) {
        return 0.0;
    }
    return lambda_profile(model, n, counts).at(lambda).slope;
}

common_lambda_result common_lambda(std::span<const population_counts> populations,
                                   const double level)
{
    if (populations.empty()) {
        throw std::invalid_argument("a common Lambda needs at least one population");
    }
    if (!(level > 0.0 && level < 1.0)) {
        throw std::invalid_argument("the confidence level must lie between 0 and 1");
    }
    std::vector<informative> informing;
    for (const population_counts& p : populations) {
        const fit_result own = fit_estimates(p.model, p.n, p.counts);  // checks the data
        if (own.status != fit_status::unidentifiable) {
            informing.push_back(
                {p, own.status, *own.lambda.value, lambda_profile(p.model, p.n, p.counts)});
        }
    }
    common_lambda_result result;
    // One Lambda against one per population, whether or not each population
    // informs it: an unidentifiable one adds nothing to the statistic, and
    // counting it makes the test conservative, never too eager.
    result.df = populations.size() - 1;
    const auto set_p_value = [&] {
        if (result.df > 0) {
            result.p_value = chi_squared_upper_tail(result.statistic, result.df);
        }
    };
    // The sums over the populations in an order of their own, so that the
    // same populations in another order give the same last bits.
    std::sort(informing.begin(), informing.end(), [](const informative& a, const informative& b) {
        if (a.data.model != b.data.model || a.data.n != b.data.n) {
            return std::pair(a.data.model, a.data.n) < std::pair(b.data.model, b.data.n);
        }
        return std::lexicographical_compare(a.data.counts.begin(), a.data.counts.end(),
                                            b.data.counts.begin(), b.data.counts.end());
    });
    if (informing.empty()) {
        result.status = fit_status::unidentifiable;
        result.lambda = {std::nullopt, 0.0, infinity};
        set_p_value();
        return result;
    }
    if (informing.size() == 1) {
        const population_counts& only = informing.front().data;
        const fit_result own = fit(only.model, only.n, only.counts, level);
        result.status = own.status;
        result.lambda = own.lambda;
        set_p_value();
        return result;
    }

    const drop_sum drops(informing);
    const auto all = [&](const fit_status status) {
        return std::all_of(informing.begin(), informing.end(),
                           [&](const informative& p) { return p.status == status; });
    };
    const double one_sided = likelihood_cutoff(level, true);
    if (all(fit_status::lambda_zero)) {
        // Every drop rises from 0 at Lambda = 0.
        result.status = fit_status::lambda_zero;
        result.lambda = {0.0, 0.0, interval_end(drops, 0.0, one_sided, 0.0, infinity, 1.0, false)};
    } else if (all(fit_status::lambda_infinite)) {
        // Every drop falls to 0 as Lambda grows without bound.
        result.status = fit_status::lambda_infinite;
        result.lambda = {infinity, interval_end(drops, 0.0, one_sided, infinity, 0.0, 1.0, false),
                         infinity};
    } else {
        // Some drop grows without bound at each end: the optimum is interior.
        const double lambda = interior_optimum(drops, informing);
        const double least = std::max(drops.value(lambda), 0.0);
        const double cutoff = likelihood_cutoff(level, false);
        // The ends' first guesses, from the drop sum's curvature.
        const double curvature = drops.derivatives(lambda).curvature;
        const double reach = curvature > 0.0 ? std::sqrt(2.0 * cutoff / curvature) : lambda / 2.0;
        result.lambda = {
            lambda,
            interval_end(drops, least, cutoff, lambda, 0.0, lambda * std::exp(-reach / lambda),
                         true),
            interval_end(drops, least, cutoff, lambda, infinity, lambda + reach, true)};
        result.statistic = 2.0 * least;
    }
    set_p_value();
    return result;
}

}  // namespace allele_mle
