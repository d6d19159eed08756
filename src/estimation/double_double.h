// Double-double numbers: a value held as the unevaluated sum of two doubles,
// hi + lo with lo at most half a unit of hi, good to some 2^-104 in each
// operation, with the few functions the fit's last-bit tests take (exp,
// expm1, log, log1p). They sit between extended precision and quadruple
// precision: in hardware arithmetic, a test costs a fraction of one in
// quadruple precision's software arithmetic, and it settles nearly every
// test that extended precision leaves unsure, which lie some 1e-18 of the
// drops' size from the cut-off.
//
// The fit's bounds count units of epsilon(), which is taken as 2^-96: each
// operation is good to a few 2^-106 and each function to some 2^-98.5,
// far within a unit, so that every bound written for a precision's own
// rounding holds with room to spare.
//
// Their exponent range is double's: where a function's result would lose
// bits to it (exp below e^-650 or above e^650, and what rests on it), it
// gives NaN, and a test with a NaN is unsure and goes on to quadruple
// precision. Internal to the fit; the public header is fit.h.
#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "fit_numerics.h"

namespace allele_mle::fit_detail {
class double_double;
}  // namespace allele_mle::fit_detail

// What the fit reads of double_double's limits (declared before the class,
// whose functions read them).
template <>
struct std::numeric_limits<allele_mle::fit_detail::double_double> {
    static constexpr bool is_specialized = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_signed = true;
    static constexpr int radix = 2;
    static constexpr int digits = 96;
    static constexpr int max_exponent = std::numeric_limits<double>::max_exponent;
    static constexpr int min_exponent = std::numeric_limits<double>::min_exponent;
    static allele_mle::fit_detail::double_double epsilon();
    static allele_mle::fit_detail::double_double infinity();
    static allele_mle::fit_detail::double_double quiet_NaN();
};

namespace allele_mle::fit_detail {

class double_double {
public:
    double_double() = default;
    template <class T>
    requires std::is_arithmetic_v<T> double_double(
        const T x)  // NOLINT(google-explicit-constructor): a number like any other
    {
        if constexpr (std::is_floating_point_v<T> && sizeof(T) <= sizeof(double)) {
            hi_ = static_cast<double>(x);
        } else {
            // Extended precision holds every 64-bit integer and its own
            // numbers, whose bits beyond double's lo then holds exactly.
            const auto held = static_cast<long double>(x);
            hi_ = static_cast<double>(held);
            lo_ = std::isfinite(hi_) ? static_cast<double>(held - static_cast<long double>(hi_))
                                     : 0.0;
        }
    }
    explicit double_double(const precise& x)
    {
        const auto high = static_cast<double>(x);
        if (!std::isfinite(high)) {
            hi_ = high;
            return;
        }
        *this = sum_of(high, static_cast<double>(x - precise{high}));
    }
    explicit operator double() const
    {
        return hi_ + lo_;
    }
    explicit operator long double() const
    {
        return static_cast<long double>(hi_) + static_cast<long double>(lo_);
    }

    [[nodiscard]] double high() const
    {
        return hi_;
    }
    [[nodiscard]] double low() const
    {
        return lo_;
    }

    // Within 3 2^-106 of the exact sum (the accurate addition).
    friend double_double operator+(const double_double a, const double_double b)
    {
        const auto [s, e] = two_sum(a.hi_, b.hi_);
        if (!std::isfinite(s)) {
            return raw(s, 0.0);
        }
        const auto [t, f] = two_sum(a.lo_, b.lo_);
        const double_double first = sum_of(s, e + t);
        return sum_of(first.hi_, first.lo_ + f);
    }
    friend double_double operator-(const double_double a, const double_double b)
    {
        return a + -b;
    }
    // Within some 5 2^-106 of the exact product.
    friend double_double operator*(const double_double a, const double_double b)
    {
        const auto [p, e] = two_product(a.hi_, b.hi_);
        if (!std::isfinite(p)) {
            return raw(p, 0.0);
        }
        return sum_of(p, e + (a.hi_ * b.lo_ + a.lo_ * b.hi_));
    }
    // Three quotients of the leading parts, each taking the remainder of
    // the last: within a few 2^-106.
    friend double_double operator/(const double_double a, const double_double b)
    {
        const double q1 = a.hi_ / b.hi_;
        if (!std::isfinite(q1) || q1 == 0.0) {
            return raw(q1, 0.0);
        }
        double_double r = a - b * double_double{q1};
        const double q2 = r.hi_ / b.hi_;
        r = r - b * double_double{q2};
        const double q3 = r.hi_ / b.hi_;
        return sum_of(q1, q2) + double_double{q3};
    }
    friend double_double operator-(const double_double a)
    {
        return raw(-a.hi_, -a.lo_);
    }
    double_double& operator+=(const double_double b)
    {
        return *this = *this + b;
    }
    double_double& operator-=(const double_double b)
    {
        return *this = *this - b;
    }
    double_double& operator*=(const double_double b)
    {
        return *this = *this * b;
    }
    double_double& operator/=(const double_double b)
    {
        return *this = *this / b;
    }

