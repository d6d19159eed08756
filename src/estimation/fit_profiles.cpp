// The fit's profiles and interval ends: the profile log-likelihood of Lambda
// and of each frequency, where each drops by the cut-off below its maximum,
// and fit, which puts the estimates and their intervals together.
#include <algorithm>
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
#include "fit_numerics.h"

// How the fit works.
//
// Both models share the per-allele term z ln(1 - exp(-theta)) - (n - z) theta;
// the partial sample adds -N ln(1 - exp(-Lambda)). For a fixed sum of the
// theta_j the best theta_j are -ln(1 - c z_j) for one c in (0, 1/max z): the
// profile path. It is followed here through t, the theta of the largest
// count: with x = 1 - exp(-t) = c max z, theta_j = -ln(1 - (z_j / max z) x).
// Every point of the path is then explicit, accurate for small and large
// theta alike, and the largest-count alleles have theta = t exactly, even
// where t is so large that c max z rounds to 1.
//
// On the path, the derivative of the log-likelihood by Lambda is
// 1/c - beta(Lambda), where beta is M for a complete sample and
// N / (1 - exp(-Lambda)) for a partial one. Its zero is the optimum.
//
// For a frequency p_j = pi the others' theta follow the path of their own
// counts, t now being the theta of the largest other count, and
// theta_j = pi Lambda. The best Lambda for that pi solves
// pi mu_j + (1 - pi) / c - beta(Lambda) = 0, where mu_j = z_j / (1 - exp(-theta_j)).

namespace allele_mle {

namespace fit_detail {

marker_data::marker_data(const sample_model model, const std::int64_t n,
                         std::span<const std::int64_t> counts)
    : partial_(model == sample_model::partial),
      n_(static_cast<double>(n)),
      groups_(count_groups(counts, group_of_))
{
    exact_sum<double> sum;
    for (const auto& [z, m] : groups_) {
        sum.add(m, z);
    }
    sum_ = sum.value();
}

path_point marker_data::fill_path(const double t, const double largest, const std::size_t held,
                                  std::span<double> theta) const
{
    const double x = -std::expm1(-t);
    const double rest = std::exp(-t);  // 1 - x, without the rounding
    exact_sum<double> sum;
    exact_sum<double> slope;
    exact_sum<double> beyond;
    exact_sum<double> beyond_slope;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const double m = others_in(g, held);
        if (m == 0.0) {
            continue;
        }
        const double z = groups_[g].z;
        if (z == largest) {
            theta[g] = t;
            slope.add(m);
            if (m > 1.0) {
                beyond.add(m - 1.0, t);
                beyond_slope.add(m - 1.0);
            }
        } else {
            const double r = z / largest;
            const double lacking = (largest - z) / largest;
            theta[g] = minus_log_lacking(r, lacking, x, rest);
            const double theta_slope = r * rest / (lacking + r * rest);
            slope.add(m, theta_slope);
            beyond.add(m, theta[g]);
            beyond_slope.add(m, theta_slope);
        }
        sum.add(m, theta[g]);
    }
    return {sum.value(), slope.value(), beyond.value(), beyond_slope.value()};
}

}  // namespace fit_detail

using namespace fit_detail;

namespace {

// The rates of a host term at theta = u: rest = exp(-u), x = 1 - exp(-u),
// q = rest / x (1 / x is 1 + q) and r = rest / x^2 (minus q's derivative).
struct host_rate {
    explicit host_rate(const double u)
        : rest(std::exp(-u)), x(-std::expm1(-u)), q(rest / x), r(q / x)
    {
    }

    // q(a) - q(b) for a <= b, given b - a: rest_a (1 - exp(-(b - a))) / (x_a x_b),
    // without the cancellation of the difference itself.
    static double difference(const host_rate& a, const host_rate& b, const double b_minus_a)
    {
        return a.rest * -std::expm1(-b_minus_a) / (a.x * b.x);
    }

