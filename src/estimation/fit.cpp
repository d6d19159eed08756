#include "fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/tools/roots.hpp>
#include <boost/math/tools/toms748_solve.hpp>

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

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr std::uintmax_t max_iterations = 200;

// The smallest theta of the largest count that the fit looks at; below it
// the log-likelihood is taken at its limit for Lambda -> 0.
constexpr double smallest_t = 1e-9;
// Beyond this theta, 1 - exp(-theta) is 1 and nothing changes.
constexpr double largest_t = 1e4;
// A stationary point is sought to this many bits: the log-likelihood is flat
// there, so its error is of the order of the square of the point's, and
// Newton's last step doubles the bits.
constexpr int inner_digits = 30;
// An interval end is sought by Newton's method until a step is below this
// many bits; the step after it is exact to the last bits.
constexpr int outer_digits = 28;
// The optimum Lambda is sought until a Newton step is below this many bits;
// the step after it is exact to the last bits.
constexpr int newton_digits = 40;

// Stops a root finder once the bracket is a few units in the last place wide.
const boost::math::tools::eps_tolerance<double> full_precision(std::numeric_limits<double>::digits -
                                                               2);

// Extended precision, where double's rounding would show: in log-likelihoods
// of ten thousand hosts or more, whose terms run to millions while an
// interval end is found where the difference of two of them reaches a
// cut-off near 2, and in the last Newton step for a badly conditioned Lambda.
using wide = long double;

// ln(1 + y). In extended precision through the cheaper ln itself, whose
// argument 1 + y then keeps the bits of y that matter; for small y in double,
// whose error is then far below the last place of what it is added to.
inline double log1p_of(const double y)
{
    return std::log1p(y);
}

inline wide log1p_of(const wide y)
{
    return std::fabs(y) < 0.01L ? wide{std::log1p(static_cast<double>(y))} : std::log(1.0L + y);
}

// -ln(1 - r x) for r and x in [0, 1], given lacking = 1 - r and rest = 1 - x
// to their last bits: where r x is near 1, 1 - r x = lacking + r rest keeps
// the digits that the difference would lose.
template <class Real>
Real minus_log_lacking(const Real r, const Real lacking, const Real x, const Real rest)
{
    const Real rx = r * x;
    return rx <= 0.5 ? -log1p_of(-rx) : -std::log(lacking + r * rest);
}

// ln(1 - exp(-theta)), the log-probability that a host carries an allele of
// rate theta: through expm1 for small theta, through log1p for large theta,
// where 1 - exp(-theta) would round to near 1 and lose the digits of its log.
template <class Real>
Real log_carried(const Real theta)
{
    return theta < std::numbers::ln2_v<Real> ? std::log(-std::expm1(-theta))
                                             : log1p_of(-std::exp(-theta));
}

// theta = -ln(1 - (z / n) x), the optimum's form, with rest = 1 - x.
template <class Real>
Real share_theta(const Real z, const Real n, const Real x, const Real rest)
{
    return minus_log_lacking<Real>(z / n, (n - z) / n, x, rest);
}

// The optimum's form, theta_j = -ln(1 - (z_j / n) x): x = 1 for a complete
// sample, x = 1 - exp(-Lambda) for a partial one, and rest = 1 - x.
struct optimum_form {
    optimum_form(const bool partial, const double lambda)
        : x(partial ? -std::expm1(-lambda) : 1.0), rest(partial ? std::exp(-lambda) : 0.0)
    {
    }

    [[nodiscard]] double theta(const double z, const double n) const
    {
        return share_theta(z, n, x, rest);
    }

    double x;
    double rest;
};

// The complete-sample Lambda: -sum ln(1 - z_j / M).
double complete_sample_lambda(const double M, std::span<const std::int64_t> counts)
{
    wide lambda = 0.0;
    for (const std::int64_t z : counts) {
        lambda += share_theta<wide>(static_cast<wide>(z), M, 1.0, 0.0);
    }
    return static_cast<double>(lambda);
}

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

// A point of a profile: the log-likelihood and its derivative by the
// profiled parameter.
struct profile_point {
    wide log_likelihood = 0.0;
    double slope = 0.0;
};

