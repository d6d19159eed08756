// How the fit settles the last bit of a result: values worked out in more
// precision than double together with a bound on their error, so that the
// double nearest the exact value is known for sure, or known to be unsure.
// Internal to the fit; the public header is fit.h.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "double_double.h"
#include "fit_numerics.h"

// Quadruple precision where the build found libquadmath (CMake defines
// ALLELE_MLE_HAS_QUADMATH) and the compiler its header.
#if defined(ALLELE_MLE_HAS_QUADMATH) && __has_include(<quadmath.h>)
#define ALLELE_MLE_QUAD 1
#include <quadmath.h>
#else
#define ALLELE_MLE_QUAD 0
#endif

namespace allele_mle::fit_detail {

// The working precisions of the last bit: extended precision first, then
// double-double, quadruple precision where the build has it, and forty and
// then eighty digits where those leave the sign of a test unsure.
template <class Real>
Real epsilon_of()
{
    return std::numeric_limits<Real>::epsilon();
}

#if ALLELE_MLE_QUAD
// Quadruple precision (113 bits, in GCC's software arithmetic and
// libquadmath's functions, each good to about one unit in its last place):
// between double-double and forty digits, at a fraction of the latter's
// cost, for the tests that double-double leaves unsure: log-likelihoods
// whose terms run to 2^32 and more, which need its wider precision, and
// numbers beyond double's exponent range. Where the build has no
// libquadmath, those go to forty digits directly.
class quad {
public:
    quad() = default;
    template <class T>
    requires std::is_arithmetic_v<T> quad(
        const T x)  // NOLINT(google-explicit-constructor): a number like any other
        : x_(static_cast<__float128>(x))
    {
    }
    explicit quad(const precise& x)
    {
        // Two extended-precision parts hold all of quad's bits.
        const auto high = static_cast<long double>(x);
        const auto low = static_cast<long double>(x - precise{high});
        x_ = static_cast<__float128>(high) + static_cast<__float128>(low);
    }
    explicit operator double() const
    {
        return static_cast<double>(x_);
    }
    explicit operator long double() const
    {
        return static_cast<long double>(x_);
    }

    friend quad operator+(const quad a, const quad b)
    {
        return of(a.x_ + b.x_);
    }
    friend quad operator-(const quad a, const quad b)
    {
        return of(a.x_ - b.x_);
    }
    friend quad operator*(const quad a, const quad b)
    {
        return of(a.x_ * b.x_);
    }
    friend quad operator/(const quad a, const quad b)
    {
        return of(a.x_ / b.x_);
    }
    friend quad operator-(const quad a)
    {
        return of(-a.x_);
    }
    quad& operator+=(const quad b)
    {
        x_ += b.x_;
        return *this;
    }
    quad& operator-=(const quad b)
    {
        x_ -= b.x_;
        return *this;
    }
    quad& operator*=(const quad b)
    {
        x_ *= b.x_;
        return *this;
    }
    quad& operator/=(const quad b)
    {
        x_ /= b.x_;
        return *this;
    }
    friend bool operator<(const quad a, const quad b)
    {
        return a.x_ < b.x_;
    }
    friend bool operator>(const quad a, const quad b)
    {
        return a.x_ > b.x_;
    }
    friend bool operator<=(const quad a, const quad b)
    {
        return a.x_ <= b.x_;
    }
    friend bool operator>=(const quad a, const quad b)
    {
        return a.x_ >= b.x_;
    }
    friend bool operator==(const quad a, const quad b)
    {
        return a.x_ == b.x_;
    }

    friend quad exp(const quad a)
    {
        return of(expq(a.x_));
    }
    friend quad expm1(const quad a)
    {
        return of(expm1q(a.x_));
    }
    friend quad log(const quad a)
    {
        return of(logq(a.x_));
    }
    friend quad log1p(const quad a)
    {
        return of(log1pq(a.x_));
    }
    friend quad abs(const quad a)
    {
        return of(fabsq(a.x_));
    }
    friend bool isfinite(const quad a)
    {
        return finiteq(a.x_) != 0;
    }

private:
    static quad of(const __float128 x)
    {
        quad q;
        q.x_ = x;
        return q;
    }

    __float128 x_ = 0;
};

#endif

// How many units of its precision's last place the fit allows each term of
// a sum for the rounding of the arithmetic and the library functions that
// make it: a generous bound (the functions are good to one or two).
constexpr double term_units = 16.0;
// The same for each part of a sum taken without loss (by exact_sum), whose
// own rounding then adds nothing that shows.
constexpr double sum_units = 8.0;

// ln(1 - exp(-theta)) to the last bits of Real, theta > 0 (0 at infinity).
template <class Real>
Real ln_carried(const Real& theta)
{
    using std::exp;
    using std::expm1;
    using std::log;
    using std::log1p;
    if (theta > Real{0.6931471805599453}) {
        return log1p(-exp(-theta));
    }
    return log(-expm1(-theta));
}

// A value and a bound on how far the exact value lies from it.
template <class Real>
struct bounded {
    Real value;
    Real error;
};

// The double nearest the exact value, if the bound leaves no doubt. A value
// or bound that is not finite (a number beyond double-double's range, say)
// leaves it.
template <class Real>
std::optional<double> nearest_double_of(const bounded<Real>& x)
{
    using std::isfinite;
    if (!isfinite(x.value) || !isfinite(x.error)) {
        return std::nullopt;
    }
    const auto low = static_cast<double>(x.value - x.error);
    const auto high = static_cast<double>(x.value + x.error);
    if (low == high) {
        return low;
    }
    return std::nullopt;
}

// The double halfway between two in the order of the doubles, 0 <= a <= b:
// where a search for a last bit halves what is left of it.
inline double halfway(const double a, const double b)
{
    const auto low_bits = std::bit_cast<std::uint64_t>(a);
    const auto high_bits = std::bit_cast<std::uint64_t>(b);
    return std::bit_cast<double>(low_bits + (high_bits - low_bits) / 2);
}

// The point halfway between a double and its neighbour towards direction,
// exactly (both precisions hold the 54 bits it needs).
template <class Real>
Real midpoint_toward(const double x, const double direction)
{
    return (Real{x} + Real{std::nextafter(x, direction * infinity)}) / 2;
}

// likelihood_cutoff in the precision Real, to its last bits.
template <class Real>
Real exact_cutoff(double level, bool one_sided);
template <>
finest exact_cutoff<finest>(double level, bool one_sided);
template <>
precise exact_cutoff<precise>(double level, bool one_sided);
template <>
wide exact_cutoff<wide>(double level, bool one_sided);
template <>
double_double exact_cutoff<double_double>(double level, bool one_sided);
#if ALLELE_MLE_QUAD
template <>
quad exact_cutoff<quad>(double level, bool one_sided);
#endif

}  // namespace allele_mle::fit_detail

#if ALLELE_MLE_QUAD
// What the fit reads of quad's limits.
template <>
struct std::numeric_limits<allele_mle::fit_detail::quad> {
    static constexpr bool is_specialized = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_signed = true;
    static constexpr int radix = 2;
    static constexpr int digits = FLT128_MANT_DIG;
    static constexpr int max_exponent = FLT128_MAX_EXP;
    static constexpr int min_exponent = FLT128_MIN_EXP;
    static allele_mle::fit_detail::quad epsilon()
    {
        return allele_mle::fit_detail::quad{std::ldexp(1.0, 1 - FLT128_MANT_DIG)};
    }
    static allele_mle::fit_detail::quad infinity()
    {
        return allele_mle::fit_detail::quad{std::numeric_limits<double>::infinity()};
    }
};
#endif
