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
// operation is good to some 2^-104 and each function to some 2^-98.5,
// far within a unit, so that every bound written for a precision's own
// rounding holds with room to spare.
//
// Their exponent range is double's: where a function's result would lose
// bits to it (exp below e^-650 or above e^650, and what rests on it), it
// gives NaN, and a test with a NaN is unsure and goes on to quadruple
// precision. Internal to the fit; the public header is fit.h.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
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
    [[gnu::always_inline]] friend double_double operator+(const double_double a,
                                                          const double_double b)
    {
        const auto [s, e] = two_sum(a.hi_, b.hi_);
        if (!std::isfinite(s)) {
            return raw(s, 0.0);
        }
        const auto [t, f] = two_sum(a.lo_, b.lo_);
        const double_double first = sum_of(s, e + t);
        return sum_of(first.hi_, first.lo_ + f);
    }
    [[gnu::always_inline]] friend double_double operator-(const double_double a,
                                                          const double_double b)
    {
        return a + -b;
    }
    // Within some 5 2^-106 of the exact product.
    [[gnu::always_inline]] friend double_double operator*(const double_double a,
                                                          const double_double b)
    {
        const auto [p, e] = two_product(a.hi_, b.hi_);
        if (!std::isfinite(p)) {
            return raw(p, 0.0);
        }
        return sum_of(p, e + (a.hi_ * b.lo_ + a.lo_ * b.hi_));
    }
    // Two quotients of the leading parts, the second of the first's
    // remainder, which is worked out exactly but for some 2^-106 of a: the
    // second quotient, below 2^-52 of the first, is good to 2^-52 of itself
    // (its rounding, and the low parts it leaves out), so that the whole is
    // within some 2^-104.
    [[gnu::always_inline]] friend double_double operator/(const double_double a,
                                                          const double_double b)
    {
        const double q1 = a.hi_ / b.hi_;
        if (!std::isfinite(q1) || q1 == 0.0) {
            return raw(q1, 0.0);
        }
        const auto [p, e] = two_product(q1, b.hi_);
        const auto [s, f] = two_sum(a.hi_, -p);
        const double r = s + (((f - e) + a.lo_) - q1 * b.lo_);
        return sum_of(q1, r / b.hi_);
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

    // ln x from a table of ln c at c = i / 256 between 3/4 and 3/2: with x
    // = 2^e m, m within 1/512 of c, ln x = e ln 2 + ln c + 2 atanh((m - c) /
    // (m + c)). Where e is 0, ln c and the series have one sign or the
    // series is at most half of ln c; elsewhere |ln x| > ln(3/2) and e ln 2
    // outweighs ln m: no sum loses more than a bit to cancellation.
    friend double_double log(const double_double x)
    {
        if (x.hi_ <= 0.0 || !std::isfinite(x.hi_)) {
            return x.hi_ == 0.0 ? raw(-std::numeric_limits<double>::infinity(), 0.0)
                                : not_a_number();
        }
        // Beyond e^-650 and e^650, as for exp, lo loses bits to the exponent
        // range or the sums on it would.
        if (!(x.hi_ >= 0x1.1p-938 && x.hi_ <= 0x1.dfp937)) {
            return not_a_number();
        }
        // m = x / 2^e in [3/4, 3/2), scaled by a power of two read from
        // and written to the exponent's bits (both normal in this range).
        const auto bits = std::bit_cast<std::uint64_t>(x.hi_);
        const int biased = static_cast<int>(bits >> 52) - 1023;
        const int e =
            (bits & 0x000f'ffff'ffff'ffffULL) >= 0x0008'0000'0000'0000ULL ? biased + 1 : biased;
        const auto down = std::bit_cast<double>(static_cast<std::uint64_t>(1023 - e) << 52);
        const double_double m = raw(x.hi_ * down, x.lo_ * down);
        const int i = nearest_index(m.hi_);
        const double c = i / 256.0;
        const double_double near = log_near(i, m - double_double{c}, m + double_double{c});
        if (e == 0) {
            return near;
        }
        // e ln 2 from three doubles of ln 2, whose products by e (below
        // 2^11) are exact but for the last.
        const auto k = static_cast<double>(e);
        const auto [p1, e1] = two_product(k, ln2_hi);
        const auto [p2, e2] = two_product(k, ln2_mid);
        return sum_of(p1, e1) + ((sum_of(p2, e2) + double_double{k * ln2_lo}) + near);
    }

    // ln(1 + s): near 1 from the same table, with m - c = s + (1 - c) taken
    // from s itself, so that 1 + s is never rounded; else ln of 1 + s,
    // which is then at least ln(3/2) or ln(4/3) in size.
    friend double_double log1p(const double_double s)
    {
        if (s.hi_ >= -0.25 && s.hi_ < 0.5) {
            const int i = nearest_index(1.0 + s.hi_);
            const double c = i / 256.0;
            return log_near(i, s + double_double{1.0 - c}, s + double_double{1.0 + c});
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

    // The i for which i / 256 lies nearest m, in [3/4, 3/2]: m 256 rounded
    // to an integer by adding and taking away 1.5 2^52, at which doubles
    // are a unit apart (as nearbyint rounds, without its call).
    static int nearest_index(const double m)
    {
        constexpr double shift = 0x1.8p52;
        return static_cast<int>((m * 256.0 + shift) - shift);
    }

    // ln c + 2 atanh(u) for c = i / 256 (192 <= i <= 384), u = d / sum with
    // d = m - c and sum = m + c, |u| <= 2^-9: the series 2 (u + u^3 / 3 +
    // ... + u^11 / 11) leaves u^13 / 13, below 2^-110 of u. Its terms from
    // u^7 on are taken in double, whose rounding is then below 2^-115 of u.
    static double_double log_near(const int i, const double_double d, const double_double sum)
    {
        const log_constants& k = constants();
        const double_double u = d / sum;
        const double_double w = u * u;
        const double tail = 2.0 / 7.0 + w.hi_ * (2.0 / 9.0 + w.hi_ * (2.0 / 11.0));
        const double_double q =
            raw(k.two_thirds[0], k.two_thirds[1]) +
            w * (raw(k.two_fifths[0], k.two_fifths[1]) + w * double_double{tail});
        const double_double series = raw(2.0 * u.hi_, 2.0 * u.lo_) + (u * w) * q;
        const auto& ln_c = k.ln[static_cast<std::size_t>(i - 192)];
        return raw(ln_c[0], ln_c[1]) + series;
    }

    // ln(i / 256) for 192 <= i <= 384 from forty digits, each within 2^-106
    // of itself, and 2/3 and 2/5, as pairs of doubles.
    using pair_of_doubles = std::array<double, 2>;
    struct log_constants {
        std::array<pair_of_doubles, 193> ln;
        pair_of_doubles two_thirds;
        pair_of_doubles two_fifths;
    };
    static const log_constants& constants()
    {
        static const log_constants values = [] {
            auto pair = [](const double_double x) { return pair_of_doubles{x.hi_, x.lo_}; };
            log_constants v{};
            for (std::size_t j = 0; j < v.ln.size(); ++j) {
                v.ln[j] = pair(double_double{
                    precise{log(precise{static_cast<double>(j + 192)} / precise{256.0})}});
            }
            v.two_thirds = pair(double_double{2.0} / double_double{3.0});
            v.two_fifths = pair(double_double{2.0} / double_double{5.0});
            return v;
        }();
        return values;
    }

    static constexpr double ln2_hi = 0x1.62e42fefa39efp-1;
    static constexpr double ln2_mid = 0x1.abc9e3b39803fp-56;
    static constexpr double ln2_lo = 0x1.7b57a079a1934p-111;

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