// A point of a profile path: the sum of the theta on it and its derivative
// by the path parameter.
struct path_point {
    double sum = 0.0;
    double slope = 0.0;
};

// One data set, its counts as doubles (exact up to MAX_HOSTS).
class marker_data {
public:
    marker_data(const sample_model model, const std::int64_t n,
                std::span<const std::int64_t> counts)
        : partial_(model == sample_model::partial), n_(static_cast<double>(n)), z_(counts.size())
    {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            z_[i] = static_cast<double>(counts[i]);
            sum_ += z_[i];
        }
    }

    [[nodiscard]] bool partial() const
    {
        return partial_;
    }
    [[nodiscard]] double n() const
    {
        return n_;
    }
    [[nodiscard]] double sum() const
    {
        return sum_;
    }
    [[nodiscard]] std::size_t size() const
    {
        return z_.size();
    }
    [[nodiscard]] double count(const std::size_t i) const
    {
        return z_[i];
    }

    // The largest count but the one at skip (none: of all).
    [[nodiscard]] double largest(const std::size_t skip = none) const
    {
        double largest = 0.0;
        for (std::size_t i = 0; i < z_.size(); ++i) {
            if (i != skip) {
                largest = std::max(largest, z_[i]);
            }
        }
        return largest;
    }

    // The derivative of the model's host term by Lambda, taken with the sign
    // that makes 1/c - beta the slope of the log-likelihood on the path.
    [[nodiscard]] double beta(const double lambda) const
    {
        return partial_ ? n_ / -std::expm1(-lambda) : n_;
    }

    // The derivative of beta by Lambda.
    [[nodiscard]] double beta_slope(const double lambda) const
    {
        if (!partial_) {
            return 0.0;
        }
        const double infected = -std::expm1(-lambda);
        return -n_ * std::exp(-lambda) / (infected * infected);
    }

    // The log-likelihood at theta. Its terms grow with n, and from ten
    // thousand hosts on they are summed in extended precision, so that the
    // difference of two log-likelihoods stays exact to far below 1e-9.
    [[nodiscard]] wide log_likelihood(std::span<const double> theta) const
    {
        return n_ < 1e4 ? log_likelihood_in<double>(theta) : log_likelihood_in<wide>(theta);
    }

    template <class Real>
    [[nodiscard]] Real log_likelihood_in(std::span<const double> theta) const
    {
        Real sum = 0.0;
        Real lambda = 0.0;
        for (std::size_t i = 0; i < z_.size(); ++i) {
            sum += term<Real>(z_[i], theta[i]);
            lambda += theta[i];
        }
        if (partial_) {
            sum -= n_ * log_carried<Real>(lambda);
        }
        return sum;
    }

    // The others' theta on the path of the counts but skip's, at t, in theta
    // (theta[skip] is left as it is); returns their sum and the sum's
    // derivative by t.
    path_point fill_path(const double t, const double largest, const std::size_t skip,
                         std::span<double> theta) const
    {
        const double x = -std::expm1(-t);
        const double rest = std::exp(-t);  // 1 - x, without the rounding
        path_point point;
        for (std::size_t i = 0; i < z_.size(); ++i) {
            if (i == skip) {
                continue;
            }
            if (z_[i] == largest) {
                theta[i] = t;
                point.slope += 1.0;
            } else {
                const double r = z_[i] / largest;
                const double lacking = (largest - z_[i]) / largest;
                theta[i] = minus_log_lacking(r, lacking, x, rest);
                point.slope += r * rest / (lacking + r * rest);
            }
            point.sum += theta[i];
        }
        return point;
    }

private:
    template <class Real>
    [[nodiscard]] Real term(const double z, const double theta) const
    {
        if (z == 0.0) {
            return -Real{n_} * theta;
        }
        const Real carried = z * log_carried<Real>(theta);
        return z == n_ ? carried
                       : carried - Real{n_ - z} * theta;  // theta may be infinite at z = n
    }

    bool partial_;
    double n_;
    std::vector<double> z_;
    double sum_ = 0.0;
};