    double rest;
    double x;
    double q;
    double r;
};

// The fit of one data set, with the scratch space its profiles need.
class fitter {
public:
    fitter(const sample_model model, const std::int64_t n, std::span<const std::int64_t> counts)
        : data_(model, n, counts),
          theta_(data_.size()),
          touches_zero_(data_.partial() && data_.sum() == data_.n())
    {
    }

    // Where the frequencies' searches start: c at the optimum Lambda
    // (0 for Lambda = 0).
    void start_at(const double lambda)
    {
        optimum_c_ = optimum_form(data_.partial(), lambda).x / data_.n();
    }

    [[nodiscard]] const marker_data& data() const
    {
        return data_;
    }

    // Where log-likelihoods are measured from, where they are worked out in
    // forty digits.
    void set_origin(const wide origin)
    {
        data_.set_origin(origin);
    }

    // Whether log-likelihoods of few hosts are worked out in extended
    // precision too.
    void set_extended(const bool extended)
    {
        data_.set_extended(extended);
    }

    // The optimum theta for Lambda: -ln(1 - z_j / M), or
    // -ln(1 - (z_j / N)(1 - exp(-Lambda))).
    void fill_optimum(const double lambda, std::span<double> theta) const
    {
        const optimum_form optimum(data_.partial(), lambda);
        for (std::size_t g = 0; g < data_.size(); ++g) {
            theta[g] = optimum.theta(data_.group(g).z, data_.n());
        }
    }

    // The largest log-likelihood for Lambda -> 0 with p fixed at the counts'
    // shares; finite only for a partial sample whose counts add up to N.
    [[nodiscard]] wide limit_at_zero() const
    {
        return data_.multinomial([&]<class Real>(const Real z) { return z / data_.sum(); });
    }

    // The Lambda profile at path parameter t: {Lambda, log-likelihood}.
    std::pair<double, wide> lambda_path(const double t)
    {
        const double lambda = lambda_at(t);
        return {lambda, data_.log_likelihood(theta_)};
    }

    // Lambda at path parameter t, the theta on the path left in theta_.
    double lambda_at(const double t)
    {
        return data_.fill_path(t, data_.largest(), none, theta_).sum;
    }

    // The supremum of the log-likelihood as Lambda -> infinity (an allele seen
    // in every host): the largest counts' theta are infinite, the others' at c = 1/n.
    wide limit_at_infinity()
    {
        data_.fill_path(infinity, data_.largest(), none, theta_);
        return data_.log_likelihood(theta_);
    }

    // The path parameter t at which the Lambda path reaches lambda.
    double t_for_lambda(const double lambda)
    {
        const double largest = data_.largest();
        double seen = 0.0;
        for (std::size_t g = 0; g < data_.size(); ++g) {
            seen += data_.group(g).z > 0.0 ? data_.group(g).m : 0.0;
        }
        auto excess = [&](const double t) {
            return data_.fill_path(t, largest, none, theta_).sum - lambda;
        };
        const double lo = lambda / seen;
        if (lo == lambda) {
            return lambda;
        }
        return root_in(excess, std::pair{lo, lambda});
    }