    friend bool operator<(const double_double a, const double_double b)
    {
        return a.hi_ < b.hi_ || (a.hi_ == b.hi_ && a.lo_ < b.lo_);
    }
    friend bool operator>(const double_double a, const double_double b)
    {
        return b < a;
    }
    friend bool operator<=(const double_double a, const double_double b)
    {
        return a.hi_ < b.hi_ || (a.hi_ == b.hi_ && a.lo_ <= b.lo_);
    }
    friend bool operator>=(const double_double a, const double_double b)
    {
        return b <= a;
    }
    friend bool operator==(const double_double a, const double_double b)
    {
        return a.hi_ == b.hi_ && a.lo_ == b.lo_;
    }

    friend double_double abs(const double_double a)
    {
        return a.hi_ < 0.0 ? -a : a;
    }
    friend bool isfinite(const double_double a)
    {
        return std::isfinite(a.hi_) && std::isfinite(a.lo_);
    }

    friend double_double exp(const double_double a)
    {
        if (a.hi_ == -std::numeric_limits<double>::infinity()) {
            return double_double{0.0};
        }
        if (!(std::fabs(a.hi_) <= exp_range)) {
            return not_a_number();
        }
        const auto [k, r] = reduced(a);
        const double_double e = double_double{1.0} + expm1_kernel(r);
        return raw(std::ldexp(e.hi_, k), std::ldexp(e.lo_, k));
    }

    friend double_double expm1(const double_double a)
    {
        if (a.hi_ < -80.0) {
            return double_double{-1.0};  // e^a is below 2^-115 of 1
        }
        if (!(a.hi_ <= exp_range)) {
            return not_a_number();
        }
        const auto [k, r] = reduced(a);
        if (k == 0) {
            return expm1_kernel(r);
        }
        const double_double e = double_double{1.0} + expm1_kernel(r);
        return raw(std::ldexp(e.hi_, k), std::ldexp(e.lo_, k)) - double_double{1.0};
    }

    friend double_double log(const double_double x)
    {
        if (x.hi_ <= 0.0 || !std::isfinite(x.hi_)) {
            return x.hi_ == 0.0 ? raw(-std::numeric_limits<double>::infinity(), 0.0)
                                : not_a_number();
        }
        if (x.hi_ >= 0.5 && x.hi_ <= 2.0) {
            return log1p_kernel(x - double_double{1.0});
        }
        // One Newton step from ln in double: y + x exp(-y) - 1, whose own
        // error is of the order of the step's square, 2^-106 of y; the rest
        // is exp's error, some 2^-98 of 1, and |ln x| > ln 2.
        const double y = std::log(x.hi_);
        return double_double{y} + (x * exp(double_double{-y}) - double_double{1.0});
    }

    friend double_double log1p(const double_double s)
    {
        if (s.hi_ >= -0.5 && s.hi_ <= 1.0) {
            return log1p_kernel(s);
        }
        return log(double_double{1.0} + s);
    }

private:
    static constexpr double exp_range = 650.0;

    static double_double raw(const double hi, const double lo)
    {
        double_double x;
        x.hi_ = hi;
        x.lo_ = lo;
        return x;
    }
    // hi + lo normalized, |hi| >= |lo| (or hi zero).
    static double_double sum_of(const double hi, const double lo)
    {
        const double s = hi + lo;
        return raw(s, lo - (s - hi));
    }
    static double_double not_a_number()
    {
        return raw(std::numeric_limits<double>::quiet_NaN(), 0.0);
    }

    // 1/k! for k = 0 .. 10, each within 2^-106 of itself.
    static const std::array<double_double, 11>& inverse_factorials()
    {
        static const std::array<double_double, 11> values = [] {
            std::array<double_double, 11> v{};
            double factorial = 1.0;
            for (std::size_t k = 0; k < v.size(); ++k) {
                factorial *= k > 0 ? static_cast<double>(k) : 1.0;
                v[k] = double_double{1.0} / double_double{factorial};
            }
            return v;
        }();
        return values;
    }

