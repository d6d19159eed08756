#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "estimation.h"
#include "run_estimator.h"

namespace allele_mle {
namespace {

estimates estimate(std::int32_t N, const std::vector<std::int32_t>& z)
{
    return run_estimator(find_constrained_maxes, N, z);
}

double estimated_hosts_sampled(std::int32_t N, double Lambda)
{
    return N / (1.0 - std::exp(-Lambda));
}

struct count_set {
    std::int32_t N;
    std::vector<std::int32_t> z;
};

// Valid data: every count below N, the counts adding up to at least N.
const count_set valid_sets[] = {
    {58, {40, 30}},                     // the round trip from M = 100
    {10, {5, 5}},                       // adding up to N exactly: Lambda creeps towards 0
    {20, {10, 0, 15}},                  // an allele no host carries
    {500, {200, 150, 100, 61, 44, 3}},  // several, far apart
    {40, {15, 15, 15}},                 // equal counts
    {1000000, {999999, 1}},             // the slowest known: about ten thousand passes
    {7, {6, 6, 6, 6, 6, 6}},            // every count just below N
    {100000007, {50000001, 50000009}},  // N above 2^24, where a float loses digits
};

class PartialSampleValid : public ::testing::TestWithParam<count_set> {};

TEST_P(PartialSampleValid, StartsFromTheCompleteSampleEstimatesWithMEqualToN)
{
    const count_set& c = GetParam();
    std::vector<double> start(c.z.size());
    const double lambda = partial_sample_start(start, c.N, c.z);

    std::vector<double> complete(c.z.size());
    double complete_Lambda = 0.0;
    complete_sample_mles(complete, complete_Lambda, c.N, c.z);

    EXPECT_EQ(lambda, complete_Lambda);
    for (std::size_t j = 0; j < c.z.size(); ++j) {
        EXPECT_EQ(start[j], complete[j]) << "allele " << j + 1;
        EXPECT_EQ(std::signbit(start[j]), std::signbit(complete[j])) << "allele " << j + 1;
    }
}

// At the end the estimates satisfy the likelihood equations with M_hat in
// the place of M, to within what the stopping rule leaves.
TEST_P(PartialSampleValid, EndsAtAFixedPoint)
{
    const count_set& c = GetParam();
    const estimates r = estimate(c.N, c.z);
    const double M_hat = estimated_hosts_sampled(c.N, r.Lambda);

    EXPECT_GT(r.Lambda, 0.0);
    EXPECT_NEAR(std::accumulate(r.p.begin(), r.p.end(), 0.0), 1.0, 1e-12);
    for (std::size_t j = 0; j < c.z.size(); ++j) {
        const double term = -std::log((M_hat - c.z[j]) / M_hat);
        EXPECT_NEAR(r.Lambda * r.p[j], term, 4 * CONVERGENCE_TOLERANCE) << "allele " << j + 1;
    }
}

TEST_P(PartialSampleValid, EveryPassLowersLambda)
{
    const count_set& c = GetParam();
    std::vector<double> p(c.z.size());
    double lambda = partial_sample_start(p, c.N, c.z);
    double lambda_prev = 0.0;
    while (std::fabs(lambda_prev - lambda) > CONVERGENCE_TOLERANCE) {
        lambda_prev = lambda;
        lambda = partial_sample_pass(p, lambda_prev, c.N, c.z);
        ASSERT_LT(lambda, lambda_prev);
    }
}

INSTANTIATE_TEST_SUITE_P(CountSets, PartialSampleValid, ::testing::ValuesIn(valid_sets));

TEST(PartialSample, RoundTripThroughTheCompleteSampleMode)
{
    // M = 100 with counts 40 and 30 gives Lambda = 0.8675, so that
    // 100 * (1 - exp(-Lambda)) = 58 hosts are infected. From N = 58 the
    // iteration comes back to about M = 100 hosts, stopping a little above
    // the exact fixed point.
    const estimates r = estimate(58, {40, 30});
    EXPECT_NEAR(r.Lambda, 0.8679, 0.00005);
    EXPECT_NEAR(estimated_hosts_sampled(58, r.Lambda), 99.97, 0.01);
    EXPECT_NEAR(r.p[0], 0.5889, 0.00005);
}

TEST(PartialSample, EqualCountsShareEqually)
{
    const estimates r = estimate(40, {15, 15, 15});
    EXPECT_EQ(r.p[0], r.p[1]);
    EXPECT_EQ(r.p[1], r.p[2]);
}

TEST(PartialSample, ZeroCountGivesNegativeZero)
{
    const estimates r = estimate(20, {10, 0, 15});
    EXPECT_EQ(r.p[1], 0.0);
    EXPECT_TRUE(std::signbit(r.p[1]));
}

TEST(PartialSample, CountsAddingUpToNStopAtASmallPositiveLambda)
{
    // The fixed point is Lambda = 0; the iteration creeps towards it and
    // stops once a pass moves it by no more than the tolerance.
    const estimates r = estimate(10, {5, 5});
    EXPECT_GT(r.Lambda, 0.0);
    EXPECT_LT(r.Lambda, 0.05);
}

TEST(PartialSample, StartKeepsEveryDigitOfNAbove2To24)
{
    // N = 100000007 is no float: a conversion through single precision on
    // the way to the starting values would move them by about 1e-7. The
    // values are -ln((N - z_j) / N) and their shares, worked out apart from
    // the program in double precision.
    std::vector<double> p(2);
    const double lambda = partial_sample_start(p, 100000007, std::vector{50000001, 50000009});
    EXPECT_NEAR(lambda, 1.3862944211198935, 1e-14);
    EXPECT_NEAR(p[0], 0.4999999422922031, 1e-14);
    EXPECT_NEAR(p[1], 0.5000000577077970, 1e-14);
}

TEST(PartialSample, LambdaFarAbove2048EndsAfterOnePass)
{
    // Lambda = 200 ln(2147483647) = 4297.5125, where a float's steps are
    // 2^-11, wider than the tolerance: held in single precision, Lambda
    // would never come within the tolerance of its last value. In double
    // precision the first pass gives M_hat = N and so the same Lambda.
    const std::vector<std::int32_t> z(200, INT32_MAX - 1);
    const estimates r = estimate(INT32_MAX, z);
    EXPECT_NEAR(r.Lambda, 4297.512519378512, 1e-9);
    for (const double p_j : r.p) {
        EXPECT_NEAR(p_j, 0.005, 1e-15);
    }
}

TEST(PartialSample, NoAllelesAndNoInfectedHostsGiveLambdaZero)
{
    for (const std::int32_t N : {0, -3, INT32_MIN}) {
        const estimates r = estimate(N, {});
        EXPECT_EQ(r.Lambda, 0.0) << "N = " << N;
    }
}

// The estimator's refusals, as the table of docs/interactive.md gives them.
std::string count_not_below_N(int i, std::int32_t z_i, std::int32_t N)
{
    return "\n\nError!! z[" + std::to_string(i) + "] = " + std::to_string(z_i) +
           " which is >= N = " + std::to_string(N) +
           " in function\nfind_constrained_maxes().  ...Exiting to System...\n\n";
}

const std::string sum_below_N =
    "\n\nError!  The sum of the z_j's is less than N, the"
    "\nnumber of infected hosts.  This can't be.  Please review"
    "\nyour data and try again.   ....Exiting to System....\n\n";

// The estimator prints its refusal on standard output, but a death test
// reads the dying process's standard error: this sends the one to the other
// (after what is already buffered) before the estimator runs.
void estimate_with_stdout_on_stderr(std::int32_t N, const std::vector<std::int32_t>& z)
{
    std::fflush(stdout);
    if (dup2(STDERR_FILENO, STDOUT_FILENO) != STDOUT_FILENO) {
        return;  // the death test then fails: the process did not die
    }
    estimate(N, z);
}

TEST(PartialSample, DifferencesBeyond32BitsAreExact)
{
    // N - z = 4294967294 and a sum of counts far below -2^31: both are
    // taken in 64 bits, and the sum, below N, is refused.
    EXPECT_EXIT(estimate_with_stdout_on_stderr(INT32_MAX - 1, {INT32_MIN, INT32_MIN}),
                ::testing::ExitedWithCode(1), ::testing::Eq(sum_below_N));
}

// Data that cannot be right end the process with status 1 and a message
// that must match in full.
struct bad_set {
    const char* what;
    std::int32_t N;
    std::vector<std::int32_t> z;
    std::string message;
};

class PartialSampleRefused : public ::testing::TestWithParam<bad_set> {};

TEST_P(PartialSampleRefused, EndsTheProcessWithStatus1AndItsMessage)
{
    const bad_set& c = GetParam();
    EXPECT_EXIT(estimate_with_stdout_on_stderr(c.N, c.z), ::testing::ExitedWithCode(1),
                ::testing::Eq(c.message))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    BadData, PartialSampleRefused,
    ::testing::Values(
        bad_set{"a count equal to N", 10, {10}, count_not_below_N(0, 10, 10)},
        bad_set{"a later count equal to N", 10, {4, 10, 5}, count_not_below_N(1, 10, 10)},
        // The dialogue refuses a count above N before the estimator sees it;
        // called through the library, the estimator refuses it itself.
        bad_set{"a count above N", 10, {11, 5}, count_not_below_N(0, 11, 10)},
        bad_set{"counts adding up to less than N", 10, {3, 4}, sum_below_N},
        bad_set{"no alleles but infected hosts", 5, {}, sum_below_N},
        bad_set{"N = 0 with an allele", 0, {-1}, sum_below_N},
        bad_set{"negative N with a count below it", -3, {-5}, sum_below_N},
        bad_set{
            "the lowest N", INT32_MIN, {INT32_MIN}, count_not_below_N(0, INT32_MIN, INT32_MIN)}));

}  // namespace
}  // namespace allele_mle
