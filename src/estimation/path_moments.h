// The alleles on their profile path from an interior optimum, summed by the
// moments of their 1 / q rather than allele by allele: the searches in
// double take a pass over the path in a few tens of operations, whatever
// the number of distinct counts.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace allele_mle::fit_detail {

// 1 / k by k - 1, for k up to N, in the precision Real: the series below
// multiply by them rather than divide.
template <class Real, std::size_t N>
inline constexpr std::array<Real, N> reciprocals_from_one = [] {
    std::array<Real, N> r{};
    for (std::size_t k = 0; k < N; ++k) {
        r[k] = Real{1} / static_cast<Real>(k + 1);
    }
    return r;
}();

// From an interior optimum, each allele's theta-hat + u on the path has
// w = 1 - exp(-u) = y / q, one ratio y for every allele (q = exp(-theta-hat)
// / (1 - exp(-theta-hat))). Its shift u = -ln(1 - w) and what its term
// leaves beyond the first order, z q (ln(1 - w) + w), are then power series
// in y whose coefficients are sums over the alleles:
//   sum of m u                     = sum from k = 1 of y^k / k T_k,
//   sum of m z q (ln(1 - w) + w)   = -sum from k = 2 of y^k / k S_k,
// with T_k = sum of m (1 / q)^k and S_k = sum of m z q (1 / q)^k, m
// alleles of each count z. Where |y| / q is at most 0.35 for every allele
// (many alleles sharing Lambda, each q large), some forty terms take them
// below 2^-56 of their first. The moments are kept scaled by the largest
// 1 / q, so that no power overflows.
class path_moments {
public:
    static constexpr std::size_t terms = 48;
    static constexpr double reach = 0.35;  // the largest |y| / q served

    // One count's alleles: how many, the count, q and 1 / q (0 for a count
    // of 0, which stays at its optimum).
    struct group {
        double m = 0.0;
        double z = 0.0;
        double q = 0.0;
        double q_inverse = 0.0;
    };

    path_moments() = default;
    explicit path_moments(std::span<const group> groups)
    {
        for (const group& g : groups) {
            if (g.m > 0.0 && g.z > 0.0) {
                scale_ = std::max(scale_, g.q_inverse);
            }
        }
        for (const group& g : groups) {
            add(g, 1.0);
        }
    }

    // The same without one allele of group g (its count, q and 1 / q): the
    // others of an allele set apart. The scale stays the whole set's, which
    // only makes the reach served more cautious.
    [[nodiscard]] path_moments without(const group& g) const
    {
        path_moments others = *this;
        others.add(g, -1.0);
        return others;
    }