    // a = k ln 2 + r, |r| <= ln 2 / 2 or a little more, with r good to a
    // few 2^-106 of itself: k ln 2 is taken from three doubles of ln 2,
    // whose products by k (below 2^10) are exact.
    static std::pair<int, double_double> reduced(const double_double a)
    {
        constexpr double ln2_hi = 0x1.62e42fefa39efp-1;
        constexpr double ln2_mid = 0x1.abc9e3b39803fp-56;
        constexpr double ln2_lo = 0x1.7b57a079a1934p-111;
        const double k = std::nearbyint(a.hi_ / ln2_hi);
        if (k == 0.0) {
            return {0, a};
        }
        const auto [p1, e1] = two_product(k, ln2_hi);
        const auto [p2, e2] = two_product(k, ln2_mid);
        const double_double r =
            ((((a - double_double{p1}) - double_double{e1}) - double_double{p2}) -
             double_double{e2}) -
            double_double{k * ln2_lo};
        return {static_cast<int>(k), r};
    }

    // e^r - 1 for |r| <= ln 2 / 2 or a little more, within some 2^-98.5 of
    // itself: the Taylor series of e^s - 1 to s^10 at s = r / 256 (what is
    // left, s^11 / 11!, is below 2^-120 of it), then (1 + p)^2 - 1 =
    // p (2 + p) eight times, which carries the relative error on barely
    // grown.
    static double_double expm1_kernel(const double_double r)
    {
        if (std::fabs(r.hi_) < 0x1p-900) {
            return r;  // r^2 / 2 lies below its last bit
        }
        const auto& inverse = inverse_factorials();
        const double_double s = raw(std::ldexp(r.hi_, -8), std::ldexp(r.lo_, -8));
        double_double p = inverse[10];
        for (std::size_t k = 9; k >= 1; --k) {
            p = p * s + inverse[k];
        }
        p = p * s;
        for (int k = 0; k < 8; ++k) {
            p = p * (p + double_double{2.0});
        }
        return p;
    }

    // ln(1 + s) for -1/2 <= s <= 1: one Newton step from log1p in double,
    // y + (1 + s) exp(-y) - 1 with exp(-y) = 1 + m, m = expm1(-y): the step
    // is s + m + s m, whose terms are good to some 2^-98 of s, and |ln(1 +
    // s)| is at least 0.69 |s| there.
    static double_double log1p_kernel(const double_double s)
    {
        if (s.hi_ == 0.0) {
            return s;
        }
        const double y = std::log1p(s.hi_);
        const double_double m = expm1(double_double{-y});
        return double_double{y} + ((s + m) + s * m);
    }

    double hi_ = 0.0;
    double lo_ = 0.0;
};

// The exact sum of double-double terms to within some 2^-150 of the terms'
// size, whatever their order: each term's two doubles go into a cascade of
// three doubles by Knuth's two-sum, and products by a number of alleles
// are split exactly by Dekker's product first.
template <>
class exact_sum<double_double> {
public:
    void add(const double_double& x)
    {
        add_double(x.high());
        add_double(x.low());
    }
    void add(const double m, const double_double& x)
    {
        if (m == 1.0) {
            add(x);
            return;
        }
        const auto [p1, e1] = two_product(m, x.high());
        if (!std::isfinite(p1)) {
            add_double(p1);
            return;
        }
        const auto [p2, e2] = two_product(m, x.low());
        add_double(p1);
        add_double(e1);
        add_double(p2);
        add_double(e2);
    }
    [[nodiscard]] double_double value() const
    {
        if (!std::isfinite(hi_)) {
            return double_double{hi_};
        }
        const auto [s, e] = two_sum(hi_, mid_);
        return double_double{s} + double_double{e + lo_};
    }

private:
    void add_double(const double v)
    {
        const auto [s, e] = two_sum(hi_, v);
        hi_ = s;
        if (!std::isfinite(s)) {
            return;
        }
        const auto [t, f] = two_sum(mid_, e);
        mid_ = t;
        lo_ += f;
    }

    double hi_ = 0.0;
    double mid_ = 0.0;
    double lo_ = 0.0;
};

}  // namespace allele_mle::fit_detail

inline allele_mle::fit_detail::double_double
std::numeric_limits<allele_mle::fit_detail::double_double>::epsilon()
{
    return allele_mle::fit_detail::double_double{0x1p-96};
}
inline allele_mle::fit_detail::double_double
std::numeric_limits<allele_mle::fit_detail::double_double>::infinity()
{
    return allele_mle::fit_detail::double_double{std::numeric_limits<double>::infinity()};
}
inline allele_mle::fit_detail::double_double
std::numeric_limits<allele_mle::fit_detail::double_double>::quiet_NaN()
{
    return allele_mle::fit_detail::double_double{std::numeric_limits<double>::quiet_NaN()};
}