    // The profile of p_j at pi, for an allele j of group g: its
    // log-likelihood and the derivative by pi. guess, the path parameter at
    // which the last search for this allele ended, starts the search and is
    // updated.
    profile_point frequency_profile(const std::size_t g, const double pi, double& guess)
    {
        const double largest_other = data_.largest(g);
        if (largest_other == 0.0) {
            return frequency_profile_alone(g, pi, guess);
        }
        const double z_j = data_.group(g).z;
        const double keep = 1.0 - pi;
        // The slope of the log-likelihood by Lambda at the others' path
        // parameter t, and its derivative by t.
        auto stationarity = [&](const double t) {
            const path_point others = data_.fill_path(t, largest_other, g, theta_);
            if (data_.precise_terms()) {
                return stationarity_of_many(t, others, z_j, pi, largest_other);
            }
            const double lambda = others.sum / keep;
            const double lambda_slope = others.slope / keep;
            const double x = -std::expm1(-t);
            // (1 - pi) largest / x - beta. Where x is near 1, (1 - pi) largest
            // / x - n is taken as a difference of terms of the order of the
            // hosts without the largest count rather than of n, which would
            // leave nothing of it when the largest count is near n.
            double value = 0.0;
            if (x > 0.5) {
                const double n = data_.n();
                value = (n * std::exp(-t) - (n - largest_other) - pi * largest_other) / x;
                if (data_.partial()) {
                    value -= n * std::exp(-lambda) / -std::expm1(-lambda);  // beta - n
                }
            } else {
                value = keep * largest_other / x - data_.beta(lambda);
            }
            double slope = -keep * largest_other * std::exp(-t) / (x * x) -
                           data_.beta_slope(lambda) * lambda_slope;
            if (z_j > 0.0) {
                const double carried = -std::expm1(-pi * lambda);
                value += pi * z_j / carried;
                slope -=
                    pi * pi * z_j * std::exp(-pi * lambda) / (carried * carried) * lambda_slope;
            }
            return std::pair{value, slope};
        };
        if (touches_zero_ && stationarity(smallest_t_).first <= 0.0) {
            // The best Lambda for this pi is 0: the limit there.
            guess = smallest_t_;
            return frequency_limit_at_zero(g, pi);
        }
        guess = stationary_point(stationarity, guess);
        const path_point others = data_.fill_path(guess, largest_other, g, theta_);
        const double lambda = others.sum / keep;
        // theta_j = pi Lambda in extended precision: the log-likelihood is
        // steep in theta_j, whose rounding would show in the drop.
        const wide held_theta = wide{pi} * others.sum / (1.0L - pi);
        const double rate = data_.precise_terms()
                                ? rate_of_many(z_j, pi * lambda, lambda, others.sum)
                                : carried_rate(z_j, pi * lambda) - data_.beta(lambda);
        return {data_.log_likelihood(theta_, g, held_theta), rate * lambda / keep};
    }

    // The end of the interval of p_j, of an allele of group g, between its estimate p and bound (0
    // or 1): where the profile has dropped by cutoff below best. Newton's method on the signed root
    // of twice the drop, which is close to linear in pi, from the end of the normal approximation;
    // should it fail, halving towards the bound and a bracketing search.
    double frequency_end(const std::size_t g, const double p, const double bound, const wide best,
                         const wide full_cutoff)
    {
        const auto cutoff = static_cast<double>(full_cutoff);
        // The search runs over the distance u = |pi - p| from the estimate, so
        // that its steps are measured against the interval's width: against
        // pi itself they would be too coarse near 1.
        const double direction = bound > p ? 1.0 : -1.0;  // d pi / d u
        double guess = start_for(g);
        auto root_drop = [&](const double u) {
            const profile_point point = frequency_profile(g, p + direction * u, guess);
            const double drop = static_cast<double>(best - point.log_likelihood);
            const double root = std::sqrt(2.0 * std::max(drop, 0.0));
            return std::pair{root - std::sqrt(2.0 * cutoff),
                             root > 0.0 ? -direction * point.slope / root : 0.0};
        };
        const double span = std::fabs(bound - p);
        const double spread =
            std::sqrt(2.0 * cutoff * std::max(p * (1.0 - p), 1.0 / data_.sum()) / data_.sum());
        // An interval narrower than the doubles about the estimate resolve
        // (a frequency within 1e-16 of 1 at the largest n): where the profile
        // has dropped beyond the cut-off already at the estimate's neighbour,
        // the end lies between the two, and the estimate is the double
        // nearest to it.
        if (const double neighbour = std::nextafter(p, bound);
            spread < 64.0 * std::fabs(neighbour - p) && neighbour > 0.0 && neighbour < 1.0) {
            data_.set_extended(true);
            const wide drop = best - frequency_profile(g, neighbour, guess).log_likelihood;
            data_.set_extended(false);
            if (drop > full_cutoff) {
                return p;
            }
            guess = start_for(g);
        }
        const double start = std::min(spread, 0.5 * span);
        std::uintmax_t iterations = max_iterations;
        try {
            const double u = boost::math::tools::newton_raphson_iterate(root_drop, start, 0.0, span,
                                                                        outer_digits, iterations);
            if (iterations < max_iterations && u > 0.0 && u < span) {
                data_.set_extended(true);
                const double end = nearest_double(
                    p + direction * u, best,
                    [&](const double pi) { return frequency_profile(g, pi, guess); }, full_cutoff);
                data_.set_extended(false);
                return end;
            }
        } catch (const boost::math::evaluation_error&) {
            // fall through to the slower search
        }
        guess = start_for(g);
        auto drop = [&](const double pi) {
            return static_cast<double>(best - frequency_profile(g, pi, guess).log_likelihood);
        };
        return end_toward(drop, p, bound, cutoff);
    }