    // The sums at the ratio y, and the shift's derivative by y; empty where
    // the series would not converge fast enough.
    struct sums {
        double shift = 0.0;        // sum of m u
        double shift_slope = 0.0;  // its derivative by y
        double beyond = 0.0;       // sum of m z q (ln(1 - w) + w)
    };
    [[nodiscard]] std::optional<sums> at(const double y) const
    {
        const double r = y * scale_;
        const double size = std::fabs(r);
        if (!(size <= reach)) {
            return std::nullopt;
        }
        // The k-th terms fall below size^(k - 2) of the first: taken until
        // that is below 2^-56.
        std::size_t degree = terms;
        if (size < 0x1p-56) {
            degree = 2;
        } else {
            const double needed = 2.0 + std::ceil(-56.0 / log2_above(size));
            degree = std::min(terms, static_cast<std::size_t>(needed));
        }
        // Each series by its even and its odd powers, in r^2: six chains
        // of half the length of three, which the processor runs side by
        // side. Where degree is odd, each takes one term more (its
        // coefficients run one beyond the terms, at 0).
        const double r2 = r * r;
        std::array<double, 2> shift{};  // by k - 1 even, odd
        std::array<double, 2> rate{};
        std::array<double, 2> beyond{};  // by k - 2 even, odd
        for (std::size_t j = (degree + 1) / 2; j-- > 0;) {
            const std::size_t k = 2 * j;  // of the terms k + 1 and k + 2
            shift[0] = shift[0] * r2 + shift_[k];
            shift[1] = shift[1] * r2 + shift_[k + 1];
            rate[0] = rate[0] * r2 + rate_[k];
            rate[1] = rate[1] * r2 + rate_[k + 1];
            beyond[0] = beyond[0] * r2 + beyond_[k + 1];
            beyond[1] = beyond[1] * r2 + beyond_[k + 2];
        }
        return sums{(shift[0] + shift[1] * r) * r, (rate[0] + rate[1] * r) * scale_,
                    -((beyond[0] + beyond[1] * r) * r2)};
    }

private:
    // An upper bound on log2(size) for a normal size below 1/2, without a
    // logarithm's call: its exponent from the bits, and for its mantissa m
    // in [1, 2) the tangent of log2 at the square root of 2, which lies
    // above it (log2 being concave) by at most 0.1 (the series then take
    // a term or two more at most).
    static double log2_above(const double size)
    {
        const auto bits = std::bit_cast<std::uint64_t>(size);
        const auto exponent = static_cast<double>(static_cast<int>(bits >> 52) - 1023);
        const auto mantissa =
            std::bit_cast<double>((bits & 0x000f'ffff'ffff'ffffULL) | 0x3ff0'0000'0000'0000ULL);
        using std::numbers::log2e;
        using std::numbers::sqrt2;
        return exponent + 0.5 + (mantissa - sqrt2) * (log2e / sqrt2);
    }

    void add(const group& g, const double sign)
    {
        if (!(g.m > 0.0 && g.z > 0.0) || scale_ == 0.0) {
            return;
        }
        const double ratio = g.q_inverse / scale_;
        const double zq = g.z * g.q;
        double power = sign * g.m;  // m (1/q)^k / scale^k, from k = 0
        for (std::size_t k = 0; k < terms; ++k) {
            power *= ratio;
            const double by_k = power * reciprocals[k];
            shift_[k] += by_k;
            rate_[k] += power;
            beyond_[k] += zq * by_k;
        }
    }

    static constexpr const std::array<double, terms>& reciprocals =
        reciprocals_from_one<double, terms>;

    double scale_ = 0.0;
    // By k - 1: T_k / k, T_k (for the derivative, times y^(k - 1)) and
    // S_k / k, each over scale^k; two beyond the terms, at 0, for the
    // chains by even and odd powers.
    std::array<double, terms + 2> shift_{};
    std::array<double, terms + 2> rate_{};
    std::array<double, terms + 2> beyond_{};
};

// The same sums in extended precision, with bounds on their error, for the
// midpoint tests, whose drops decide an end's last bit. The others of an
// allele are summed from the groups before its own and those after it, each
// sum of positive terms, and its own group's other alleles: no allele's part
// is ever taken away, which would cancel where it dominates.
class extended_path_moments {
public:
    using wide = long double;
    static constexpr std::size_t terms = 24;
    // The largest |y| / q served: there 24 terms take each allele's series
    // below 2^-70 of its first.
    static constexpr double reach = 0.13;
    static constexpr std::size_t all = std::numeric_limits<std::size_t>::max();

    // One count's alleles: how many, the count, q and 1 / q, as the optimum
    // rounded them (their terms are worked out from them alone).
    struct group {
        double m = 0.0;
        double z = 0.0;
        wide q = 0.0L;
        wide q_inverse = 0.0L;
    };

    extended_path_moments() = default;
    explicit extended_path_moments(std::span<const group> groups)
        : groups_(groups.begin(), groups.end())
    {
        for (std::size_t h = 0; h < groups_.size(); ++h) {
            const group& g = groups_[h];
            if (g.m > 0.0 && g.z > 0.0) {
                weights_ += g.m * g.z * g.q;
                if (g.q_inverse > largest_) {
                    second_ = largest_;
                    largest_ = g.q_inverse;
                    largest_group_ = h;
                } else if (g.q_inverse > second_) {
                    second_ = g.q_inverse;
                }
            }
        }
    }