// Finds a bracket [a, b] around the zero of f on (0, infinity), where f is
// positive left of the zero and negative right of it, starting from guess
// and widening by a factor each step. Empty if f keeps one sign.
template <class F>
std::optional<std::pair<double, double>> bracket_sign_change(F f, const double guess,
                                                             const double factor)
{
    double a = guess;
    double b = guess;
    const double f_guess = f(guess);
    if (f_guess == 0.0) {
        return std::pair{guess, guess};
    }
    for (int step = 0; step < 2200; ++step) {
        if (f_guess > 0.0) {
            a = b;
            b *= factor;
            if (!std::isfinite(b)) {
                return std::nullopt;
            }
            if (f(b) <= 0.0) {
                return std::pair{a, b};
            }
        } else {
            b = a;
            a /= factor;
            if (a == 0.0) {
                return std::nullopt;
            }
            if (f(a) >= 0.0) {
                return std::pair{a, b};
            }
        }
    }
    return std::nullopt;
}

// The root of f in a bracket to full precision.
template <class F>
double root_in(F f, const std::pair<double, double> bracket)
{
    auto [a, b] = bracket;
    if (a == b) {
        return a;
    }
    const double fa = f(a);
    const double fb = f(b);
    if (fa == 0.0) {
        return a;
    }
    if (fb == 0.0) {
        return b;
    }
    if ((fa > 0.0) == (fb > 0.0)) {
        // Only rounding keeps the ends from bracketing the root, which is
        // then within rounding of the nearer one.
        return std::fabs(fa) < std::fabs(fb) ? a : b;
    }
    std::uintmax_t iterations = max_iterations;
    const auto [lo, hi] =
        boost::math::tools::toms748_solve(f, a, b, fa, fb, full_precision, iterations);
    return lo + (hi - lo) / 2.0;
}

// An interval end between an estimate and a finite bound of its parameter:
// the point at which drop, about 0 at the estimate and rising towards the
// bound, reaches cutoff; the bound itself if the drop never does. The bound
// is approached by halving the distance to it.
template <class Drop>
double end_toward(Drop drop, const double estimate, const double bound, const double cutoff)
{
    auto excess = [&](const double u) { return drop(u) - cutoff; };
    double inner = estimate;
    for (int k = 1; k <= 1100; ++k) {
        const double outer = bound - (bound - estimate) * std::ldexp(1.0, -k);
        if (outer == inner || outer == bound) {
            break;
        }
        if (excess(outer) >= 0.0) {
            const auto [a, b] = std::minmax(inner, outer);
            return root_in(excess, std::pair{a, b});
        }
        inner = outer;
    }
    return bound;
}

// As end_toward, for a parameter without upper bound: infinity if the drop
// never reaches cutoff. The estimate must be positive.
template <class Drop>
double end_beyond(Drop drop, const double estimate, const double cutoff)
{
    auto excess = [&](const double u) { return drop(u) - cutoff; };
    double inner = estimate;
    for (int k = 1; k <= 1100; ++k) {
        const double outer = estimate * std::ldexp(1.0, k);
        if (std::isinf(outer)) {
            break;
        }
        if (excess(outer) >= 0.0) {
            return root_in(excess, std::pair{inner, outer});
        }
        inner = outer;
    }
    return infinity;
}

// The fit of one data set, with the scratch space its profiles need.
class fitter {
public:
    fitter(const sample_model model, const std::int64_t n, std::span<const std::int64_t> counts)
        : data_(model, n, counts),
          theta_(counts.size()),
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

    // The optimum theta for Lambda: -ln(1 - z_j / M), or
    // -ln(1 - (z_j / N)(1 - exp(-Lambda))).
    void fill_optimum(const double lambda, std::span<double> theta) const
    {
        const optimum_form optimum(data_.partial(), lambda);
        for (std::size_t i = 0; i < data_.size(); ++i) {
            theta[i] = optimum.theta(data_.count(i), data_.n());
        }
    }