    // The end that Newton's method found, to the last bit: one more Newton
    // step on the drop itself in extended precision (the search ran on its
    // square root in double).
    template <class Profile>
    static double nearest_double(const double end, const wide best, Profile profile,
                                 const wide cutoff)
    {
        const profile_point at_end = profile(end);
        const wide excess = best - at_end.log_likelihood - cutoff;
        // The drop falls by the slope as pi rises; the step is a few units in
        // the last place, over which the drop is straight.
        const double step = at_end.slope != 0.0 ? static_cast<double>(excess / at_end.slope) : 0.0;
        return std::fabs(step) < 1e-9 * std::fabs(end) ? end + step : end;
    }

    // The path parameter of the others at the optimum, where the searches
    // for p_j of an allele of group g start.
    [[nodiscard]] double start_for(const std::size_t g) const
    {
        const double largest_other = data_.largest(g);
        if (largest_other == 0.0) {
            return optimum_c_ > 0.0 ? -std::log1p(-data_.group(g).z * optimum_c_) : 1.0;
        }
        return std::max(smallest_t_, -std::log1p(-largest_other * optimum_c_));
    }

private:
    // The profile of p_j when the others carry no count: only their total
    // theta matters, and the path runs over Lambda itself. Only a complete
    // sample comes here (a partial one is unidentifiable).
    profile_point frequency_profile_alone(const std::size_t g, const double pi, double& guess)
    {
        const double z_j = data_.group(g).z;
        auto stationarity = [&](const double lambda) {
            const double carried = -std::expm1(-pi * lambda);
            return std::pair{pi * z_j / carried - data_.beta(lambda),
                             -pi * pi * z_j * std::exp(-pi * lambda) / (carried * carried) -
                                 data_.beta_slope(lambda)};
        };
        guess = stationary_point(stationarity, guess);
        return {data_.log_likelihood_alone(g, wide{pi} * guess, (1.0L - pi) * guess),
                carried_rate(z_j, pi * guess) * guess};
    }

    // The zero of a decreasing stationarity condition (value and derivative)
    // on (smallest_t_, largest_t): Newton's method from guess, or a bracketing
    // search should it fail.
    template <class F>
    [[nodiscard]] double stationary_point(F stationarity, const double guess) const
    {
        const double start = std::clamp(guess, smallest_t_, largest_t);
        std::uintmax_t iterations = max_iterations;
        try {
            const double t = boost::math::tools::newton_raphson_iterate(
                stationarity, start, smallest_t_, largest_t, inner_digits, iterations);
            if (iterations < max_iterations && t > smallest_t_ && t < largest_t) {
                // One more step: from where Newton's method stopped, it takes
                // t to the last bits.
                return t;
            }
        } catch (const boost::math::evaluation_error&) {
            // fall through to the bracketing search
        }
        auto value = [&](const double t) { return stationarity(t).first; };
        const auto bracket = bracket_sign_change(value, start, 2.0);
        return bracket ? root_in(value, *bracket) : smallest_t_;
    }

