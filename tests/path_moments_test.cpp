// The others on their path summed by the moments of their 1 / q: the same
// sums as allele by allele, to the rounding of double, wherever they serve;
// in extended precision, within the bounds the midpoint tests take.
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include "path_moments.h"

namespace {

using allele_mle::fit_detail::extended_path_moments;
using allele_mle::fit_detail::path_moments;

// q = exp(-theta) / (1 - exp(-theta)) of an optimum's theta, and its inverse.
path_moments::group at_theta(const double m, const double z, const double theta)
{
    const double q = std::exp(-theta) / -std::expm1(-theta);
    return {m, z, q, 1.0 / q};
}

// The sums allele by allele in extended precision, w = y / q for each (at
// most 0.35 here).
path_moments::sums one_by_one(const std::vector<path_moments::group>& groups, const double y)
{
    long double shift = 0;
    long double rate = 0;
    long double beyond = 0;
    for (const auto& g : groups) {
        if (g.z == 0.0) {
            continue;
        }
        const long double w = static_cast<long double>(y) * g.q_inverse;
        // ln(1 - w) + w, by its series where it cancels (|w| <= 0.35 here).
        long double past_first = 0;
        long double power = w;
        for (int k = 2; k < 100; ++k) {
            power *= w;
            past_first -= power / k;
        }
        shift -= g.m * (past_first - w);
        rate += g.m * g.q_inverse / (1 - w);
        beyond += g.m * g.z * g.q * past_first;
    }
    return {static_cast<double>(shift), static_cast<double>(rate), static_cast<double>(beyond)};
}

TEST(PathMoments, AgreeWithTheSumsAlleleByAllele)
{
    // Twenty counts sharing a Lambda of 1.5, the largest theta 0.14, some
    // counts twice, and an unseen allele, which stays at its optimum.
    std::vector<path_moments::group> groups;
    for (int j = 1; j <= 20; ++j) {
        groups.push_back(at_theta(j % 3 == 0 ? 2.0 : 1.0, 2.0 * j, 1.5 * j / 210.0));
    }
    groups.push_back({3.0, 0.0, 0.0, 0.0});
    const path_moments all(groups);
    const double largest_inverse = groups[19].q_inverse;
    // One allele of the group with two, and the group of the largest 1 / q,
    // set apart.
    for (const std::size_t apart : {std::size_t{2}, std::size_t{19}}) {
        std::vector<path_moments::group> others = groups;
        others[apart].m -= 1.0;
        path_moments::group one = groups[apart];
        one.m = 1.0;
        const path_moments without = all.without(one);
        for (const double reach : {-0.35, -0.2, -1e-3, 1e-9, 0.05, 0.3, 0.35}) {
            const double y = reach / largest_inverse;
            SCOPED_TRACE(testing::Message() << "apart " << apart << ", y " << y);
            for (const auto& [moments, set] :
                 {std::pair{&all, &groups}, std::pair{&without, &others}}) {
                const std::optional<path_moments::sums> got = moments->at(y);
                ASSERT_TRUE(got.has_value());
                const path_moments::sums want = one_by_one(*set, y);
                EXPECT_NEAR(got->shift, want.shift, 1e-14 * std::fabs(want.shift));
                EXPECT_NEAR(got->shift_slope, want.shift_slope, 1e-14 * want.shift_slope);
                // The beyond sums of the others alone lose to the
                // subtraction what the set apart's terms hold: measured
                // against the whole set's.
                const double size = std::fabs(one_by_one(groups, y).beyond);
                EXPECT_NEAR(got->beyond, want.beyond, 1e-14 * size);
            }
        }
    }
    // Beyond the reach served, the series are left to the walk allele by
    // allele.
    EXPECT_FALSE(all.at(0.36 / largest_inverse).has_value());
    EXPECT_FALSE(all.at(-0.36 / largest_inverse).has_value());
}

// The others of one allele of group held (all: every allele) at the ratio
// y, in fifty digits from the groups' q and 1 / q as given: the sum of
// m z q (ln(1 - w) + w), the sum of m u and the sum of m |u|, w = y / q.
struct exact_sums {
    boost::multiprecision::cpp_bin_float_50 beyond;
    boost::multiprecision::cpp_bin_float_50 shift;
    boost::multiprecision::cpp_bin_float_50 shift_size;
};
exact_sums exactly(const std::vector<extended_path_moments::group>& groups, const long double y,
                   const std::size_t held)
{
    using fifty = boost::multiprecision::cpp_bin_float_50;
    exact_sums sums;
    for (std::size_t h = 0; h < groups.size(); ++h) {
        const auto& g = groups[h];
        const double m = h == held ? g.m - 1.0 : g.m;
        if (g.z == 0.0 || m == 0.0) {
            continue;
        }
        const fifty w = fifty{y} * fifty{g.q_inverse};
        const fifty u = -boost::multiprecision::log1p(-w);
        sums.beyond += fifty{m} * fifty{g.z} * fifty{g.q} * (w - u);
        sums.shift += fifty{m} * u;
        sums.shift_size += fifty{m} * boost::multiprecision::abs(u);
    }
    return sums;
}

TEST(ExtendedPathMoments, WithinTheirBoundsOfFiftyDigits)
{
    // Twenty counts sharing a Lambda of 3, some twice, an unseen allele, and
    // one common allele whose 1 / q is the largest by far.
    std::vector<extended_path_moments::group> groups;
    auto at_theta_wide = [](const double m, const double z, const long double theta) {
        const long double q = std::exp(-theta) / -std::expm1(-theta);
        return extended_path_moments::group{m, z, q, 1.0L / q};
    };
    for (int j = 1; j <= 20; ++j) {
        groups.push_back(at_theta_wide(j % 3 == 0 ? 2.0 : 1.0, 3.0 * j, 3.0L * j / 420.0L));
    }
    groups.push_back({1.0, 0.0, 0.0L, 0.0L});
    groups.push_back(at_theta_wide(1.0, 150.0, 1.2L));
    extended_path_moments moments(groups);
    const long double common_inverse = groups.back().q_inverse;
    const long double rare_inverse = groups[19].q_inverse;  // the others' largest beside it
    // The common allele set apart (its others' reach then the rarer's), a
    // group of two, a group of one, and every allele.
    for (const std::size_t held :
         {groups.size() - 1, std::size_t{2}, std::size_t{4}, extended_path_moments::all}) {
        const long double largest = held == groups.size() - 1 ? rare_inverse : common_inverse;
        for (const double reach : {-0.13, -0.05, -1e-3, 1e-7, 0.01, 0.1, 0.13}) {
            const long double y = reach / largest * (1 - 0x1p-30L);
            SCOPED_TRACE(testing::Message() << "held " << held << ", reach " << reach);
            const auto got = moments.at(y, held);
            ASSERT_TRUE(got.has_value());
            const exact_sums want = exactly(groups, y, held);
            using fifty = boost::multiprecision::cpp_bin_float_50;
            const fifty beyond_off = abs(fifty{got->beyond} - want.beyond);
            const fifty shift_off = abs(fifty{got->shift} - want.shift);
            EXPECT_LE(beyond_off, fifty{got->beyond_error});
            EXPECT_LE(shift_off, fifty{got->shift_relative} * want.shift_size);
            // And not so wide that the tests they decide would seldom be sure.
            EXPECT_LE(got->beyond_error, 1e-16L * std::fabs(got->beyond));
            EXPECT_LE(got->shift_relative, 1e-16);
        }
        EXPECT_FALSE(moments.at(0.14L / largest, held).has_value());
        EXPECT_FALSE(moments.at(-0.14L / largest, held).has_value());
    }
}

}  // namespace
