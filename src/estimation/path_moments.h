// The alleles on their profile path from an interior optimum, summed by the
// moments of their 1 / q rather than allele by allele: the searches in
// double take a pass over the path in a few tens of operations, whatever
// the number of distinct counts.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

namespace allele_mle::fit_detail {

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
            const double needed = 2.0 + std::ceil(-56.0 / std::log2(size));
            degree = std::min(terms, static_cast<std::size_t>(needed));
        }
        double shift = 0.0;
        double rate = 0.0;
        double beyond = 0.0;
        for (std::size_t k = degree; k >= 1; --k) {
            shift = shift * r + shift_[k - 1];
            rate = rate * r + rate_[k - 1];
            if (k >= 2) {
                beyond = beyond * r + beyond_[k - 1];
            }
        }
        return sums{shift * r, rate * scale_, -(beyond * r * r)};
    }

private:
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

    // 1 / k by k - 1.
    static constexpr std::array<double, terms> reciprocals = [] {
        std::array<double, terms> r{};
        for (std::size_t k = 0; k < terms; ++k) {
            r[k] = 1.0 / static_cast<double>(k + 1);
        }
        return r;
    }();

    double scale_ = 0.0;
    // By k - 1: T_k / k, T_k (for the derivative, times y^(k - 1)) and
    // S_k / k, each over scale^k.
    std::array<double, terms> shift_{};
    std::array<double, terms> rate_{};
    std::array<double, terms> beyond_{};
};

}  // namespace allele_mle::fit_detail
