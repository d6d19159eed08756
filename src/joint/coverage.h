// How m infections cover a set S of alleles at one marker: P(S | m), the
// chance that m independent draws from the marker's frequencies p give
// exactly the alleles of S, for every m up to a bound, and the expected
// number of draws of each allele of S given that they do.
//
// The textbook form, sum over T in S of (-1)^{|S|-|T|} p(T)^m, cancels: for
// 30 alleles at m = 30 its terms are 10^12 times the result. It is never
// used. Instead P(S | m) = m! [t^m] prod_{j in S} (exp(p_j t) - 1), a
// product of power series whose coefficients are all positive, so every
// addition adds positive numbers and no digit is lost. With q_j = p_j / p(S)
// and the scale s (t = s u / p(S)),
//   P(S | m) = m! (p(S) / s)^m a_S(m),   a_S = conv_{j in S} e_j,
//   e_j(r) = (s q_j)^r / r! for r >= 1, e_j(0) = 0,
// where conv is the product of series truncated at the bound. Every
// coefficient lies below exp(s) and, for m <= 2 s, above P(S | m) / p(S)^m
// times a number of order one, so with s = bound / 2 nothing overflows or
// underflows for bounds up to MAX_INFECTIONS.
//
// Given that m draws give S, the expected number of draws of allele j is
//   m p_j (P(S | m-1) + P(S \ j | m-1)) / P(S | m)
//     = s q_j (a_S(m-1) + a_{S\j}(m-1)) / a_S(m):
// one draw is j and the other m-1 give S, or S without j. The a_{S\j} are
// the products of the series before and after j.
//
// The work for one set is about 3 |S| bound^2 / 2 multiplications.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace allele_mle::joint {

// The largest number of infections summed over: beyond it the scale's
// exp(s) would overflow.
inline constexpr std::size_t MAX_INFECTIONS = 1200;

struct coverage_table {
    std::size_t bound = 0;
    // ln P(S | m) for m = 0 .. bound; -infinity below |S|.
    std::vector<double> log_probability;
    // With draws asked for: E[draws of the k-th allele of S | m, S] at
    // [m * |S| + k], for m = |S| .. bound (0 below).
    std::vector<double> draws;
};

// The table of the set of alleles `set` (indices into p), up to `bound`
// infections (at most MAX_INFECTIONS). An empty set is covered by m = 0
// only.
void fill_coverage(std::span<const double> p, std::span<const std::uint32_t> set, std::size_t bound,
                   bool with_draws, coverage_table& table);

}  // namespace allele_mle::joint