    // At the ratio y, for the others of one allele of group held (all:
    // every allele):
    //   beyond = sum of m z q (ln(1 - w) + w) = -sum from k = 2 of y^k / k S_k,
    //   shift  = sum of m u, u = -ln(1 - w)   =  sum from k = 1 of y^k / k T_k,
    // w = y / q for each allele, S_k = sum of m z q (1 / q)^k and T_k = sum
    // of m (1 / q)^k. Empty beyond the reach.
    struct sums {
        wide beyond = 0.0L;
        wide beyond_error = 0.0L;  // bounds its rounding and the terms left out
        wide beyond_size = 0.0L;   // the sum of its terms' magnitudes
        wide shift = 0.0L;
        // Each allele's share of the shift's rounding and of the terms left
        // out, relative to its |u|: the shift is that of alleles each within
        // so much of their u.
        double shift_relative = 0.0;
        double reach = 0.0;  // the largest |w|, at most
    };
    [[nodiscard]] std::optional<sums> at(const wide y, const std::size_t held)
    {
        const bool one_held = held != all;
        const double m_held = one_held ? groups_[held].m : 0.0;
        // The largest 1 / q among the others: the held allele's group's own
        // counts only if another of its alleles is left.
        const wide largest =
            !one_held || held != largest_group_ || m_held > 1.0 ? largest_ : second_;
        const auto r = static_cast<double>(std::fabs(y) * largest) * (1.0 + 0x1p-40);
        if (!(r <= reach)) {
            return std::nullopt;
        }
        // The fewest terms whose next is at most r^degree of the first, that
        // at most 2^-70.
        std::size_t degree = 2;
        for (double power = r * r; degree < terms && power > 0x1p-70; ++degree) {
            power *= r;
        }
        prepare(degree);
        gather_others(held, degree);
        const std::size_t count = groups_.size();
        sums s;
        s.reach = r;
        wide y_power = 1.0L;  // y^k
        wide beyond_size = 0.0L;
        for (std::size_t k = 1; k <= degree; ++k) {
            y_power *= y;
            const wide by_k = y_power * reciprocals[k - 1];
            s.shift += by_k * others_shift_[k - 1];
            if (k >= 2) {
                const wide beyond_term = by_k * others_beyond_[k - 1];
                s.beyond -= beyond_term;
                beyond_size += std::fabs(beyond_term);
            }
        }
        // Each term's rounding: the moment's (K + k + 3 units: its product
        // and k powers, the groups' sums and the held group's part), y^k's
        // and the products with 1 / k and the moment (k + 2), and the sum's
        // (P): within K + 3 P + 8 units of the terms' magnitudes, P terms of
        // K groups.
        const auto units = static_cast<double>(count + 3 * degree + 8);
        const double unit = std::numeric_limits<wide>::epsilon() * (1.0 + 0x1p-20);
        // Each allele's terms left out, r^(degree + 1) / ((degree + 1) (1 - r)).
        double left_out = r;
        for (std::size_t k = 1; k <= degree; ++k) {
            left_out *= r;
        }
        left_out /= static_cast<double>(degree + 1) * (1.0 - r);
        s.beyond_size = beyond_size;
        s.beyond_error = static_cast<wide>(units * unit) * beyond_size +
                         static_cast<wide>(left_out * (1.0 + 0x1p-20)) * weights_;
        // |u| is at least its first term less the second, |w| (1 - |w| / 2),
        // and the sum of the terms' magnitudes at most 1.15 times that of
        // the |u| (|w| being at most 0.13): an allele's terms left out are
        // within left_out / (r (1 - r / 2)) of its |u|.
        const double left_relative = r > 0.0 ? left_out / (r * (1.0 - 0.5 * r)) : 0.0;
        s.shift_relative = (1.15 * units * unit + left_relative) * (1.0 + 0x1p-20);
        return s;
    }

private:
    // The moments of the others of one allele of group held (all: every
    // allele), to at least degree terms: the groups' before it, those after
    // it and its own group's other alleles, kept for the next walk, which
    // most often sets the same allele apart.
    void gather_others(const std::size_t held, const std::size_t degree)
    {
        if (held == others_of_ && others_shift_.size() >= degree) {
            return;
        }
        const bool one_held = held != all;
        const std::size_t count = groups_.size();
        const std::size_t before = one_held ? held : count;
        const group own = one_held ? groups_[held] : group{};
        const double own_m = one_held && own.z > 0.0 ? own.m - 1.0 : 0.0;
        const wide own_zq = own.z * own.q;
        others_beyond_.resize(degree);
        others_shift_.resize(degree);
        wide own_power = 1.0L;  // (1 / q)^k of the held group
        for (std::size_t k = 1; k <= degree; ++k) {
            own_power *= own.q_inverse;
            const std::size_t row = (k - 1) * (count + 1);
            wide beyond_moment = beyond_before_[row + before];
            wide shift_moment = shift_before_[row + before];
            if (one_held) {
                beyond_moment += beyond_after_[row + held];
                shift_moment += shift_after_[row + held];
            }
            if (own_m > 0.0) {
                beyond_moment += own_m * (own_zq * own_power);
                shift_moment += own_m * own_power;
            }
            others_beyond_[k - 1] = beyond_moment;
            others_shift_[k - 1] = shift_moment;
        }
        others_of_ = held;
    }

