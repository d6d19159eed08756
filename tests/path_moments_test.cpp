// The others on their path summed by the moments of their 1 / q: the same
// sums as allele by allele, to the rounding of double, wherever they serve.
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "path_moments.h"

namespace {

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

}  // namespace