    // The stationarity condition of a frequency's profile and its
    // derivative, as above, for 2^32 hosts and more: (1 - pi) largest / x +
    // pi z_j / x_j - beta, with x = 1 - exp(-t) and x_j = 1 - exp(-theta_j),
    // its terms run to n while their sum near the optimum is of the order of
    // the counts, and doubles would leave nothing of it at the largest n. So
    // each 1 / x is taken as 1 + q, the whole parts as differences of counts,
    // and a partial sample's q's as differences from q(Lambda), of the
    // others' rate with their theta beyond t, and of theta_j with the
    // others' theta: what is left has no term of the order of n.
    [[nodiscard]] std::pair<double, double> stationarity_of_many(const double t,
                                                                 const path_point& others,
                                                                 const double z_j, const double pi,
                                                                 const double largest_other) const
    {
        const double keep = 1.0 - pi;
        const double lambda = others.sum / keep;
        const double lambda_slope = others.slope / keep;
        const double left_over = hosts_left_over(z_j, pi, largest_other);
        const host_rate at_t(t);
        const host_rate at_lambda(lambda);
        const host_rate at_j(pi * lambda);
        if (!data_.partial()) {
            double value = keep * largest_other * at_t.q - left_over;
            double slope = -keep * largest_other * at_t.r;
            if (z_j > 0.0) {
                value += pi * z_j * at_j.q;
                slope -= pi * pi * z_j * at_j.r * lambda_slope;
            }
            return {value, slope};
        }
        // The slope is one for both forms of the value below.
        const double from_t =
            host_rate::difference(at_t, at_lambda, (others.beyond + pi * t) / keep);
        const double from_j = z_j > 0.0 ? host_rate::difference(at_j, at_lambda, others.sum) : 0.0;
        double slope = keep * largest_other *
                           (at_lambda.r * (others.beyond_slope + pi) / keep -
                            from_t * (1.0 + at_t.q + at_lambda.q)) +
                       left_over * at_lambda.r * lambda_slope;
        if (z_j > 0.0) {
            slope +=
                pi * z_j * lambda_slope * (keep * at_j.r - from_j * (1.0 + at_j.q + at_lambda.q));
        }
        if (lambda < 0.1) {
            // Every theta is small: the 1 / theta parts of the 1 / x, of the
            // order of n / Lambda, are taken together over the others' sum,
            // and what is left of each 1 / x is of the order of 1.
            const double whole =
                keep * (largest_other * others.beyond - (data_.n() - z_j - largest_other) * t) /
                (t * others.sum);
            double value = whole + keep * largest_other * beyond_reciprocal(t) -
                           data_.n() * beyond_reciprocal(lambda);
            if (z_j > 0.0) {
                value += pi * z_j * beyond_reciprocal(pi * lambda);
            }
            return {value, slope};
        }
        double value = keep * largest_other * from_t - left_over * (1.0 + at_lambda.q);
        if (z_j > 0.0) {
            value += pi * z_j * from_j;
        }
        return {value, slope};
    }

    // 1 / (1 - exp(-u)) - 1 / u, by its series for small u.
    static double beyond_reciprocal(const double u)
    {
        if (u < 0.1) {
            const double u2 = u * u;
            return 0.5 + u / 12.0 * (1.0 - u2 / 60.0 * (1.0 - u2 / 42.0 * (1.0 - u2 / 40.0)));
        }
        return 1.0 / -std::expm1(-u) - 1.0 / u;
    }

    // n - (1 - pi) largest - pi z_j, the hosts that the path's rates leave
    // over, from the whole differences of the counts so that no term of the
    // order of n cancels (1 - pi is exact for pi of 1/2 and more).
    [[nodiscard]] double hosts_left_over(const double z_j, const double pi,
                                         const double largest_other) const
    {
        const double n = data_.n();
        return pi >= 0.5 ? (n - z_j) + (1.0 - pi) * (z_j - largest_other)
                         : (n - largest_other) + pi * (largest_other - z_j);
    }

    // z_j / (1 - exp(-theta_j)) - beta(Lambda) in the same way, for 2^32
    // hosts and more; others_sum = Lambda - theta_j.
    [[nodiscard]] double rate_of_many(const double z_j, const double theta_j, const double lambda,
                                      const double others_sum) const
    {
        const double n = data_.n();
        const host_rate at_j(theta_j);
        if (!data_.partial()) {
            return (z_j > 0.0 ? z_j * at_j.q : 0.0) - (n - z_j);
        }
        const host_rate at_lambda(lambda);
        return (z_j > 0.0 ? z_j * host_rate::difference(at_j, at_lambda, others_sum) : 0.0) -
               (n - z_j) * (1.0 + at_lambda.q);
    }

