#include "common_lambda.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/math/special_functions/gamma.hpp>

#include "fit_rounding.h"

namespace allele_mle {
namespace {

using fit_detail::bounded;
using fit_detail::double_double;
using fit_detail::precise;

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

    // s at Lambda, z_max / (1 - exp(-v)); infinite where nothing is seen.
    [[nodiscard]] double scale(const double lambda) const
    {
        if (shares_.empty()) {
            return infinity;
        }
        return largest_ / -std::expm1(-largest_theta(lambda));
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

// The last bit of the common Lambda and of its interval's ends: the double
// nearest the exact value, known from the sign, at the midpoints between
// neighbouring doubles, of the drop sum's slope (for the optimum) or of its
// rise less the cut-off (for an end), worked out in double-double and,
// where that leaves the sign unsure, in forty digits. Where even those
// leave it unsure, the search's own double stays.
//
// A population's profile at Lambda is worked out from s, the scale that
// its profile in double gives for Lambda: every allele's theta_j =
// -ln(1 - z_j / s) adds up to some G(s) within a few units of double of
// Lambda, and the profile there is h(G(s)), h the profile without the
// partial sample's host term. Its slope in Lambda is s - n, and h'' =
// -1 / |G'(s)|: h(Lambda) = h(G(s)) + (s - n) (Lambda - G(s)) to within
// (Lambda - G(s))^2 / |G'(s)| (twice the second order, for the change of
// G' over so short a step).
template <class Real>
struct profile_value {
    bounded<Real> log_likelihood;
    bounded<Real> slope;  // of the log-likelihood in Lambda
    // Its second derivative in double, with a bound.
    bounded<double> curvature{0.0, 0.0};

    profile_value& operator+=(const profile_value& other)
    {
        log_likelihood.value += other.log_likelihood.value;
        log_likelihood.error += other.log_likelihood.error;
        slope.value += other.slope.value;
        slope.error += other.slope.error;
        curvature.value += other.curvature.value;  // rounded: its half unit counts
        curvature.error += other.curvature.error +
                           std::numeric_limits<double>::epsilon() * std::fabs(curvature.value);
        return *this;
    }

    // The largest log-likelihood near the point, from its slope and
    // curvature: the point lies within a unit or so of the maximum, where
    // the quadratic leaves a third order some 1e-15 of its own second
    // (taken as 1e-12), and the curvature's bound moves it in proportion.
    // Where the curvature is not surely negative, the log-likelihood with
    // a bound of the curvature given times (unit / 2)^2, for a point within
    // half a unit.
    [[nodiscard]] bounded<Real> maximum(const double unit, const double rough_curvature) const
    {
        using std::abs;
        if (!(curvature.value < 0.0 && curvature.error < 0.5 * -curvature.value)) {
            return {log_likelihood.value,
                    log_likelihood.error + Real{std::fabs(rough_curvature) * unit * unit}};
        }
        const double bend = -curvature.value;
        const Real rise = slope.value * slope.value / Real{2.0 * bend};
        const double relative = 2.0 * curvature.error / bend + 1e-12;
        return {log_likelihood.value + rise,
                log_likelihood.error + abs(slope.value) * slope.error / Real{0.5 * bend} +
                    slope.error * slope.error / Real{bend} + abs(rise) * Real{relative}};
    }
};

// ln z of each count of a population in the precision Real, and the sum of
// z ln z with the size of its terms.
template <class Real>
struct count_logs {
    std::vector<Real> of_count;
    Real sum{0};
    double size = 0.0;
};

template <class Real>
profile_value<Real> exact_profile(const informative& p, const count_logs<Real>& logs,
                                  const Real& lambda)
{
    using std::abs;
    using std::exp;
    using std::expm1;
    using std::log;
    const Real unit = fit_detail::epsilon_of<Real>() * fit_detail::term_units;
    const auto n = static_cast<double>(p.data.n);
    const double scale = p.profile.scale(static_cast<double>(lambda));
    if (std::isinf(scale)) {
        // Nothing seen in a complete sample: the log-likelihood is -M Lambda.
        return {{Real{-n} * lambda, unit * n * lambda}, {Real{-n}, Real{0}}};
    }
    double largest = 0.0;
    for (const std::int64_t count : p.data.counts) {
        largest = std::max(largest, static_cast<double>(count));
    }
    // The profile's log-likelihood at s and G(s), with their terms' sizes,
    // and |G'(s)| and |G''(s)| in double. With theta_j = ln s - ln(s - z_j)
    // and ln(1 - exp(-theta_j)) = ln z_j - ln s, the log-likelihood is the
    // sum of z ln z, less k n ln s (k the alleles seen), plus the sum of
    // (n - z) ln(s - z): one logarithm an allele, each good to a unit of
    // itself, which the bound counts.
    struct terms {
        fit_detail::exact_sum<Real> value;
        Real thetas{0};
        double size = 0.0;
        double theta_size = 0.0;
        double falling = 0.0;  // the sum of z / (s (s - z))
        double bending = 0.0;  // the sum of z (2 s - z) / (s (s - z))^2
    };
    auto terms_at = [&](const Real& s) {
        terms t;
        const auto rough_s = static_cast<double>(s);
        fit_detail::exact_sum<Real> log_gaps;
        double seen = 0.0;
        for (const std::int64_t count : p.data.counts) {
            if (count == 0) {
                continue;  // its theta is 0
            }
            const auto z = static_cast<double>(count);
            const Real exact_gap = s - Real{z};  // exact but for one rounding
            const Real log_gap = log(exact_gap);
            t.value.add(n - z, log_gap);
            log_gaps.add(log_gap);
            const double size = std::fabs(static_cast<double>(log_gap));
            t.size += (n - z) * size;
            t.theta_size += size;
            // s - z to a unit of itself, however near s comes to z.
            const auto gap = static_cast<double>(exact_gap);
            t.falling += z / (rough_s * gap);
            t.bending += z * (2.0 * rough_s - z) / (rough_s * rough_s * gap * gap);
            seen += 1.0;
        }
        const Real seen_log_s = Real{seen} * log(s);
        const double log_s_size = std::fabs(static_cast<double>(seen_log_s));
        t.value.add(-n, seen_log_s);
        t.value.add(logs.sum);
        t.size += n * log_s_size + logs.size;
        t.thetas = seen_log_s - log_gaps.value();
        t.theta_size += log_s_size;
        return t;
    };
    // Newton's steps on s from the scale in double, whose rounding may leave
    // G(s) far from Lambda where s is near the largest count (a count near
    // n at a large Lambda), until the second order left is below the terms'
    // rounding.
    // (|G'| in double is good to some 1e-14 of itself: where it divides a
    // bound, half of it is taken.)
    Real s{scale};
    terms t = terms_at(s);
    Real missing = lambda - t.thetas;  // Lambda - G(s)
    Real missing_error = unit * (Real{t.theta_size} + abs(lambda));
    for (int step = 0; step < 4; ++step) {
        const Real off = abs(missing) + missing_error;
        if (!(off * off > unit * Real{t.size * t.falling})) {
            break;
        }
        const Real next = s - missing / Real{t.falling};
        if (!(next > Real{largest})) {
            break;
        }
        s = next;
        t = terms_at(s);
        missing = lambda - t.thetas;
        missing_error = unit * (Real{t.theta_size} + abs(lambda));
    }
    const Real multiplier = s - Real{n};
    const Real falling{t.falling};
    const Real least_falling{0.5 * t.falling};
    const Real step = missing / falling;  // s moves by -step to where G is Lambda
    const Real off = abs(missing) + missing_error;
    t.value.add(multiplier * missing);
    const Real reach = off / least_falling;
    profile_value<Real> at{
        {t.value.value(), unit * (Real{t.size} + abs(multiplier * missing)) +
                              abs(multiplier) * missing_error + off * reach},
        {multiplier - step, unit * (s + Real{n}) + abs(step) * Real{1e-12} +
                                missing_error / least_falling +
                                Real{4.0 * t.bending} * reach * reach / least_falling}};
    // The curvature, ds / dLambda = -1 / |G'(s)|, with |G'| in double good to
    // (k + 4) units of double.
    const double rounding =
        (static_cast<double>(p.data.counts.size()) + 8.0) * std::numeric_limits<double>::epsilon();
    at.curvature = {-1.0 / t.falling, rounding / t.falling};
    if (p.data.model == sample_model::partial) {
        // The host term -N ln(1 - exp(-Lambda)), its slope -N / (exp(Lambda)
        // - 1) and its curvature N exp(-Lambda) / (1 - exp(-Lambda))^2.
        const Real x = -expm1(-lambda);
        const Real host = Real{n} * log(x);
        const Real host_slope = Real{n} * exp(-lambda) / x;
        at.log_likelihood.value -= host;
        at.log_likelihood.error += unit * abs(host);
        at.slope.value -= host_slope;
        at.slope.error += unit * host_slope;
        const auto host_curvature = static_cast<double>(host_slope / x);
        at.curvature.value += host_curvature;
        at.curvature.error += 8.0 * std::numeric_limits<double>::epsilon() * host_curvature;
    }
    return at;
}

// The side of zero on which a function lies at the midpoint between a double
// and its neighbour: +1, -1 or 0 where unsure; and roughly its value there.
struct probe {
    int side;
    double value;
};

template <class Real>
probe probe_of(const bounded<Real>& x)
{
    using std::isfinite;
    const auto value = static_cast<double>(x.value);
    if (!isfinite(x.value) || !isfinite(x.error)) {
        return {0, value};
    }
    return {x.value > x.error ? 1 : x.value < -x.error ? -1 : 0, value};
}

// The double nearest the zero of a function that rises (rising +1) or falls
// (-1) through it, from found, a double near it: side(x, direction) probes
// the midpoint between x and its neighbour towards direction, and slope(x)
// is the function's derivative there, roughly. Newton's steps from the
// probes' values, kept within the doubles the probes leave, and halving
// those in the order of the doubles once steps no longer shrink them.
template <class Side, class Slope>
double nearest_zero(Side side, Slope slope, const double found, const double rising)
{
    double x = found;
    double floor = 0.0;  // the zero's nearest double lies in [floor, ceiling]
    double ceiling = infinity;
    // The last probe, by the lower of the two doubles about its midpoint: a
    // step of one unit probes that midpoint again.
    double last_below = -1.0;
    probe last{0, 0.0};
    auto probe_at = [&](const double at, const double direction) {
        const double below = std::min(at, std::nextafter(at, direction * infinity));
        if (below != last_below) {
            last = side(at, direction);
            last_below = below;
        }
        return last;
    };
    for (int step = 0; step < 200; ++step) {
        double direction = 0.0;
        probe beyond = probe_at(x, 1.0);
        if (beyond.side * rising < 0) {
            direction = 1.0;
        } else {
            beyond = probe_at(x, -1.0);
            if (beyond.side * rising > 0) {
                direction = -1.0;
            }
        }
        if (direction == 0.0) {
            return x;  // between its midpoints, or as sure as forty digits allow
        }
        const double next_one = std::nextafter(x, direction * infinity);
        (direction > 0.0 ? floor : ceiling) = next_one;
        if (!(floor <= ceiling)) {
            return x;  // probes at odds, unsure as they are
        }
        const double mid = x + (next_one - x) / 2.0;
        const double rate = slope(x);
        double next = rate != 0.0 && std::isfinite(rate) ? mid - beyond.value / rate : next_one;
        if (step >= 16 || !(next >= floor && next <= ceiling) || !std::isfinite(next)) {
            next = std::isfinite(ceiling) && step >= 4 ? fit_detail::halfway(floor, ceiling)
                                                       : next_one;
        }
        if ((next - x) * direction <= 0.0) {
            next = next_one;
        }
        x = next;
    }
    return x;
}

// The settling of the common optimum and its interval's ends.
class exact_common {
public:
    exact_common(const std::vector<informative>& populations, const drop_sum& drops)
        : populations_(populations), drops_(drops)
    {
    }

    // The double nearest the common optimum, from the search's.
    double optimum(const double found)
    {
        auto side = [&](const double x, const double direction) {
            return in_precisions([&]<class Real>() {
                bounded<Real> slope = profile_sum<Real>(midpoint<Real>(x, direction)).slope;
                slope.value = -slope.value;  // the drop sum's slope rises through the optimum
                return slope;
            });
        };
        auto curvature = [&](const double x) { return drops_.derivatives(x).curvature; };
        return nearest_zero(side, curvature, found, 1.0);
    }

    // The double nearest an end, from the search's: where the drop sum has
    // risen by the cut-off from its least, at the optimum (a double nearest
    // it) where that is interior, else at 0 or infinity, where each
    // population's profile reaches its supremum.
    double end(const double found, const double level, const double rising,
               const std::optional<double> optimum)
    {
        if (!(found > 0.0 && std::isfinite(found))) {
            return found;
        }
        auto side = [&](const double x, const double direction) {
            return in_precisions([&]<class Real>() {
                const bounded<Real>& top = top_in<Real>(optimum);
                const bounded<Real> at =
                    profile_sum<Real>(midpoint<Real>(x, direction)).log_likelihood;
                const Real cutoff = fit_detail::exact_cutoff<Real>(level, !optimum);
                return bounded<Real>{
                    top.value - at.value - cutoff,
                    top.error + at.error + 4 * fit_detail::epsilon_of<Real>() * cutoff};
            });
        };
        auto slope = [&](const double x) { return drops_.derivatives(x).slope; };
        return nearest_zero(side, slope, found, rising);
    }

    // Twice the sum of the populations' suprema less the largest sum of
    // their profiles, about the optimum (a double nearest it), to the last
    // bit where the bounds leave no doubt; else as forty digits have it, or
    // failing those as the search in double found it.
    double statistic(const double optimum, const double found)
    {
        if (const auto value = fit_detail::nearest_double_of(twice<double_double>(optimum))) {
            return std::max(*value, 0.0);
        }
        const bounded<precise> closer = twice<precise>(optimum);
        if (const auto value = fit_detail::nearest_double_of(closer)) {
            return std::max(*value, 0.0);
        }
        // Unsure even so: a statistic far below its terms (near-equal maxima
        // of large samples, or equal ones, whose statistic is 0). The
        // search's where forty digits leave room for it, else theirs,
        // within a unit or so.
        const precise search{found};
        const auto rounded = static_cast<double>(closer.value);
        if ((search >= closer.value - closer.error && search <= closer.value + closer.error) ||
            !std::isfinite(rounded)) {
            return found;
        }
        return std::max(rounded, 0.0);
    }

private:
    // Twice the suprema's sum less the largest sum, in the precision Real.
    template <class Real>
    bounded<Real> twice(const double optimum)
    {
        const bounded<Real> tops = supremum_sum<Real>();
        const bounded<Real>& least = top_in<Real>(optimum);
        return {2 * (tops.value - least.value), 2 * (tops.error + least.error)};
    }

    // The sum of the populations' profiles at Lambda, with their slopes and
    // curvatures.
    template <class Real>
    profile_value<Real> profile_sum(const Real& lambda)
    {
        using std::abs;
        const std::vector<count_logs<Real>>& logs = logs_in<Real>();
        fit_detail::exact_sum<Real> value;
        fit_detail::exact_sum<Real> slope;
        Real size{0};
        Real slope_size{0};
        profile_value<Real> sum{{Real{0}, Real{0}}, {Real{0}, Real{0}}};
        for (std::size_t i = 0; i < populations_.size(); ++i) {
            const profile_value<Real> at = exact_profile<Real>(populations_[i], logs[i], lambda);
            value.add(at.log_likelihood.value);
            slope.add(at.slope.value);
            size += abs(at.log_likelihood.value);
            slope_size += abs(at.slope.value);
            sum += at;
        }
        const Real unit = fit_detail::sum_units * fit_detail::epsilon_of<Real>();
        sum.log_likelihood = {value.value(), sum.log_likelihood.error + unit * size};
        sum.slope = {slope.value(), sum.slope.error + unit * slope_size};
        return sum;
    }

    // ln z of every count and the sum of z ln z, taken once in each
    // precision.
    template <class Real>
    const std::vector<count_logs<Real>>& logs_in()
    {
        using std::log;
        std::vector<count_logs<Real>>& logs = std::get<std::vector<count_logs<Real>>>(log_counts_);
        if (logs.empty()) {
            for (const informative& p : populations_) {
                count_logs<Real>& of = logs.emplace_back();
                fit_detail::exact_sum<Real> sum;
                for (const std::int64_t count : p.data.counts) {
                    const auto z = static_cast<double>(count);
                    of.of_count.push_back(z > 0.0 ? Real{log(Real{z})} : Real{0});
                    sum.add(z, of.of_count.back());
                    of.size += z * static_cast<double>(of.of_count.back());
                }
                of.sum = sum.value();
            }
        }
        return logs;
    }

    // The largest sum of the profiles, about the optimum, or the sum of their
    // suprema, worked out once in each precision.
    template <class Real>
    const bounded<Real>& top_in(const std::optional<double> optimum)
    {
        std::optional<bounded<Real>>& top = std::get<std::optional<bounded<Real>>>(tops_);
        if (!top) {
            if (optimum) {
                const double unit = std::nextafter(*optimum, infinity) - *optimum;
                top = profile_sum<Real>(Real{*optimum})
                          .maximum(unit, drops_.derivatives(*optimum).curvature);
            } else {
                top = supremum_sum<Real>();
            }
        }
        return *top;
    }

    // The sum of the populations' suprema: at an interior optimum the
    // profile's maximum, from the double nearest it. At 0: a complete
    // sample without a count has 0, and a partial one whose counts add up
    // to N the multinomial sum of z ln(z / N). At infinity, where an allele
    // is in every host: the sum over the other alleles of z ln(z / n) +
    // (n - z) ln((n - z) / n), the alleles in every host adding nothing.
    template <class Real>
    bounded<Real> supremum_sum()
    {
        using std::abs;
        using std::log;
        const std::vector<count_logs<Real>>& logs = logs_in<Real>();
        fit_detail::exact_sum<Real> value;
        Real size{0};
        Real error{0};
        for (std::size_t i = 0; i < populations_.size(); ++i) {
            const informative& p = populations_[i];
            if (p.status == fit_status::ok) {
                const double unit = std::nextafter(p.lambda_hat, infinity) - p.lambda_hat;
                const bounded<Real> top = exact_profile<Real>(p, logs[i], Real{p.lambda_hat})
                                              .maximum(unit, p.profile.at(p.lambda_hat).curvature);
                value.add(top.value);
                size += abs(top.value);
                error += top.error;
                continue;
            }
            const auto n = static_cast<double>(p.data.n);
            const Real log_n = log(Real{n});
            const bool at_zero = p.status == fit_status::lambda_zero;
            for (std::size_t j = 0; j < p.data.counts.size(); ++j) {
                const auto z = static_cast<double>(p.data.counts[j]);
                if (z == 0.0 || z == n) {
                    continue;
                }
                value.add(z, logs[i].of_count[j] - log_n);
                size += Real{z} * (abs(logs[i].of_count[j]) + abs(log_n));
                if (!at_zero) {
                    const Real log_rest = log(Real{n - z});
                    value.add(n - z, log_rest - log_n);
                    size += Real{n - z} * (abs(log_rest) + abs(log_n));
                }
            }
        }
        return {value.value(),
                error + fit_detail::term_units * fit_detail::epsilon_of<Real>() * size};
    }

    template <class Real>
    static Real midpoint(const double x, const double direction)
    {
        return fit_detail::midpoint_toward<Real>(x, direction);
    }

    // The probe in double-double, else in forty digits.
    template <class Test>
    static probe in_precisions(Test test)
    {
        if (const probe first = probe_of(test.template operator()<double_double>());
            first.side != 0) {
            return first;
        }
        return probe_of(test.template operator()<precise>());
    }

    const std::vector<informative>& populations_;
    const drop_sum& drops_;
    std::tuple<std::optional<bounded<double_double>>, std::optional<bounded<precise>>> tops_;
    std::tuple<std::vector<count_logs<double_double>>, std::vector<count_logs<precise>>>
        log_counts_;
};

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
        exact_common exact(informing, drops);
        result.lambda = {0.0, 0.0,
                         exact.end(interval_end(drops, 0.0, one_sided, 0.0, infinity, 1.0, false),
                                   level, 1.0, std::nullopt)};
    } else if (all(fit_status::lambda_infinite)) {
        // Every drop falls to 0 as Lambda grows without bound.
        result.status = fit_status::lambda_infinite;
        exact_common exact(informing, drops);
        result.lambda = {infinity,
                         exact.end(interval_end(drops, 0.0, one_sided, infinity, 0.0, 1.0, false),
                                   level, -1.0, std::nullopt),
                         infinity};
    } else {
        // Some drop grows without bound at each end: the optimum is interior.
        exact_common exact(informing, drops);
        const double lambda = exact.optimum(interior_optimum(drops, informing));
        const double least = std::max(drops.value(lambda), 0.0);
        const double cutoff = likelihood_cutoff(level, false);
        // The ends' first guesses, from the drop sum's curvature.
        const double curvature = drops.derivatives(lambda).curvature;
        const double reach = curvature > 0.0 ? std::sqrt(2.0 * cutoff / curvature) : lambda / 2.0;
        result.lambda = {
            lambda,
            exact.end(interval_end(drops, least, cutoff, lambda, 0.0,
                                   lambda * std::exp(-reach / lambda), true),
                      level, -1.0, lambda),
            exact.end(interval_end(drops, least, cutoff, lambda, infinity, lambda + reach, true),
                      level, 1.0, lambda)};
        result.statistic = exact.statistic(lambda, 2.0 * least);
    }
    set_p_value();
    return result;
}

}  // namespace allele_mle
