// The fit's numeric helpers: its constants and working precision, logarithms
// that keep their last bits, and the root searches on which the optimum and
// the interval ends rest. Internal to the fit; the public header is fit.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <utility>

#include <boost/math/tools/roots.hpp>
#include <boost/math/tools/toms748_solve.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

namespace allele_mle::fit_detail {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr std::uintmax_t max_iterations = 200;

// The smallest theta of the largest count that the fit looks at for n
// hosts; below it the log-likelihood is taken at its limit for Lambda -> 0.
// A theta matters down to a small fraction of 1/n: an allele seen once has
// its frequency's lower end near theta = 0.025 / n at the usual levels.
inline double smallest_t(const double n)
{
    return std::min(1e-9, 1e-6 / n);
}
// Beyond this theta, 1 - exp(-theta) is 1 and nothing changes.
constexpr double largest_t = 1e4;
// A stationary point is sought to this many bits: the log-likelihood is flat
// there, so its error is of the order of the square of the point's, and
// Newton's last step doubles the bits.
constexpr int inner_digits = 30;
// The same for the profile points of the search in double for an interval
// end, whose drop is stationary in the inner parameter: an error e in it
// costs the drop some e^2, and after the last step e is of the order of the
// square of 2^-18.
constexpr int search_inner_digits = 18;
// An interval end is sought by Newton's method until a step is below this
// many bits; the step after it is exact to the last bits.
constexpr int outer_digits = 28;
// The optimum Lambda is sought until a Newton step is below this many bits;
// the step after it is exact to the last bits.
constexpr int newton_digits = 40;

// Stops a root finder once the bracket is a few units in the last place wide.
inline const boost::math::tools::eps_tolerance<double> full_precision(
    std::numeric_limits<double>::digits - 2);

// Extended precision, where double's rounding would show: in log-likelihoods
// of ten thousand hosts or more, whose terms run to millions while an
// interval end is found where the difference of two of them reaches a
// cut-off near 2, and in the last Newton step for a badly conditioned Lambda.
using wide = long double;

// Forty digits, for log-likelihoods of more hosts than extended precision
// serves: their terms run to 10^17 and more, while an interval end needs the
// difference of two of them to far below 1e-6.
template <unsigned Digits>
using digits_float = boost::multiprecision::number<boost::multiprecision::cpp_bin_float<Digits>,
                                                   boost::multiprecision::et_off>;
using precise = digits_float<40>;

// Eighty digits, for the tests that forty digits leave unsure: at a Lambda
// near 1e-30 (a partial sample whose counts add up to N, at a level within
// 1e-10 of 1/2) a drop at the cut-off is a difference of terms of N ln Lambda
// that needs some sixty digits.
using finest = digits_float<80>;

// Splits x into two halves of its bits, whose products are exact (Veltkamp).
template <class Real>
[[gnu::always_inline]] inline std::pair<Real, Real> split_halves(const Real x)
{
    constexpr int half = (std::numeric_limits<Real>::digits + 1) / 2;
    const Real scaled = (static_cast<Real>(std::uint64_t{1} << half) + 1) * x;
    const Real high = scaled - (scaled - x);
    return {high, x - high};
}

// a + b as the rounded sum and what the rounding left out, exactly (Knuth).
template <class Real>
[[gnu::always_inline]] inline std::pair<Real, Real> two_sum(const Real a, const Real b)
{
    const Real s = a + b;
    const Real back = s - b;
    return {s, (a - back) + (b - (s - back))};
}

// a b as the rounded product and what the rounding left out, exactly
// (Dekker), for products far from overflow and underflow.
template <class Real>
[[gnu::always_inline]] inline std::pair<Real, Real> two_product(const Real a, const Real b)
{
    const Real product = a * b;
    const auto [a_hi, a_lo] = split_halves(a);
    const auto [b_hi, b_lo] = split_halves(b);
    return {product, ((a_hi * b_hi - product) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

// A sum that keeps the bits each addition rounds away (in lo, by Knuth's
// two-sum and Dekker's exact product), so that the rounded total is the
// exact sum's to the last bit, whatever the order of the terms: no number of
// the fit depends on the order of the alleles. Infinite terms give an
// infinite total.
template <class Real>
class exact_sum {
public:
    void add(const Real x)
    {
        // Once hi is infinite or NaN, lo may be NaN: value() returns hi.
        const Real s = hi_ + x;
        const Real back = s - x;
        lo_ += (hi_ - back) + (x - (s - back));
        hi_ = s;
    }

    // Adds m x, m a whole number of alleles.
    void add(const double m, const Real x)
    {
        if (m == 1.0) {
            add(x);
            return;
        }
        using std::isfinite;
        const Real product = m * x;
        if (!isfinite(product)) {
            add(product);
            return;
        }
        const auto [m_hi, m_lo] = split_halves(Real{m});
        const auto [x_hi, x_lo] = split_halves(x);
        add(product);
        lo_ += ((m_hi * x_hi - product) + m_hi * x_lo + m_lo * x_hi) + m_lo * x_lo;
    }

    [[nodiscard]] Real value() const
    {
        using std::isfinite;
        return isfinite(hi_) ? hi_ + lo_ : hi_;
    }

    // The exact sum less value(), to the rounding of lo (finite sums).
    [[nodiscard]] Real residual() const
    {
        const Real total = hi_ + lo_;
        return (hi_ - total) + lo_;
    }

private:
    Real hi_ = 0;
    Real lo_ = 0;
};

// In forty digits and more, what each addition rounds away is kept by
// Knuth's two-sum alone, the bounds counting the product of a number of
// alleles and a term as one rounding of the term: the total is good to half a
// unit however many terms there are, as the bounds take it.
template <unsigned Digits>
class exact_sum<digits_float<Digits>> {
    using digits = digits_float<Digits>;

public:
    void add(const digits& x)
    {
        const auto [s, e] = two_sum(hi_, x);
        hi_ = s;
        lo_ += e;
    }
    void add(const double m, const digits& x)
    {
        add(m * x);
    }
    [[nodiscard]] digits value() const
    {
        using boost::multiprecision::isfinite;
        return isfinite(hi_) ? digits{hi_ + lo_} : hi_;
    }

private:
    digits hi_ = 0;
    digits lo_ = 0;
};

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

// d theta / d t on a profile path, where theta = -ln(1 - r x) and
// x = 1 - exp(-t): r exp(-t) / (1 - r x), with 1 - r x taken as
// lacking + r rest (lacking = 1 - r and rest = exp(-t) to their last bits).
template <class Real>
Real path_theta_slope(const Real& r, const Real& lacking, const Real& rest)
{
    return r * rest / (lacking + r * rest);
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

template <unsigned Digits>
digits_float<Digits> log_carried(const digits_float<Digits>& theta)
{
    return theta < std::numbers::ln2 ? log(-expm1(-theta)) : log1p(-exp(-theta));
}

// theta = -ln(1 - (z / n) x), the optimum's form, with rest = 1 - x.
template <class Real>
Real share_theta(const Real z, const Real n, const Real x, const Real rest)
{
    return minus_log_lacking<Real>(z / n, (n - z) / n, x, rest);
}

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

}  // namespace allele_mle::fit_detail
