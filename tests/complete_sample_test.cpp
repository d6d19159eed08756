#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "estimation.h"
#include "run_estimator.h"

namespace allele_mle {
namespace {

estimates estimate(std::int32_t M, const std::vector<std::int32_t>& z)
{
    return run_estimator(complete_sample_mles, M, z);
}

TEST(CompleteSample, SingleAlleleHalfTheHostsGivesLn2)
{
    const estimates r = estimate(4, {2});
    EXPECT_EQ(r.p[0], 1.0);
    EXPECT_DOUBLE_EQ(r.Lambda, std::log(2.0));
}

TEST(CompleteSample, EqualCountsShareEqually)
{
    const estimates r = estimate(50, {7, 7});
    EXPECT_EQ(r.p[0], 0.5);
    EXPECT_EQ(r.p[1], 0.5);
}

TEST(CompleteSample, ZeroCountGivesNegativeZero)
{
    const estimates r = estimate(50, {10, 0, 20});
    EXPECT_EQ(r.p[1], 0.0);
    EXPECT_TRUE(std::signbit(r.p[1]));
}

TEST(CompleteSample, NoAllelesGiveNegativeZeroLambda)
{
    const estimates r = estimate(100, {});
    EXPECT_EQ(r.Lambda, 0.0);
    EXPECT_TRUE(std::signbit(r.Lambda));
}

// What makes them the estimates: the frequencies add up to 1 and
// Lambda * p_j = -ln((M - z_j) / M) for every allele.
TEST(CompleteSample, EstimatesSatisfyTheLikelihoodEquations)
{
    const std::int32_t M = 500;
    const std::vector<std::int32_t> z{200, 150, 100, 61, 44, 3, 0, 499};
    const estimates r = estimate(M, z);

    EXPECT_NEAR(std::accumulate(r.p.begin(), r.p.end(), 0.0), 1.0, 1e-14);
    for (std::size_t j = 0; j < z.size(); ++j) {
        const double lacking = static_cast<double>(M - z[j]) / M;
        EXPECT_NEAR(r.Lambda * r.p[j], -std::log(lacking), 1e-13) << "allele " << j + 1;
    }
}

TEST(CompleteSample, RoundTripFromKnownParameters)
{
    // M = 100 with counts 30 and 40: Lambda = -ln(0.7) - ln(0.6).
    const estimates r = estimate(100, {30, 40});
    EXPECT_NEAR(r.Lambda, 0.8675005677, 1e-10);
    EXPECT_NEAR(r.p[0], std::log(0.7) / std::log(0.42), 1e-15);
}

TEST(CompleteSample, DifferencesBeyond32BitsAreExact)
{
    // M - z = 4294967295 does not fit 32 bits; the ratio is just above 2.
    const estimates r = estimate(INT32_MAX, {INT32_MIN});
    EXPECT_EQ(r.p[0], 1.0);
    EXPECT_DOUBLE_EQ(r.Lambda, -std::log(4294967295.0 / 2147483647.0));
}

TEST(CompleteSample, KeepsEveryDigitOfMAbove2To24)
{
    // M = 100000007 is no float: a conversion through single precision
    // would move the estimates by about 1e-7. Worked out apart from the
    // program in double precision.
    const estimates r = estimate(100000007, {50000001, 50000009});
    EXPECT_NEAR(r.Lambda, 1.3862944211198935, 1e-14);
    EXPECT_NEAR(r.p[0], 0.4999999422922031, 1e-14);
    EXPECT_NEAR(r.p[1], 0.5000000577077970, 1e-14);
}

TEST(CompleteSample, NegativeCountIsComputedAsTyped)
{
    // A ratio above 1 gives a positive logarithm and so a negative frequency.
    const estimates r = estimate(20, {-5, 5});
    EXPECT_LT(r.p[0], 0.0);
    EXPECT_GT(r.p[1], 1.0);
    EXPECT_NEAR(r.p[0] + r.p[1], 1.0, 1e-15);
}

TEST(CompleteSample, NegativeMGivesNotANumber)
{
    const estimates r = estimate(-5, {-10});
    EXPECT_TRUE(std::isnan(r.p[0]));
    EXPECT_TRUE(std::isnan(r.Lambda));
}

}  // namespace
}  // namespace allele_mle