    // The largest log-likelihood for Lambda -> 0 with p fixed at the counts'
    // shares; finite only for a partial sample whose counts add up to N.
    [[nodiscard]] wide limit_at_zero() const
    {
        wide sum = 0.0;
        for (std::size_t i = 0; i < data_.size(); ++i) {
            const double z = data_.count(i);
            if (z > 0.0) {
                sum += z * std::log(wide{z} / data_.sum());
            }
        }
        return sum;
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
        for (std::size_t i = 0; i < data_.size(); ++i) {
            seen += data_.count(i) > 0.0 ? 1.0 : 0.0;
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

    // The profile of p_j at pi: its log-likelihood and the derivative by pi.
    // guess, the path parameter at which the last search for this allele
    // ended, starts the search and is updated.
    profile_point frequency_profile(const std::size_t j, const double pi, double& guess)
    {
        const double largest_other = data_.largest(j);
        if (largest_other == 0.0) {
            return frequency_profile_alone(j, pi, guess);
        }
        const double z_j = data_.count(j);
        const double keep = 1.0 - pi;
        // The slope of the log-likelihood by Lambda at the others' path
        // parameter t, and its derivative by t.
        auto stationarity = [&](const double t) {
            const path_point others = data_.fill_path(t, largest_other, j, theta_);
            const double lambda = others.sum / keep;
            const double lambda_slope = others.slope / keep;
            const double x = -std::expm1(-t);
            double value = keep * largest_other / x - data_.beta(lambda);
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
        if (touches_zero_ && stationarity(smallest_t).first <= 0.0) {
            // The best Lambda for this pi is 0: the limit there.
            guess = smallest_t;
            return frequency_limit_at_zero(j, pi);
        }
        guess = stationary_point(stationarity, guess);
        const double lambda = data_.fill_path(guess, largest_other, j, theta_).sum / keep;
        theta_[j] = pi * lambda;
        return {data_.log_likelihood(theta_),
                (carried_rate(z_j, pi * lambda) - data_.beta(lambda)) * lambda / keep};
    }

    // The end of p_j's interval between its estimate p and bound (0 or 1):
    // where the profile has dropped by cutoff below best. Newton's method
    // on the signed root of twice the drop, which is close to linear in pi,
    // from the end of the normal approximation; should it fail, halving
    // towards the bound and a bracketing search.
    double frequency_end(const std::size_t j, const double p, const double bound, const wide best,
                         const double cutoff)
    {
        // The search runs over the distance u = |pi - p| from the estimate, so
        // that its steps are measured against the interval's width: against
        // pi itself they would be too coarse near 1.
        const double direction = bound > p ? 1.0 : -1.0;  // d pi / d u
        double guess = start_for(j);
        auto root_drop = [&](const double u) {
            const profile_point point = frequency_profile(j, p + direction * u, guess);
            const double drop = static_cast<double>(best - point.log_likelihood);
            const double root = std::sqrt(2.0 * std::max(drop, 0.0));
            return std::pair{root - std::sqrt(2.0 * cutoff),
                             root > 0.0 ? -direction * point.slope / root : 0.0};
        };
        const double span = std::fabs(bound - p);
        const double spread =
            std::sqrt(2.0 * cutoff * std::max(p * (1.0 - p), 1.0 / data_.sum()) / data_.sum());
        const double start = std::min(spread, 0.5 * span);
        std::uintmax_t iterations = max_iterations;
        try {
            const double u = boost::math::tools::newton_raphson_iterate(root_drop, start, 0.0, span,
                                                                        outer_digits, iterations);
            if (iterations < max_iterations && u > 0.0 && u < span) {
                return nearest_double(
                    p + direction * u, u, best,
                    [&](const double pi) { return frequency_profile(j, pi, guess).log_likelihood; },
                    cutoff);
            }
        } catch (const boost::math::evaluation_error&) {
            // fall through to the slower search
        }
        guess = start_for(j);
        auto drop = [&](const double pi) {
            return static_cast<double>(best - frequency_profile(j, pi, guess).log_likelihood);
        };
        return end_toward(drop, p, bound, cutoff);
    }

    // Where an interval is so narrow that neighbouring doubles differ in
    // drop by more than its accuracy (a frequency within 1e-7 of 1, say),
    // the one of end and its neighbours whose drop is nearest the cut-off.
    template <class Profile>
    static double nearest_double(const double end, const double width, const wide best,
                                 Profile profile, const double cutoff)
    {
        const double below = std::nextafter(end, 0.0);
        if (end - below < 1e-11 * width) {
            return end;
        }
        auto miss = [&](const double pi) { return std::fabs(best - profile(pi) - cutoff); };
        double nearest = end;
        wide nearest_miss = miss(end);
        for (const double neighbour : {below, std::nextafter(end, 1.0)}) {
            if (const wide neighbour_miss = miss(neighbour); neighbour_miss < nearest_miss) {
                nearest = neighbour;
                nearest_miss = neighbour_miss;
            }
        }
        return nearest;
    }

    // The path parameter of the others at the optimum, where the searches
    // for p_j start.
    [[nodiscard]] double start_for(const std::size_t j) const
    {
        const double largest_other = data_.largest(j);
        if (largest_other == 0.0) {
            return optimum_c_ > 0.0 ? -std::log1p(-data_.count(j) * optimum_c_) : 1.0;
        }
        return std::max(smallest_t, -std::log1p(-largest_other * optimum_c_));
    }

private:
    // The profile of p_j when the others carry no count: only their total
    // theta matters, and the path runs over Lambda itself. Only a complete
    // sample comes here (a partial one is unidentifiable).
    profile_point frequency_profile_alone(const std::size_t j, const double pi, double& guess)
    {
        const double z_j = data_.count(j);
        auto stationarity = [&](const double lambda) {
            const double carried = -std::expm1(-pi * lambda);
            return std::pair{pi * z_j / carried - data_.beta(lambda),
                             -pi * pi * z_j * std::exp(-pi * lambda) / (carried * carried) -
                                 data_.beta_slope(lambda)};
        };
        guess = stationary_point(stationarity, guess);
        std::fill(theta_.begin(), theta_.end(), 0.0);
        theta_[j] = pi * guess;
        theta_[j == 0 ? 1 : 0] = (1.0 - pi) * guess;
        return {data_.log_likelihood(theta_), carried_rate(z_j, pi * guess) * guess};
    }

    // The zero of a decreasing stationarity condition (value and derivative)
    // on (smallest_t, largest_t): Newton's method from guess, or a bracketing
    // search should it fail.
    template <class F>
    static double stationary_point(F stationarity, const double guess)
    {
        const double start = std::clamp(guess, smallest_t, largest_t);
        std::uintmax_t iterations = max_iterations;
        try {
            const double t = boost::math::tools::newton_raphson_iterate(
                stationarity, start, smallest_t, largest_t, inner_digits, iterations);
            if (iterations < max_iterations && t > smallest_t && t < largest_t) {
                return t;
            }
        } catch (const boost::math::evaluation_error&) {
            // fall through to the bracketing search
        }
        auto value = [&](const double t) { return stationarity(t).first; };
        const auto bracket = bracket_sign_change(value, start, 2.0);
        return bracket ? root_in(value, *bracket) : smallest_t;
    }

    // z / (1 - exp(-theta)): the derivative of z ln(1 - exp(-theta)) + z theta.
    static double carried_rate(const double z, const double theta)
    {
        return z == 0.0 ? 0.0 : z / -std::expm1(-theta);
    }

    // The limit of the profile of p_j = pi for Lambda -> 0 when the counts
    // add up to N: a multinomial log-likelihood.
    [[nodiscard]] profile_point frequency_limit_at_zero(const std::size_t j, const double pi) const
    {
        const double others = data_.sum() - data_.count(j);
        wide sum = data_.count(j) > 0.0 ? data_.count(j) * std::log(wide{pi}) : 0.0;
        for (std::size_t i = 0; i < data_.size(); ++i) {
            const double z = data_.count(i);
            if (i != j && z > 0.0) {
                sum += z * std::log((1.0L - pi) * z / others);
            }
        }
        return {sum, data_.count(j) / pi - others / (1.0 - pi)};
    }

    marker_data data_;
    std::vector<double> theta_;
    // A partial sample whose counts add up to N: a profile's best Lambda may be 0.
    bool touches_zero_;
    double optimum_c_ = 0.0;
};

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

}  // namespace

namespace {

// The root of g again, for a small Lambda, where g loses its digits: Lambda
// and every count's term are all near x = 1 - exp(-Lambda), while g is of
// the order of x (1 - S / N). In powers of x, with r_j = z_j / N,
//   g / x = sum over k >= 1 of x^(k-1) c_k / k,   c_k = 1 - sum_j r_j^k,
// where c_1 = (N - S) / N is exact and c_k = c_1 + sum_j r_j (1 - r_j^(k-1))
// adds terms of one sign, so the series keeps every digit. Newton's method
// on it, from the first estimate.
double small_lambda_root(const std::int64_t N, std::span<const std::int64_t> counts,
                         const double lambda)
{
    constexpr std::size_t terms = 24;  // for x <= 0.1, x^24 is far below the last place
    const double n = static_cast<double>(N);
    std::int64_t excess = -N;  // S - N, stopped once far too large to matter
    for (const std::int64_t z : counts) {
        excess += z;
        if (excess > N) {
            return lambda;
        }
    }
    std::array<double, terms> c{};
    c[0] = -static_cast<double>(excess) / n;
    for (const std::int64_t count : counts) {
        const double z = static_cast<double>(count);
        if (count == 0) {
            continue;
        }
        const double log_r = std::log1p(-(n - z) / n);
        for (std::size_t k = 1; k < terms; ++k) {
            c[k] -= (z / n) * std::expm1(static_cast<double>(k) * log_r);  // r (1 - r^k)
        }
    }
    for (std::size_t k = 1; k < terms; ++k) {
        c[k] += c[0];
    }
    auto h = [&](const double x) {
        double value = 0.0;
        double slope = 0.0;
        for (std::size_t k = terms; k-- > 0;) {  // Horner's scheme
            const double kk = static_cast<double>(k);
            value = value * x + c[k] / (kk + 1.0);
            if (k > 0) {
                slope = slope * x + kk * c[k] / (kk + 1.0);
            }
        }
        return std::pair{value, slope};
    };
    std::uintmax_t iterations = max_iterations;
    const double x = boost::math::tools::newton_raphson_iterate(h, -std::expm1(-lambda), 0.0, 0.2,
                                                                newton_digits, iterations);
    return -std::log1p(-x);
}

}  // namespace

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

namespace {

// The largest log-likelihood the data reach (its supremum where Lambda is 0
// or infinite), given their estimates.
wide best_log_likelihood(fitter& fitting, const fit_result& estimates)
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
    double guess = fitting.start_for(j);
    return static_cast<double>(best - fitting.frequency_profile(j, pi, guess).log_likelihood);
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

fit_result fit(const sample_model model, const std::int64_t n, std::span<const std::int64_t> counts,
               const double level)
{
    if (!(level > 0.0 && level < 1.0)) {
        throw std::invalid_argument("the confidence level must lie between 0 and 1");
    }
    fit_result result = fit_estimates(model, n, counts);
    fitter fitting(model, n, counts);
    const wide best = best_log_likelihood(fitting, result);
    const double two_sided = likelihood_cutoff(level, false);
    const double one_sided = likelihood_cutoff(level, true);
    // The Lambda profile is followed through t, the largest count's theta.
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
        set_lambda_interval(0.0, lambda_at(end_beyond(lambda_drop, smallest_t, one_sided)));
        break;
    case fit_status::ok: {
        const double t_hat = fitting.t_for_lambda(*result.lambda.value);
        set_lambda_interval(lambda_at(end_toward(lambda_drop, t_hat, 0.0, two_sided)),
                            lambda_at(end_beyond(lambda_drop, t_hat, two_sided)));
        break;
    }
    }

    if (counts.size() == 1) {
        result.frequencies[0].lower = 1.0;  // a single allele's frequency is 1
        result.frequencies[0].upper = 1.0;
        return result;
    }
    fitting.start_at(*result.lambda.value);
    for (std::size_t j = 0; j < counts.size(); ++j) {
        estimate& p = result.frequencies[j];
        p.lower = counts[j] == 0 ? 0.0 : fitting.frequency_end(j, *p.value, 0.0, best, two_sided);
        p.upper = *p.value == 1.0 ? 1.0 : fitting.frequency_end(j, *p.value, 1.0, best, two_sided);
    }
    return result;
}

}  // namespace allele_mle