    // z / (1 - exp(-theta)): the derivative of z ln(1 - exp(-theta)) + z theta.
    static double carried_rate(const double z, const double theta)
    {
        return z == 0.0 ? 0.0 : z / -std::expm1(-theta);
    }

    // The limit of the profile of p_j = pi, of an allele of group g, for
    // Lambda -> 0 when the counts add up to N: a multinomial log-likelihood.
    [[nodiscard]] profile_point frequency_limit_at_zero(const std::size_t g, const double pi) const
    {
        const double z_j = data_.group(g).z;
        const double others = data_.sum() - z_j;
        const wide held = z_j > 0.0 ? z_j * std::log(wide{pi}) : 0.0;
        const wide rest = data_.multinomial(
            [&]<class Real>(const Real z) { return (1 - Real{pi}) * z / others; }, g);
        return {held + rest, z_j / pi - others / (1.0 - pi)};
    }

    marker_data data_;
    std::vector<double> theta_;
    // A partial sample whose counts add up to N: a profile's best Lambda may be 0.
    bool touches_zero_;
    double smallest_t_ = smallest_t(data_.n());
    double optimum_c_ = 0.0;
};

// The largest log-likelihood the data reach (its supremum where Lambda is 0
// or infinite), given their estimates, measured from the current origin.
wide best_log_likelihood_from_origin(fitter& fitting, const fit_result& estimates)
{
    switch (estimates.status) {
    case fit_status::ok: {
        std::vector<double> theta(fitting.data().size());
        fitting.fill_optimum(*estimates.lambda.value, theta);
        return fitting.data().log_likelihood(theta);
    }
    case fit_status::lambda_zero:
        return fitting.data().partial() ? fitting.limit_at_zero() : 0.0;
    case fit_status::lambda_infinite:
        return fitting.limit_at_infinity();
    case fit_status::unidentifiable:
        return 0.0;  // the log-likelihood is 0 for every Lambda
    }
    return 0.0;
}

// The same, and where log-likelihoods are worked out in forty digits, the
// origin they are measured from moved to it, so that they stay small.
wide best_log_likelihood(fitter& fitting, const fit_result& estimates)
{
    fitting.set_extended(true);  // the interval ends' last bits are measured from it
    wide best = best_log_likelihood_from_origin(fitting, estimates);
    if (fitting.data().precise_terms()) {
        fitting.set_origin(best);
        best = best_log_likelihood_from_origin(fitting, estimates);
    }
    fitting.set_extended(false);
    return best;
}

}  // namespace

double profile_drop_lambda(const sample_model model, const std::int64_t n,
                           std::span<const std::int64_t> counts, const double lambda)
{
    if (!(lambda > 0.0 && std::isfinite(lambda))) {
        throw std::invalid_argument("the profile of Lambda is taken at a positive, finite Lambda");
    }
    const fit_result estimates = fit_estimates(model, n, counts);  // checks the data
    fitter fitting(model, n, counts);
    const wide best = best_log_likelihood(fitting, estimates);
    if (fitting.data().largest() == 0.0) {
        return static_cast<double>(best + fitting.data().n() * lambda);  // l = -M Lambda
    }
    fitting.set_extended(true);  // a drop to the last bits its double can hold
    return static_cast<double>(best - fitting.lambda_path(fitting.t_for_lambda(lambda)).second);
}