    // The moments of the groups before each and after each, to at least
    // degree terms, by k - 1 and then by group: worked out as far as the
    // walks so far have needed (most need far fewer than all), and on from
    // there where a walk needs more.
    void prepare(const std::size_t degree)
    {
        if (degree <= prepared_) {
            return;
        }
        const std::size_t count = groups_.size();
        if (prepared_ == 0) {
            // By group: m z q (1 / q)^k and m (1 / q)^k, from k = 0.
            beyond_.resize(count);
            shift_.resize(count);
            for (std::size_t h = 0; h < count; ++h) {
                const group& g = groups_[h];
                const bool seen = g.m > 0.0 && g.z > 0.0;
                beyond_[h] = seen ? g.m * g.z * g.q : 0.0L;
                shift_[h] = seen ? wide{g.m} : 0.0L;
            }
        }
        const std::size_t size = degree * (count + 1);
        beyond_before_.resize(size);
        beyond_after_.resize(size);
        shift_before_.resize(size);
        shift_after_.resize(size);
        for (std::size_t k = prepared_; k < degree; ++k) {
            const std::size_t row = k * (count + 1);
            wide beyond_sum = 0.0L;
            wide shift_sum = 0.0L;
            for (std::size_t h = 0; h < count; ++h) {
                beyond_[h] *= groups_[h].q_inverse;
                shift_[h] *= groups_[h].q_inverse;
                beyond_before_[row + h] = beyond_sum;
                shift_before_[row + h] = shift_sum;
                beyond_sum += beyond_[h];
                shift_sum += shift_[h];
            }
            beyond_before_[row + count] = beyond_sum;
            shift_before_[row + count] = shift_sum;
            beyond_sum = 0.0L;
            shift_sum = 0.0L;
            for (std::size_t h = count; h-- > 0;) {
                beyond_after_[row + h] = beyond_sum;
                shift_after_[row + h] = shift_sum;
                beyond_sum += beyond_[h];
                shift_sum += shift_[h];
            }
            beyond_after_[row + count] = 0.0L;
            shift_after_[row + count] = 0.0L;
        }
        prepared_ = degree;
    }

    static constexpr const std::array<wide, terms>& reciprocals = reciprocals_from_one<wide, terms>;

    std::vector<group> groups_;
    std::vector<wide> beyond_;  // by group, each term as far as prepared
    std::vector<wide> shift_;
    // By k - 1, then by group h: the moments of the groups before h, and of
    // those after it (h itself excluded from both).
    std::vector<wide> beyond_before_;
    std::vector<wide> beyond_after_;
    std::vector<wide> shift_before_;
    std::vector<wide> shift_after_;
    wide largest_ = 0.0L;  // the two largest 1 / q
    wide second_ = 0.0L;
    std::size_t largest_group_ = all;
    std::size_t prepared_ = 0;  // the terms the moments hold
    // The others' moments of the last walk, by k - 1, and whose they are
    // (none yet: an index no group has).
    std::vector<wide> others_beyond_;
    std::vector<wide> others_shift_;
    std::size_t others_of_ = all - 1;
    wide weights_ = 0.0L;  // the sum of m z q, over every allele
};

}  // namespace allele_mle::fit_detail