double profile_drop_frequency(const sample_model model, const std::int64_t n,
                              std::span<const std::int64_t> counts, const std::size_t j,
                              const double pi)
{
    const fit_result estimates = fit_estimates(model, n, counts);  // checks the data
    if (j >= counts.size() || !(pi > 0.0 && pi < 1.0) || !estimates.frequencies[j].value ||
        counts.size() < 2 || estimates.status == fit_status::unidentifiable) {
        throw std::invalid_argument(
            "a frequency's profile is taken at 0 < pi < 1, for one of two alleles or more whose "
            "frequencies the data can estimate");
    }
    fitter fitting(model, n, counts);
    const wide best = best_log_likelihood(fitting, estimates);
    fitting.start_at(estimates.lambda.value.value_or(0.0));
    const std::size_t g = fitting.data().group_of(j);
    double guess = fitting.start_for(g);
    fitting.set_extended(true);
    return static_cast<double>(best - fitting.frequency_profile(g, pi, guess).log_likelihood);
}

fit_result fit(const sample_model model, const std::int64_t n, std::span<const std::int64_t> counts,
               const double level)
{
    if (!(level > 0.0 && level < 1.0)) {
        throw std::invalid_argument("the confidence level must lie between 0 and 1");
    }
    fit_result result = fit_estimates(model, n, counts);
    fitter fitting(model, n, counts);
    const wide best = best_log_likelihood(fitting, result);
    const wide full_two_sided = wide_cutoff(level, false);
    const auto two_sided = static_cast<double>(full_two_sided);
    const auto one_sided = static_cast<double>(wide_cutoff(level, true));
    // The Lambda profile is followed through t, the largest count's theta,
    // its log-likelihood in extended precision for the ends' last bits.
    fitting.set_extended(true);
    auto lambda_drop = [&](const double t) {
        return static_cast<double>(best - fitting.lambda_path(t).second);
    };
    auto lambda_at = [&](const double t) {
        return t == 0.0 || std::isinf(t) ? t : fitting.lambda_at(t);
    };
    auto set_lambda_interval = [&](const double lower, const double upper) {
        result.lambda.lower = lower;
        result.lambda.upper = upper;
        result.psi.lower = psi_of(lower);
        result.psi.upper = psi_of(upper);
    };

    switch (result.status) {
    case fit_status::unidentifiable:
        set_lambda_interval(0.0, infinity);
        return result;
    case fit_status::lambda_infinite: {
        auto excess = [&](const double t) { return lambda_drop(t) - one_sided; };
        const auto bracket = bracket_sign_change(excess, 1.0, 2.0);
        set_lambda_interval(bracket ? lambda_at(root_in(excess, *bracket)) : 0.0, infinity);
        return result;
    }
    case fit_status::lambda_zero:
        if (model == sample_model::complete) {
            set_lambda_interval(0.0, one_sided / fitting.data().n());  // l = -M Lambda
            return result;
        }
        set_lambda_interval(
            0.0, lambda_at(end_beyond(lambda_drop, smallest_t(fitting.data().n()), one_sided)));
        break;
    case fit_status::ok: {
        const double t_hat = fitting.t_for_lambda(*result.lambda.value);
        set_lambda_interval(lambda_at(end_toward(lambda_drop, t_hat, 0.0, two_sided)),
                            lambda_at(end_beyond(lambda_drop, t_hat, two_sided)));
        break;
    }
    }

    fitting.set_extended(false);
    if (counts.size() == 1) {
        result.frequencies[0].lower = 1.0;  // a single allele's frequency is 1
        result.frequencies[0].upper = 1.0;
        return result;
    }
    // Alleles with equal counts have equal frequencies and intervals: each
    // group's are worked out at its first allele and copied to the others.
    fitting.start_at(*result.lambda.value);
    std::vector<const estimate*> done(fitting.data().size(), nullptr);
    for (std::size_t j = 0; j < counts.size(); ++j) {
        estimate& p = result.frequencies[j];
        const std::size_t g = fitting.data().group_of(j);
        if (done[g] != nullptr) {
            p = *done[g];
            continue;
        }
        p.lower =
            counts[j] == 0 ? 0.0 : fitting.frequency_end(g, *p.value, 0.0, best, full_two_sided);
        p.upper =
            *p.value == 1.0 ? 1.0 : fitting.frequency_end(g, *p.value, 1.0, best, full_two_sided);
        done[g] = &p;
    }
    return result;
}

}  // namespace allele_mle
