// The exact fit: its optimum against the likelihood equations, the closed
// form and the fixed-point iteration; its statuses; and its intervals, whose
// ends must sit where the profile log-likelihood has dropped by the cut-off.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// g++ 12 takes the tables below, vectors within vectors, for uninitialised
// memory when it destroys their temporaries (a known false alarm).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "estimation.h"
#include "fit.h"
#include "fit_internal.h"

namespace {

using allele_mle::fit;
using allele_mle::fit_status;
using allele_mle::sample_model;

// Shorthands for the two sample models, so each table row can name its model in one word.
constexpr auto complete = sample_model::complete;
constexpr auto partial = sample_model::partial;
// Serves both as the direction for std::nextafter when stepping up to the next double and as the
// expected value of an end or estimate that lies at infinity.
constexpr double infinity = std::numeric_limits<double>::infinity();

// One input to fit. n is M, the hosts sampled, for a complete sample, or N, the infected hosts,
// for a partial one, as the refusal messages below word it. It is 64-bit so that it can reach
// MAX_HOSTS, which those messages give as 9007199254740992.
struct data_set {
    sample_model model;
    std::int64_t n;
    std::vector<std::int64_t> counts;
};

// Builds the SCOPED_TRACE label for a data set: the model's name, then " n=" and n, then each
// count after a space. A partial set of 58 hosts with counts 40 and 30 gives the model's name
// followed by " n=58 40 30".
std::string describe(const data_set& data)
{
    std::string text =
        std::string(allele_mle::name_of(data.model)) + " n=" + std::to_string(data.n);
    for (const std::int64_t z : data.counts) {
        text += ' ';
        text += std::to_string(z);
    }
    return text;
}

// Partial samples with an interior optimum, and the root of
// g(Lambda) = Lambda + sum ln(1 - (z_j / N)(1 - exp(-Lambda))) worked out to
// 25 digits (by bisection at 60 digits).
struct rooted_set {
    // The number of infected hosts; every count must lie in 0..N.
    std::int64_t N;
    std::vector<std::int64_t> counts;
    // The 25-digit literal is rounded by the compiler to the nearest double. The test therefore
    // compares against that double, not against the full root.
    double root;
};

// The first rows have comfortable roots. The last three need g's small difference of large terms
// resolved to the last place.
const std::vector<rooted_set> rooted_sets = {
    {58, {40, 30}, 0.8675005677047230621181528},
    {3, {2, 2}, 1.386294361119890618834464},
    {20, {9, 7, 5, 2}, 0.4202262631599598577204508},
    {200, {120, 90, 61, 30, 1, 0}, 1.400926678196060489463353},
    {50, {49, 48, 47}, 9.940039072105027659927426},
    {2147483647, {2147483646, 2147483646}, 42.97512519285396403377007},
    // Barely identified: the counts add up to just above N, or the largest
    // nearly fills it, and g is a small difference of large terms.
    {1000, {400, 300, 200, 100, 1}, 0.002854237438401345044406748},
    {100000007, {50000001, 50000009}, 1.1999999160000139199979e-7},
    {1000000, {999999, 2}, 0.6931481805614453117505692},
};

// partial_sample_lambda alone, without the rest of the fit, must land within four units of the
// double nearest each reference root.
TEST(PartialSampleLambda, IsTheRootOfGToAFewUnitsInTheLastPlace)
{
    for (const rooted_set& data : rooted_sets) {
        SCOPED_TRACE(std::to_string(data.N));
        const double lambda = allele_mle::partial_sample_lambda(data.N, data.counts);
        // The spacing from the root to the next double up. For the root 0.8675, which lies in
        // [0.5, 1), this is 2^-53, about 1.1e-16, so the tolerance is about 4.4e-16.
        const double unit = std::nextafter(data.root, infinity) - data.root;
        EXPECT_NEAR(lambda, data.root, 4 * unit);
    }
}

// For a complete sample, fit's estimates must match complete_sample_mles, with every table fitted
// at M = 100.
TEST(Fit, CompleteSampleEqualsTheClosedForm)
{
    // The tables cover two alleles, a single one, a count of 99 next to M, equal counts, and
    // leading zeros. They are held as 32-bit counts for complete_sample_mles and widened to 64
    // bits for fit.
    const std::vector<std::vector<std::int32_t>> tables = {
        {40, 30}, {1}, {99, 1, 0, 50}, {5, 5, 5, 5, 5}, {0, 0, 7}};
    for (const auto& table : tables) {
        const std::int32_t M = 100;
        std::vector<double> p(table.size());
        double lambda = 0.0;
        // Writes the closed-form frequencies into p and Lambda into lambda, which the comparisons
        // below read.
        allele_mle::complete_sample_mles(p, lambda, M, table);
        const std::vector<std::int64_t> counts(table.begin(), table.end());
        const auto result = fit(complete, M, counts);
        ASSERT_EQ(result.status, fit_status::ok);
        // The closed form's ln((M - z) / M) is itself exact only to some
        // units in the last place of the ratio.
        EXPECT_NEAR(*result.lambda.value, lambda, 1e-13 * lambda);
        for (std::size_t j = 0; j < p.size(); ++j) {
            // Only the magnitude of the closed form's frequency is compared, so its sign plays no
            // part.
            EXPECT_NEAR(*result.frequencies[j].value, std::fabs(p[j]), 1e-13);
        }
    }
}

TEST(Fit, PartialSampleAgreesWithTheIterationRunToTheEnd)
{
    // Where the counts add up to barely more than N the iteration creeps,
    // and where a count nearly fills N its terms lose digits, so these are
    // the sets on which it ends near the optimum.
    const std::vector<data_set> sets = {
        {partial, 58, {40, 30}},     {partial, 3, {2, 2}},
        {partial, 20, {9, 7, 5, 2}}, {partial, 200, {120, 90, 61, 30, 1, 0}},
        {partial, 50, {49, 48, 47}},
    };
    for (const data_set& data : sets) {
        SCOPED_TRACE(describe(data));
        // partial_sample_start and partial_sample_pass take 32-bit values. The sets here are small
        // enough to narrow without loss.
        const std::int32_t N = static_cast<std::int32_t>(data.n);
        const std::vector<std::int32_t> z(data.counts.begin(), data.counts.end());
        std::vector<double> p(z.size());
        // Fills p with the iteration's starting frequencies and returns the starting Lambda.
        double lambda = allele_mle::partial_sample_start(p, N, z);
        // Starting previous at 0 makes the loop run at least once, unless the starting Lambda is
        // itself within 1e-13 of 0.
        double previous = 0.0;
        // Passes repeat until two successive Lambdas differ by at most 1e-13. There is no cap on
        // the number of passes, so the loop relies on the iteration settling for each of these
        // sets.
        while (std::fabs(previous - lambda) > 1e-13) {
            previous = lambda;
            // Each pass takes the previous Lambda and updates p in place, so p always belongs to
            // the latest pass.
            lambda = allele_mle::partial_sample_pass(p, previous, N, z);
        }
        const auto result = fit(partial, data.n, data.counts);
        ASSERT_EQ(result.status, fit_status::ok);
        // The tolerance is looser than the loop's stopping rule, because the iteration can stop
        // while still creeping towards the optimum.
        EXPECT_NEAR(*result.lambda.value, lambda, 1e-11 * lambda);
        for (std::size_t j = 0; j < p.size(); ++j) {
            EXPECT_NEAR(*result.frequencies[j].value, p[j], 1e-11);
        }
    }
}

// Every data set whose intervals come from a profile, at three levels.
const std::vector<data_set> profiled_sets = {
    {partial, 58, {40, 30}},
    {complete, 100, {40, 30}},
    {partial, 20, {9, 7, 5, 2}},
    {partial, 200, {120, 90, 61, 30, 1, 0}},
    {complete, 20, {3, 0, 11, 19}},
    {complete, 10, {3, 0}},           // one allele seen: p = 1
    {partial, 1000000, {999999, 2}},  // Lambda near 0.69, barely identified
    {partial, 20, {8, 6, 4, 2}},      // lambda_zero: the counts add up to N
    {partial, 1000000, {999999, 1}},  // lambda_zero
    {complete, 50, {50, 10, 3}},      // lambda_infinite
    {partial, 10, {10, 3}},           // lambda_infinite
    {partial, 2147483647, {2147483646, 2147483646}},
    {partial, 20, {11, 11, 11, 0}},        // equal counts: the path's ends round alike
    {partial, 1000000, {500000, 500001}},  // Lambda near 4e-6: terms of ten million cancel
    {partial, 1000000, {999999, 1, 1}},
};

// Whether the profile's drop at end is within 1e-9 of the cut-off, or, where
// the doubles next to end are farther apart than that in drop (an end very
// near 1, say), whether the cut-off lies between their drops.
template <class Drop>
::testing::AssertionResult sits_at_cutoff(Drop drop, const double end, const double cutoff)
{
    // The drop of the profile log-likelihood below its maximum, taken at the reported end. At
    // level 0.95 the two-sided cut-off is 3.8415 / 2, about 1.9207.
    const double at_end = drop(end);
    // The first way to pass: the drop at the end itself is within 1e-9 of the cut-off.
    if (std::fabs(at_end - cutoff) <= 1e-9) {
        return ::testing::AssertionSuccess();
    }
    // std::nextafter towards 0.0 gives the neighbour below a positive end, and towards infinity
    // the neighbour above. Each neighbour's drop is measured relative to the cut-off.
    const double below = drop(std::nextafter(end, 0.0)) - cutoff;
    const double above = drop(std::nextafter(end, infinity)) - cutoff;
    // A product of zero or less means the two neighbours' drops lie on either side of the cut-off,
    // or one of them meets it. The cut-off is then crossed within one unit of the end, even where
    // the drop changes by more than 1e-9 per unit.
    if (below * above <= 0.0) {
        return ::testing::AssertionSuccess();
    }
    // The message reports the end and its drop, so a failing case shows how far it missed.
    return ::testing::AssertionFailure()
           << "the drop at " << end << " is " << at_end << ", not the cut-off " << cutoff;
}

// Every profiled set is fitted at three levels, and each end that was found by a search is checked
// against the profile itself.
TEST(Fit, IntervalEndsSitWhereTheProfileHasDroppedByTheCutoff)
{
    for (const double level : {0.95, 0.9, 0.99}) {
        for (const data_set& data : profiled_sets) {
            SCOPED_TRACE(describe(data) + " level " + std::to_string(level));
            const auto result = fit(data.model, data.n, data.counts, level);
            // Any status other than ok puts Lambda's estimate on a boundary, at 0 or at infinity.
            // Lambda's ends are then held to the one-sided cut-off.
            const bool boundary = result.status != fit_status::ok;
            const double lambda_cutoff = allele_mle::likelihood_cutoff(level, boundary);
            // Ends at exactly 0 or at infinity are the bounds of Lambda's range, not the result of
            // a search, so the check below skips them.
            for (const std::optional<double> end : {result.lambda.lower, result.lambda.upper}) {
                if (*end > 0.0 && std::isfinite(*end)) {
                    // Captures the data set by reference, so the profile is always taken on the
                    // same counts that were fitted.
                    auto drop = [&](const double lambda) {
                        return allele_mle::profile_drop_lambda(data.model, data.n, data.counts,
                                                               lambda);
                    };
                    EXPECT_TRUE(sits_at_cutoff(drop, *end, lambda_cutoff)) << "Lambda";
                }
            }
            // Frequencies always take the two-sided cut-off, whatever Lambda's status.
            const double frequency_cutoff = allele_mle::likelihood_cutoff(level, false);
            for (std::size_t j = 0; j < result.frequencies.size(); ++j) {
                const auto& p = result.frequencies[j];
                for (const std::optional<double> end : {p.lower, p.upper}) {
                    // An absent end, as for a frequency without an interval, is skipped. So is an
                    // end at 0 or 1, because such an end is the frequency's own bound.
                    if (end && *end > 0.0 && *end < 1.0) {
                        auto drop = [&](const double pi) {
                            return allele_mle::profile_drop_frequency(data.model, data.n,
                                                                      data.counts, j, pi);
                        };
                        EXPECT_TRUE(sits_at_cutoff(drop, *end, frequency_cutoff)) << "p_" << j;
                    }
                }
            }
        }
    }
}

// The same check as on the fixed sets, but on 400 accepted random sets at level 0.95.
TEST(Fit, IntervalEndsSitOnTheCutoffForRandomData)
{
    // Counts drawn at random (a fixed seed), many of them near 0 or near n,
    // where the searches are hardest; every status comes up.
    std::mt19937_64 draw(20261212);
    // Host numbers from 2 up to a million. Each set draws one of them as its n.
    const std::array<std::int64_t, 10> hosts = {2, 3, 5, 10, 20, 50, 200, 1000, 10000, 1000000};
    int fitted = 0;
    // Only accepted sets count towards the 400, so rejected draws do not shorten the run.
    while (fitted < 400) {
        const data_set data = [&] {
            // The parity of one draw picks the model, and a second draw picks n from the list.
            data_set d{draw() % 2 == 0 ? complete : partial, hosts[draw() % hosts.size()], {}};
            // Between 1 and 8 alleles.
            d.counts.resize(1 + draw() % 8);
            for (std::int64_t& z : d.counts) {
                // Each count is uniform over 0..n, so counts equal to 0 or to n can come up.
                z = static_cast<std::int64_t>(draw() % static_cast<std::uint64_t>(d.n + 1));
                // About one count in four is divided by 10, which pulls it towards 0, where the
                // searches are hardest.
                z = draw() % 4 == 0 ? z / 10 : z;
            }
            return d;
        }();
        // check_data gives a message for data it refuses, for example partial counts that add up
        // to less than N. Those draws are skipped and a new one is made.
        if (allele_mle::check_data(data.model, data.n, data.counts)) {
            continue;
        }
        ++fitted;
        SCOPED_TRACE(describe(data));
        const auto result = fit(data.model, data.n, data.counts);
        // As in the fixed test, a status other than ok selects the one-sided cut-off for Lambda.
        const double lambda_cutoff =
            allele_mle::likelihood_cutoff(0.95, result.status != fit_status::ok);
        for (const std::optional<double> end : {result.lambda.lower, result.lambda.upper}) {
            if (*end > 0.0 && std::isfinite(*end)) {
                auto drop = [&](const double lambda) {
                    return allele_mle::profile_drop_lambda(data.model, data.n, data.counts, lambda);
                };
                EXPECT_TRUE(sits_at_cutoff(drop, *end, lambda_cutoff)) << "Lambda";
            }
        }
        const double frequency_cutoff = allele_mle::likelihood_cutoff(0.95, false);
        for (std::size_t j = 0; j < result.frequencies.size(); ++j) {
            for (const std::optional<double> end :
                 {result.frequencies[j].lower, result.frequencies[j].upper}) {
                if (end && *end > 0.0 && *end < 1.0) {
                    auto drop = [&](const double pi) {
                        return allele_mle::profile_drop_frequency(data.model, data.n, data.counts,
                                                                  j, pi);
                    };
                    EXPECT_TRUE(sits_at_cutoff(drop, *end, frequency_cutoff)) << "p_" << j;
                }
            }
        }
    }
}

// Each interval must contain its estimate, and an interval at level 0.99 must be at least as wide
// as the one at 0.9.
TEST(Fit, IntervalsHoldTheEstimateAndWidenWithTheLevel)
{
    // Dereferences both ends, so it is applied only to estimates whose ends exist.
    auto width = [](const allele_mle::estimate& e) { return *e.upper - *e.lower; };
    for (const data_set& data : profiled_sets) {
        SCOPED_TRACE(describe(data));
        const auto narrow = fit(data.model, data.n, data.counts, 0.9);
        const auto wide = fit(data.model, data.n, data.counts, 0.99);
        // Both Lambda and psi must contain their values at the wider level. Ends at 0 or infinity
        // still satisfy these inequalities.
        for (const auto* e : {&wide.lambda, &wide.psi}) {
            EXPECT_LE(*e->lower, *e->value);
            EXPECT_GE(*e->upper, *e->value);
        }
        // Strict widening is checked only when both of Lambda's ends are interior. An end at 0 or
        // at infinity is the same at every level.
        if (std::isfinite(*wide.lambda.upper) && *wide.lambda.lower > 0.0) {
            EXPECT_GT(width(wide.lambda), width(narrow.lambda));
        }
        double sum = 0.0;
        for (std::size_t j = 0; j < wide.frequencies.size(); ++j) {
            const auto& p = wide.frequencies[j];
            // Frequencies without an estimate are skipped, as happens when no allele is seen or
            // Lambda is infinite.
            if (!p.value) {
                continue;
            }
            sum += *p.value;
            EXPECT_LE(0.0, *p.lower);
            EXPECT_LE(*p.lower, *p.value);
            EXPECT_LE(*p.value, *p.upper);
            EXPECT_LE(*p.upper, 1.0);
            // The comparison is not strict, because an end held at its bound of 0 or 1 does not
            // move with the level.
            EXPECT_GE(width(p), width(narrow.frequencies[j]));
        }
        // The estimated frequencies must sum to 1 within 1e-15, whenever the first allele has an
        // estimate.
        if (wide.frequencies[0].value) {
            EXPECT_NEAR(sum, 1.0, 1e-15);
        }
    }
}

// psi is Lambda / (1 - e^-Lambda). At Lambda 0.8675, e^-Lambda is about 0.420, so psi is about
// 0.8675 / 0.580, or 1.496. Because psi increases with Lambda, its ends are psi of Lambda's ends.
TEST(Fit, PsiIsLambdaPerInfectedHostAndItsIntervalLambdasMapped)
{
    const auto result = fit(partial, 58, std::vector<std::int64_t>{40, 30});
    auto psi = [](const double lambda) { return lambda / (1.0 - std::exp(-lambda)); };
    EXPECT_NEAR(*result.lambda.value, 0.867501, 5e-7);
    // EXPECT_DOUBLE_EQ allows four units in the last place, so psi may be computed by another
    // route than this lambda.
    EXPECT_DOUBLE_EQ(*result.psi.value, psi(*result.lambda.value));
    EXPECT_DOUBLE_EQ(*result.psi.lower, psi(*result.lambda.lower));
    EXPECT_DOUBLE_EQ(*result.psi.upper, psi(*result.lambda.upper));
}

// Exact values, from tests/reference/fit_reference.py: the model's
// formulas at 50 digits, with their own root searches (not this code's).
// Each case names the data set and the level; every estimate and end must be
// the double nearest its exact value, whatever the search's path.
struct exact_triple {
    // long double keeps more digits than the double under test. ulps_from then rounds each exact
    // value to double itself.
    long double value;
    long double lower;
    long double upper;
};

struct exact_frequency {
    // The index of the allele in the case's counts. Only the listed alleles are checked.
    std::size_t allele;
    exact_triple p;
};

struct reference_case {
    const char* fault;  // what a wrong fit did here
    data_set data;
    // The confidence level passed to fit for this case.
    double level;
    exact_triple lambda;
    std::vector<exact_frequency> frequencies;
};

// 2^53, the same value as the largest n in the refusal messages.
constexpr std::int64_t two_53 = std::int64_t{1} << 53;

// Each estimate and end here must come out as the double nearest its exact value, at most half a
// unit off.
const std::vector<reference_case> reference_cases = {
    {"sums in the order of the alleles: Lambda one unit off",
     {complete, 441, {23, 138, 36}},
     0.95,
     {0.51403332119987338305L, 0.44516371017961369205L, 0.58976707113856893566L},
     {{0, {0.10420227777658487188L, 0.068314003749947361706L, 0.14952568665951058702L}},
      {1, {0.73013179196518067627L, 0.66716930616716096519L, 0.78710757783030181891L}},
      {2, {0.16566593025823445185L, 0.11989217009366070033L, 0.21968673000802004278L}}}},
    {"ends one unit off, the neighbour taken depending on the search's path (a batch case)",
     {complete, 100, {40, 30, 3}},
     0.95,
     {0.89795977518943160804L, 0.70596226082859879341L, 1.1227115531509907767L},
     {{0, {0.56887361536682201547L, 0.45362016168458110613L, 0.67858784975945269384L}},
      {1, {0.39720592591521042426L, 0.28996054773121913655L, 0.51213510552890577534L}},
      {2, {0.033920458717967560272L, 0.0085181584771102054855L, 0.086136912425177067796L}}}},
    {"20 distinct counts at Lambda near 4.65: the singleton's lower end 6 units off, and an "
     "end 0.002 units from the midpoint of two doubles",
     {partial, 400, {1,  11, 21,  31,  40,  48,  57,  65,  73,  81,
                     88, 96, 103, 110, 116, 123, 129, 135, 141, 147}},
     0.95,
     {4.6500759801740038678L, 4.4193955299767405478L, 4.8881350859012344621L},
     {{0, {0.00053314578554746282144L, 0.000030427028249320557482L, 0.0023456993907877484875L}},
      {2, {0.011483408928025979482L, 0.0072585909621053017693L, 0.017078362855198967373L}},
      {5, {0.027210408056888547726L, 0.020281141887659383104L, 0.035522250606088570133L}},
      {19, {0.097317828779668853421L, 0.082995636848464878052L, 0.11302937487937727363L}}}},
    {"one allele seen beside a count of 0: the lower end depends on the frequency search's "
     "updated guess",
     {complete, 10, {5, 0}},
     0.95,
     {0.69314718055994530942L, 0.24540676075423775803L, 1.5250334824350653077L},
     {{0, {1.0L, 0.7462538659778310426L, 1.0L}}, {1, {0.0L, 0.0L, 0.2537461340221689574L}}}},
    {"a drop from the optimum 1.7e-17 off, from q of the allele of 327 taken as n - z x, "
     "which loses digits where z x is near n, and which the bound did not count: the upper "
     "end of the allele of 184, 0.001 units from a midpoint, one unit low",
     {partial, 328, {327, 2, 1, 58, 149, 130, 94, 217, 268, 184}},
     0.99,
     {11.044829393220740686L, 9.1660018663300372699L, 15.362223782005193422L},
     {{5, {0.045698858238929668822L, 0.031076736119289920667L, 0.061019975727133758136L}},
      {9, {0.074530793933216551026L, 0.05154244538408260245L, 0.096871517790555201916L}}}},
    {"a drop whose 1 + y is taken from theta and theta-hat themselves, and which moves with "
     "theta-hat only at the second order, corrected for theta-hat's rounding as if at the "
     "first: the lower end of the allele of 1, 0.004 units from a midpoint, one unit low",
     {complete, 219, {143, 144, 0,  23, 1,  0, 100, 0, 199, 73,
                      151, 74,  82, 0,  73, 6, 30,  2, 197, 1}},
     0.99,
     {10.597551067257834191L, 9.7154529325817045726L, 11.569463011307769117L},
     {{4, {0.00043186081372628333561L, 5.8359066633739040921e-6L, 0.0026495446274879039827L}}}},
    {"a partial lambda_zero sample with a count above 2^24: the estimate lost to float; "
     "Lambda's upper end 100 units off",
     {partial, 16777218, {16777217, 1}},
     0.95,
     {0.0L, 0.0L, 1.3527717712431942842L},
     {{0, {0.99999994039536233004L, 0.999999737559608734L, 0.99999999659902231577L}}}},
    {"the last digits of frequency ends: a step scale or end tolerance",
     {complete, 100, {99, 1}},
     0.95,
     {4.6152205218415928092L, 3.1497674715115027576L, 7.4742086551271732223L},
     {{0, {0.99782234980843535159L, 0.98979314001377741334L, 0.99987826856981989139L}},
      {1, {0.0021776501915646484103L, 0.00012173143018010861151L, 0.010206859986222586657L}}}},
    {"the last digits of frequency ends at Lambda = 0",
     {partial, 10, {9, 1}},
     0.95,
     {0.0L, 0.0L, 1.4352488685474808748L},
     {{0, {0.9L, 0.62836419063170870753L, 0.9940088799325409084L}},
      {1, {0.1L, 0.0059911200674590915982L, 0.37163580936829129247L}}}},
    {"a frequency within 1e-10 of 1; thetas below 1e-9 cut off",
     {complete, 1000000000, {999999999, 1}},
     0.95,
     {20.723265837946411157L, 19.240975147174984026L, 23.58693630540402706L},
     {{0, {0.99999999995174505754L, 0.99999999978672783744L, 0.99999999999724968496L}},
      {1, {4.8254942455493579278e-11L, 2.7503150382597949881e-12L, 2.1327216255542575518e-10L}}}},
    {"n above 2^31 in a complete sample",
     {complete, 10000000000, {5000000000}},
     0.95,
     {0.69314718055994530942L, 0.69312758111217222249L, 0.69316678039186427842L},
     {}},
    {"a 32-bit n or count gives [0, inf]",
     {complete, two_53, {1, 2}},
     0.95,
     {3.3306690738754699294e-16L, 8.2829858102541819555e-17L, 8.6367428388421073531e-16L},
     {{0, {0.333333333333333321L, 0.02272481193082070641L, 0.83918024519267979646L}},
      {1, {0.666666666666666679L, 0.16081975480732020354L, 0.97727518806917929359L}}}},
    {"a 32-bit difference gives 1e-63; extended precision leaves ends 1e-13 off",
     {partial, 1000000000000, {510000000000, 510000000000}},
     0.95,
     {0.080010669227398322868L, 0.080009571213284423452L, 0.080011767251362348551L},
     {{0, {0.5L, 0.49999902960853119256L, 0.50000097039146880744L}},
      {1, {0.5L, 0.49999902960853119256L, 0.50000097039146880744L}}}},
    {"a float in the frequency limit at Lambda = 0 collapses an interval",
     {partial, 1000000000, {966989253, 33010746, 1}},
     0.8,
     {0.0L, 0.0L, 1.1094976128394016392e-8L},
     {{0, {0.966989253L, 0.96698201188819155604L, 0.9669964930891801766L}},
      {1, {0.033010746L, 0.033003505910925750955L, 0.033017987111702518591L}},
      {2, {1.0e-9L, 1.9708940953014407353e-10L, 2.8784333902330023878e-9L}}}},
    {"the large-Lambda branch of the Newton slope (a dropped slope hangs)",
     {partial, 1000, std::vector<std::int64_t>(120, 999)},
     0.95,
     {828.93063347785644625L, 808.09329244838682275L, 851.05065125996431154L},
     {{0, {1.0L / 120, 0.0065483111467841748873L, 0.011756232789308624223L}},
      {119, {1.0L / 120, 0.0065483111467841748873L, 0.011756232789308624223L}}}},
    {"the stationarity of a frequency's profile lost to n itself: ends 8 % and 21 % off; "
     "a frequency within 1e-16 of 1 whose lower end was 0.5",
     {complete, two_53, {two_53 - 1, 1}},
     0.95,
     {36.73680056967710151L, 35.254509877204164518L, 39.60047103760618789L},
     {{0,
       {1.0L - 3.0221004752970923152e-18L, 1.0L - 1.3322686591912766647e-17L,
        1.0L - 1.7237714943394051259e-19L}},
      {1, {3.0221004752970923152e-18L, 1.7237714943394051259e-19L, 1.3322686591912766647e-17L}}}},
    {"Lambda's ends 1e-4 off at the largest n, its log-likelihoods rounded; the rare "
     "alleles' upper end 24 % off and the common one's lower end 4 units, a partial "
     "profile's stationarity lost to n",
     {partial, two_53, {two_53 - 1, 1, 1}},
     0.95,
     {0.69314718055994539268L, 0.038818480823070543005L, 3.2682052906438824769L},
     {{0,
       {1.0L - 1.6017132519074588284e-16L, 1.0L - 5.5432099743461943819e-16L,
        1.0L - 2.3791423604019104643e-17L}},
      {1, {8.008566259537294142e-17L, 4.3231511361224067795e-18L, 3.9010921236227606232e-16L}},
      {2, {8.008566259537294142e-17L, 4.3231511361224067795e-18L, 3.9010921236227606232e-16L}}}},
    {"a partial sample whose counts barely pass N, every theta near 1e-15: frequency ends "
     "9e-12 and 0.2 % off, the stationarity's terms of the order of n / Lambda cancelling",
     {partial, two_53, {two_53 / 2, two_53 / 2 + 1, 7}},
     0.95,
     {3.5527136788004954073e-15L, 1.6235324806480348968e-15L, 6.6131753110763912377e-15L},
     {{0, {0.49999999999999955591L, 0.49999998967421141301L, 0.50000001032578769881L}},
      {1, {0.49999999999999966693L, 0.49999998967421152403L, 0.50000001032578780984L}},
      {2, {7.7715611723760819779e-16L, 3.33931144140212487e-16L, 1.5029882491578235361e-15L}}}},
    {"1,000 alleles seen in all hosts but one: frequency ends 6e-7 and 3e-5 off, the "
     "stationarity's terms of the order of n * p cancelling",
     {complete, two_53, std::vector<std::int64_t>(1000, two_53 - 1)},
     0.95,
     {36736.800569677101399L, 36675.454750364708659L, 36799.426984566064617L},
     {{0, {0.001L, 0.00095964713293861304682L, 0.0010778818879506187975L}},
      {999, {0.001L, 0.00095964713293861304682L, 0.0010778818879506187975L}}}},
    {"the same as a partial sample, whose stationarity has beta's terms of the order of n too",
     {partial, two_53, std::vector<std::int64_t>(1000, two_53 - 1)},
     0.95,
     {36736.800569677101399L, 36675.454750364708659L, 36799.426984566064617L},
     {{0, {0.001L, 0.00095964713293861304682L, 0.0010778818879506187975L}},
      {999, {0.001L, 0.00095964713293861304682L, 0.0010778818879506187975L}}}},
    {"level 1 - 1e-11: a rare allele's lower end near 5.6e-6, where the drop from the optimum "
     "takes ln(1 + y) at y near -1 (1 + y from theta and theta-hat, not from y: a unit and a half "
     "off), its end 0.021 units from a midpoint",
     {complete, 100, {40, 30, 3}},
     0.99999999999,
     {0.89795977518943160804L, 0.35651936378647871454L, 1.8333632485871801509L},
     {{0, {0.56887361536682201547L, 0.20123179664130912516L, 0.88277797187995193983L}},
      {1, {0.39720592591521042426L, 0.09798197064781399267L, 0.77243872117966507199L}},
      {2, {0.033920458717967560272L, 5.6038909838169550481e-6L, 0.32883538956940996897L}}}},
    {"a partial lambda_zero sample of a million hosts: the singleton's lower end 381 units "
     "off, ln(1 - pi) of the others' limit shares taken in extended precision from 1 - pi",
     {partial, 1000000, {999999, 1}},
     0.95,
     {0.0L, 0.0L, 1.3527724685257357663L},
     {{0, {0.999999L, 0.99999559698738895634L, 0.9999999429410306804L}},
      {1, {1.0e-6L, 5.7058969319600737816e-8L, 4.4030126110436631864e-6L}}}},
    {"a partial lambda_zero sample of 41,943,040 hosts: the best log-likelihood took the share "
     "z / N near 1 rounded in extended precision (2e-12 off, against a bound of 2e-16); the "
     "singletons' ends 490 and 2,870 units off",
     {partial, 41943040, {41943038, 1, 1}},
     0.99,
     {0.0L, 0.0L, 1.3529736342827464162L},
     {{0, {0.99999995231628417969L, 0.99999980641000388145L, 0.99999999639832731194L}},
      {1, {2.384185791015625e-8L, 3.2222983380554109421e-10L, 1.4616889994285243851e-7L}},
      {2, {2.384185791015625e-8L, 3.2222983380554109421e-10L, 1.4616889994285243851e-7L}}}},
    {"a partial lambda_zero sample of 167,772,160 hosts: whether the best Lambda for pi is 0 "
     "taken from a difference of terms of N / Lambda in double; the rare allele's lower end "
     "2e10 units off",
     {partial, 167772160, {167772157, 3}},
     0.95,
     {0.0L, 0.0L, 0.45092391550614514759L},
     {{0, {0.99999998211860656738L, 0.99999995363184061445L, 0.99999999555310582409L}},
      {1, {1.78813934326171875e-8L, 4.4468941759051195903e-9L, 4.6368159385546834255e-8L}}}},
    {"the same beyond 2^32 hosts, where the slope at a small Lambda is taken apart from n: "
     "p(z=36)'s ends 10 and 9 units off",
     {partial, 8589935537, {8589935399, 40, 36, 49, 13}},
     0.95,
     {0.0L, 0.0L, 0.0098026937751057173274L},
     {{0, {0.99999998393468735527L, 0.99999998110320379982L, 0.99999998646812668149L}},
      {1, {4.6566123607919224365e-9L, 3.3585964380614122976e-9L, 6.2524470470193316437e-9L}},
      {2, {4.1909511247127301929e-9L, 2.9667625565439322342e-9L, 5.7129232237376669688e-9L}},
      {3, {5.7043501419701049847e-9L, 4.2526195253562279419e-9L, 7.4539577904957814622e-9L}},
      {4, {1.5133990172573747919e-9L, 8.3253335139208539419e-10L, 2.4914269250189465435e-9L}}}},
    {"level 1 - 1e-11 with N one short of the counts' sum: Lambda's lower end, near 3e-13, "
     "sought to a tolerance of its distance from the optimum, 200 times too large (psi below 1)",
     {partial, 1143, {1010, 134}},
     0.99999999999,
     {0.008481261210853782378L, 2.7180308246259856861e-13L, 0.23053482670062077966L},
     {{0, {0.88320257364217428452L, 0.80864987302127502777L, 0.93736969790746277403L}},
      {1, {0.11679742635782571548L, 0.062630302092537225969L, 0.19135012697872497223L}}}},
    {"a partial lambda_zero sample at level 1/2 + 1e-7 (a one-sided cut-off of 3e-14): "
     "Lambda's upper end 1 % off, the profile's inner steps from the last test's t, four "
     "halvings at most, leaving a theta below 0",
     {partial, 6, {5, 0, 1}},
     0.5000001,
     {0.0L, 0.0L, 3.7699111803391913794e-14L},
     {{0, {0.83333333333333333333L, 0.71551579451460518636L, 0.91829684641120488536L}},
      {1, {0.0L, 0.0L, 0.037201745754902445428L}},
      {2, {0.16666666666666666667L, 0.081703153588795114636L, 0.28448420548539481364L}}}},
    {"the same at 1,000 hosts: Lambda's upper end, near 1.2e-16, two units off: the path's t in "
     "double left the top allele a unit of Lambda off the path, whose curvature there, some "
     "1 / theta^2, made the bound of forty digits too wide to tell its midpoints",
     {partial, 1000, {600, 300, 100}},
     0.5000001,
     {0.0L, 0.0L, 1.1635528334380250631e-16L},
     {{0, {0.6L, 0.58952168864577385676L, 0.61041766146530894638L}},
      {1, {0.3L, 0.29028737980626333569L, 0.30983391960659918611L}},
      {2, {0.1L, 0.093722675114501649193L, 0.10651991592554754987L}}}},
    {"the same at the level nearest 1/2 above it, 1/2 + 2^-53: Lambda's upper end, near 1.4e-34, "
     "0.2 % off, where a drop at the cut-off needs some sixty digits (eighty now follow "
     "forty; the reference in 90)",
     {partial, 1000, {600, 300, 100}},
     0.5000000000000001,
     {0.0L, 0.0L, 1.4341895975384981812e-34L},
     {{0, {0.6L, 0.58952169109665532999L, 0.6104176590427200828L}},
      {1, {0.3L, 0.29028738205737938026L, 0.3098339172988982628L}},
      {2, {0.1L, 0.093722676550502811589L, 0.10651991437638389421L}}}},
    {"level 1 - 1e-11 beyond 2^32 hosts: p(z=2)'s lower end 3.4e-6 of its estimate, sought to "
     "a tolerance of its distance from it, 3 units off",
     {partial, 274877907644, {274877907493, 45, 2, 49, 18, 38}},
     0.99999999999,
     {0.0066006840336590204836L, 2.1144281602887759385e-13L, 0.18137973431830620131L},
     {{0, {0.99999999944884821322L, 0.99999999908576978789L, 0.99999999970003733017L}},
      {1, {1.6316993687454361395e-10L, 4.8195850883976264548e-11L, 3.8898392452336301831e-10L}},
      {2, {7.2519971944204288688e-12L, 2.4894850678692252446e-17L, 1.1104918393461775321e-10L}},
      {3, {1.7767393126340044011e-10L, 5.5747939822649197012e-11L, 4.1054845578909763843e-10L}},
      {4, {6.5267974749796356846e-11L, 7.4285938438990435664e-12L, 2.3210374418734391032e-10L}},
      {5, {1.3778794669404750938e-10L, 3.5697730235450953278e-11L, 3.5047785037111601033e-10L}}}},
};

// How far got is from exact, in units in the last place of the double
// nearest exact.
double ulps_from(const double got, const long double exact)
{
    // The exact value rounded to double. Its magnitude sets the size of a unit.
    const auto nearest = static_cast<double>(exact);
    // The spacing above the nearest double. For an exact value of 0.514, which lies in [0.5, 1),
    // one unit is 2^-53.
    const double unit = std::nextafter(std::fabs(nearest), infinity) - std::fabs(nearest);
    // The difference is taken in long double, so a result within a unit is still measured to a
    // fraction of a unit.
    return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / unit);
}

TEST(Fit, AgreesWithTheExactValues)
{
    // Each case is fitted once at its own level, then every value it lists is checked.
    for (const reference_case& c : reference_cases) {
        SCOPED_TRACE(describe(c.data) + ": " + c.fault);
        const auto result = fit(c.data.model, c.data.n, c.data.counts, c.level);
        // An ASSERT inside this lambda returns only from the lambda. A missing value is reported,
        // and the remaining checks in the case still run.
        auto expect_near = [&](const std::optional<double>& got, const long double exact,
                               const char* what) {
            ASSERT_TRUE(got.has_value()) << what;
            // Half a unit or less means got is the double nearest exact. Only a tie could pass
            // with the other neighbour.
            const bool close = ulps_from(*got, exact) <= 0.5;
            EXPECT_TRUE(close) << what << ": " << *got << " for " << static_cast<double>(exact)
                               << " (" << ulps_from(*got, exact) << " units in the last place)";
        };
        expect_near(result.lambda.value, c.lambda.value, "Lambda");
        expect_near(result.lambda.lower, c.lambda.lower, "Lambda's lower end");
        expect_near(result.lambda.upper, c.lambda.upper, "Lambda's upper end");
        // j is the allele's index into the counts, and p is its exact value with both ends.
        for (const auto& [j, p] : c.frequencies) {
            SCOPED_TRACE("p_" + std::to_string(j));
            expect_near(result.frequencies[j].value, p.value, "estimate");
            expect_near(result.frequencies[j].lower, p.lower, "lower end");
            expect_near(result.frequencies[j].upper, p.upper, "upper end");
        }
    }
}

// Permuting the counts must permute the frequencies in the same way, and must leave Lambda and psi
// bit for bit the same.
TEST(Fit, NoNumberDependsOnTheOrderOfTheAlleles)
{
    // Counts 23, 138, 36 of 441 gave Lambda 0.5140333211998734 in one
    // order and 0.5140333211998733 in another; equal counts got different
    // intervals at different places.
    const std::vector<data_set> sets = {
        {complete, 441, {23, 138, 36}},
        {partial, 200, {120, 90, 61, 30, 1, 0}},
        {partial, 30, {5, 5, 5, 5, 5, 5, 1, 2, 3, 4}},
        {complete, 500, {5, 5, 5, 5, 5, 5, 1, 2, 3, 4, 0, 0}},
        {partial, 20, {8, 6, 4, 2}},         // lambda_zero
        {complete, 50, {50, 10, 3}},         // lambda_infinite
        {partial, 1000000, {999999, 1, 1}},  // barely identified
    };
    // A fixed seed, so the same permutations come up on every run.
    std::mt19937_64 draw(441);
    for (const data_set& data : sets) {
        SCOPED_TRACE(describe(data));
        const auto first = fit(data.model, data.n, data.counts);
        // Five permutations per set. The first is replaced by the full reversal.
        for (int shuffle = 0; shuffle < 5; ++shuffle) {
            std::vector<std::size_t> order(data.counts.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::shuffle(order.begin(), order.end(), draw);
            // The shuffle still runs in the first round, so the draws used by later rounds do not
            // depend on the reversal.
            if (shuffle == 0) {  // the rows reversed
                // Filling the reverse range from 0 gives order = n-1, ..., 1, 0.
                std::iota(order.rbegin(), order.rend(), std::size_t{0});
            }
            std::vector<std::int64_t> counts(order.size());
            for (std::size_t k = 0; k < order.size(); ++k) {
                // Row k of the new counts is allele order[k] of the original.
                counts[k] = data.counts[order[k]];
            }
            const auto again = fit(data.model, data.n, counts);
            // Compares optional values, so two absent parts match each other and a present part
            // matches only an equal double.
            auto same = [](const allele_mle::estimate& a, const allele_mle::estimate& b) {
                return a.value == b.value && a.lower == b.lower && a.upper == b.upper;
            };
            EXPECT_TRUE(same(first.lambda, again.lambda)) << "Lambda";
            EXPECT_TRUE(same(first.psi, again.psi)) << "psi";
            for (std::size_t k = 0; k < order.size(); ++k) {
                // Because row k holds original allele order[k], its estimate must equal the first
                // fit's estimate for that allele.
                EXPECT_TRUE(same(first.frequencies[order[k]], again.frequencies[k])) << "p_" << k;
            }
        }
    }
    // The original rows in reverse order. Lambda must be the double nearest
    // 0.51403332119987338..., whatever the order of the rows.
    const auto result = fit(complete, 441, std::vector<std::int64_t>{36, 138, 23});
    EXPECT_EQ(*result.lambda.value, 0.5140333211998733);  // 0.51403332119987338...
}

// The tests of an end in extended precision take the others' theta on the
// path as the search works them out in double, and count them within 16
// units of double of the path's own (relative), shares near 1 and counts
// of the largest included.
TEST(ProfilePath, ThetaInDoubleIsWithinSixteenUnitsOfThePath)
{
    // Counts from 1 up to 1000. With M = 1000, the share of the last is exactly 1, and several
    // others lie near 1 or near one half.
    const std::vector<std::int64_t> counts = {1, 2, 3, 7, 50, 333, 499, 500, 997, 998, 999, 1000};
    const allele_mle::fit_detail::marker_data data(complete, 1000, counts);
    std::vector<double> theta(data.size());
    // The largest count, read as long double, so the reference shares below are taken in extended
    // precision.
    const long double largest = data.largest();
    double worst = 0.0;
    // Values of t from 1e-9 to 44 reach both small and near-total shares of the path.
    for (const double t : {1e-9, 1e-4, 0.01, 0.3, 0.6931, 0.7, 1.0, 2.5, 9.0, 30.0, 44.0}) {
        // Fills theta, one entry per group, with the path's values at parameter t, computed in
        // double.
        data.fill_path(t, data.largest(), allele_mle::fit_detail::none, theta);
        // x = 1 - e^-t, taken via expm1 so that small t keeps its digits. At t = 1e-9, 1 - exp(-t)
        // would lose about nine of them.
        const long double x = -std::expm1(-static_cast<long double>(t));
        const long double rest = std::exp(-static_cast<long double>(t));
        for (std::size_t g = 0; g < data.size(); ++g) {
            const long double r = data.group(g).z / largest;
            // For r x above 1/2, 1 - r x is rewritten as (1 - r) + r e^-t, with 1 - r taken from
            // the counts. At r = 1 and t = 44, 1 - r x is e^-44, about 7.8e-20, which a direct
            // subtraction would lose entirely.
            const long double exact =
                r * x <= 0.5L ? -std::log1p(-r * x)
                              : -std::log((largest - data.group(g).z) / largest + r * rest);
            // Relative error. The worst case is kept over every group and every t.
            worst = std::max(worst, static_cast<double>(std::fabs(theta[g] - exact) / exact));
        }
    }
    // 16 units of double, 16 * 2^-52, about 3.6e-15.
    EXPECT_LE(worst, 16 * std::numeric_limits<double>::epsilon());
    // A worst error of exactly 0 would mean the table never exercised any rounding at all.
    EXPECT_GT(worst, 0.0);  // the table reaches the rounding it bounds
}

// Each test of an interval end trusts extended precision's drop to within
// its bound. From 2^32 hosts on and near p = 1, the drop at a midpoint was
// taken back to pi along the search's slope, which was off a thousandfold
// there: the drop was off by up to 64 times its bound (1.8e-16 against
// 1.4e-17 in the first case below, at the lower end of the large count's
// frequency), with its sign saved only by the end lying farther off.
TEST(MidpointTests, ExtendedPrecisionIsWithinItsBoundOfFortyDigits)
{
    // Two complete sets with n beyond 2^32, one of them with a count near n, and one ordinary
    // partial set.
    const std::vector<data_set> sets = {
        {complete, 45263538487, {3, 15528740840}},
        {complete, 90725684734117, {76522174998715, 27}},
        {partial, 200, {120, 90, 61, 30, 1, 0}},
    };
    for (const data_set& data : sets) {
        SCOPED_TRACE(describe(data));
        const auto result = fit(data.model, data.n, data.counts);
        for (std::size_t j = 0; j < data.counts.size(); ++j) {
            const auto& p = result.frequencies[j];
            // Both ends of each allele's frequency are tried.
            for (const double end : {*p.lower, *p.upper}) {
                // Skips ends at the bounds 0 and 1. The negated test also skips a NaN end.
                if (!(end > 0.0 && end < 1.0)) {
                    continue;
                }
                // Checks the midpoint on the lower side of the end and on the upper side.
                for (const double direction : {-1.0, 1.0}) {
                    // Gives the excess at one midpoint twice: once in extended precision and once
                    // in forty digits, each as a value with an error bound.
                    const auto tests = allele_mle::fit_detail::frequency_midpoint_excess(
                        data.model, data.n, data.counts, j, 0.95, end, direction);
                    // The forty-digit value minus the extended value, the latter widened to forty
                    // digits before subtracting.
                    const auto gap = static_cast<long double>(
                        tests.forty_digits.value -
                        allele_mle::fit_detail::precise{tests.extended.value});
                    // The gap must not exceed the two error bounds added together, so each bound
                    // must cover its own rounding.
                    EXPECT_LE(std::fabs(gap), tests.extended.error + static_cast<long double>(
                                                                         tests.forty_digits.error))
                        << "p_" << j << " at " << end << " towards " << direction;
                }
            }
        }
    }
}

// The two-sided cut-off at level L is half the chi-squared (one degree of freedom) quantile at L.
// The one-sided cut-off uses the quantile at 2L - 1: at 0.95, that is the 0.90 quantile, 2.7055 /
// 2.
TEST(LikelihoodCutoff, IsHalfTheChiSquaredQuantile)
{
    EXPECT_NEAR(allele_mle::likelihood_cutoff(0.95, false), 3.841458820694124 / 2, 1e-14);
    EXPECT_NEAR(allele_mle::likelihood_cutoff(0.95, true), 2.705543454095404 / 2, 1e-14);
    EXPECT_NEAR(allele_mle::likelihood_cutoff(0.99, false), 6.634896601021214 / 2, 1e-14);
    // At level 0.4, 2L - 1 is negative, and the one-sided cut-off is 0, as at level 1/2.
    EXPECT_EQ(allele_mle::likelihood_cutoff(0.4, true), 0.0);
}

// What each degenerate data set gives: the status, then which parts are there.
struct degenerate_case {
    // The input, with the status and the parts that fit must give for it.
    data_set data;
    fit_status status;
    // Empty here means a positive finite Lambda when the status is ok. For any other status, empty
    // means Lambda must be absent, and psi with it.
    std::optional<double> lambda;
    std::optional<double> lambda_lower;  // nothing: a positive finite value
    std::optional<double> lambda_upper;
    // Compared as optionals, so an absent frequency must be absent in the fit too.
    std::vector<std::optional<double>> frequencies;
};

// Stands for a positive finite number in the table below.
const std::optional<double> positive;

// Rows are grouped by the degenerate case they exercise. The last row is an ordinary fit that
// looks degenerate.
const std::vector<degenerate_case> degenerate_cases = {
    // partial, counts adding up to N with at least two alleles seen
    {{partial, 20, {8, 6, 4, 2}},
     fit_status::lambda_zero,
     0.0,
     0.0,
     positive,
     {0.4, 0.3, 0.2, 0.1}},
    {{partial, 5, {1, 1, 1, 1, 1, 0}},
     fit_status::lambda_zero,
     0.0,
     0.0,
     positive,
     {0.2, 0.2, 0.2, 0.2, 0.2, 0.0}},
    // complete, every count 0: no allele seen
    {{complete, 30, {0, 0, 0}},
     fit_status::lambda_zero,
     0.0,
     0.0,
     positive,
     {std::nullopt, std::nullopt, std::nullopt}},
    // an allele seen in every host
    {{complete, 30, {30, 4}},
     fit_status::lambda_infinite,
     infinity,
     positive,
     infinity,
     {std::nullopt, std::nullopt}},
    {{complete, 30, {30}},
     fit_status::lambda_infinite,
     infinity,
     positive,
     infinity,
     {std::nullopt}},
    {{partial, 30, {30, 4, 0}},
     fit_status::lambda_infinite,
     infinity,
     positive,
     infinity,
     {std::nullopt, std::nullopt, std::nullopt}},
    // partial with one allele seen (in every infected host)
    {{partial, 30, {30}}, fit_status::unidentifiable, std::nullopt, 0.0, infinity, {1.0}},
    {{partial, 30, {0, 30, 0}},
     fit_status::unidentifiable,
     std::nullopt,
     0.0,
     infinity,
     {0.0, 1.0, 0.0}},
    // complete with one allele seen below M: an ordinary fit
    {{complete, 30, {0, 12}}, fit_status::ok, positive, positive, positive, {0.0, 1.0}},
};

// Each degenerate set must give its status, the parts the table expects, and frequency intervals
// only where the rule below allows them.
TEST(Fit, DegenerateDataGiveTheirStatus)
{
    for (const degenerate_case& c : degenerate_cases) {
        SCOPED_TRACE(describe(c.data));
        const auto result = fit(c.data.model, c.data.n, c.data.counts);
        EXPECT_EQ(result.status, c.status);
        // A given expectation is compared exactly. An empty one requires a value that is positive
        // and finite.
        auto expect_part = [](const std::optional<double>& actual,
                              const std::optional<double>& expected, const char* what) {
            if (expected) {
                ASSERT_TRUE(actual.has_value()) << what;
                EXPECT_EQ(*actual, *expected) << what;
            } else {
                ASSERT_TRUE(actual.has_value()) << what;
                EXPECT_GT(*actual, 0.0) << what;
                EXPECT_TRUE(std::isfinite(*actual)) << what;
            }
        };
        // Lambda is checked through expect_part when the table gives a value or the status is ok.
        // Otherwise both Lambda and psi must be absent.
        if (c.lambda || c.status == fit_status::ok) {
            expect_part(result.lambda.value, c.lambda, "Lambda");
        } else {
            EXPECT_FALSE(result.lambda.value.has_value());
            EXPECT_FALSE(result.psi.value.has_value());
        }
        expect_part(result.lambda.lower, c.lambda_lower, "Lambda's lower end");
        expect_part(result.lambda.upper, c.lambda_upper, "Lambda's upper end");
        ASSERT_EQ(result.frequencies.size(), c.frequencies.size());
        for (std::size_t j = 0; j < c.frequencies.size(); ++j) {
            const auto& p = result.frequencies[j];
            // Exact comparison, so 0.4 must come out as the double of the literal 0.4, and an
            // absent frequency must stay absent.
            EXPECT_EQ(p.value, c.frequencies[j]) << "p_" << j;
            // Frequencies have intervals only where Lambda is finite and known.
            const bool with_interval =
                p.value && (c.status == fit_status::ok || c.status == fit_status::lambda_zero);
            // Both ends must exist together with the interval, and neither may exist without it.
            EXPECT_EQ(p.lower.has_value(), with_interval) << "p_" << j;
            EXPECT_EQ(p.upper.has_value(), with_interval) << "p_" << j;
        }
    }
}

// At level 1/2 the one-sided cut-off of an estimate on a boundary is 0:
// only the boundary itself lies within it (the search stopped where the
// drop's rounding hid it, at a Lambda of 77 or 1e155).
TEST(Fit, AtLevelOneHalfAnEstimateOnABoundaryIsItsOwnInterval)
{
    // The count of 61 fills N = 61, so Lambda is infinite. At level 1/2 the one-sided cut-off is
    // 0, so the lower end stays at infinity, and psi's lower end with it.
    const auto infinite = fit(partial, 61, std::vector<std::int64_t>{3, 29, 61, 25, 1}, 0.5);
    EXPECT_EQ(infinite.status, fit_status::lambda_infinite);
    EXPECT_EQ(infinite.lambda.lower, infinity);
    EXPECT_EQ(infinite.psi.lower, infinity);
    // The counts add up to N = 20, so Lambda is 0. The upper end stays at 0, and psi there is its
    // limit at Lambda = 0, which is 1.
    const auto zero = fit(partial, 20, std::vector<std::int64_t>{8, 6, 4, 2}, 0.5);
    EXPECT_EQ(zero.status, fit_status::lambda_zero);
    EXPECT_EQ(zero.lambda.upper, 0.0);
    EXPECT_EQ(zero.psi.upper, 1.0);
}

// Lambda's upper end of a partial lambda_zero sample at level 1/2 + 1e-7,
// where the slope in double is lost and the secant steps crawl a unit at a
// time: the settling gallops, then halves. It was 2.2 times too large, then
// a unit off while the tests' path parameter stayed a double (their bound
// too wide to tell the last unit); the reference's value in 90 digits.
TEST(Fit, SettlesAnEndFarFromTheSearchsOwn)
{
    // A level just above 1/2, so the one-sided cut-off is tiny and Lambda's upper end lies near
    // 3.4e-17.
    const auto result =
        fit(partial, 2715, std::vector<std::int64_t>{1068, 753, 753, 141}, 0.5000001);
    ASSERT_TRUE(result.lambda.upper.has_value());
    // The end must be the double nearest the given exact value.
    EXPECT_LE(ulps_from(*result.lambda.upper, 3.3602224615576974167e-17L), 0.5);
}

TEST(Fit, ZeroCountsAndLoneAllelesHaveTheirBoundsAsEnds)
{
    // A count of 0 gives frequency 0 with its lower end at the bound 0, but its upper end must
    // still be positive.
    const auto result = fit(complete, 30, std::vector<std::int64_t>{0, 12, 5});
    EXPECT_EQ(*result.frequencies[0].value, 0.0);
    EXPECT_EQ(*result.frequencies[0].lower, 0.0);
    EXPECT_GT(*result.frequencies[0].upper, 0.0);

    // The only allele seen has frequency 1, so its upper end is the bound 1, and its lower end
    // must fall below it.
    const auto alone = fit(complete, 30, std::vector<std::int64_t>{0, 12});
    EXPECT_EQ(*alone.frequencies[1].upper, 1.0);
    EXPECT_LT(*alone.frequencies[1].lower, 1.0);

    // A single allele is the whole population, so both ends are 1.
    const auto single = fit(complete, 30, std::vector<std::int64_t>{12});
    EXPECT_EQ(*single.frequencies[0].lower, 1.0);
    EXPECT_EQ(*single.frequencies[0].upper, 1.0);

    // With no allele seen the Lambda profile is -M Lambda.
    const auto none = fit(complete, 30, std::vector<std::int64_t>{0, 0});
    // Dropping M Lambda by the one-sided cut-off puts the end at cut-off / M. At level 0.95 this
    // is 1.3528 / 30, about 0.0451.
    EXPECT_DOUBLE_EQ(*none.lambda.upper, allele_mle::likelihood_cutoff(0.95, true) / 30);
    // Lambda's lower end is 0 here, and psi at Lambda = 0 is 1.
    EXPECT_EQ(*none.psi.lower, 1.0);
}

// With no allele seen in a complete sample, psi's upper end is psi at the
// exact end of Lambda, cut-off / M: taken in double at that end's nearest
// double, it came out a unit off for these (exact values from
// tests/reference/fit_reference.py's cutoff and psi).
TEST(Fit, PsiAtTheUpperEndWithNoAlleleSeenIsCorrectlyRounded)
{
    struct case_ {
        std::int64_t hosts;
        double level;
        // The exact psi at Lambda = cut-off / M. The fit's psi must be its nearest double.
        long double psi_upper;
    };
    const std::vector<case_> cases = {
        {13, 0.8, 1.01368350873608237646L},          {300, 0.95, 1.00225631398093630645L},
        {4321, 0.8, 1.00004098217871559215L},        {6687, 0.8, 1.00002648170155927559L},
        {1000000000, 0.99, 1.00000000135297360837L},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE("M = " + std::to_string(c.hosts) + ", level " + std::to_string(c.level));
        // Two counts of 0 make a complete sample with no allele seen, which fit reports as
        // lambda_zero.
        const auto result = fit(complete, c.hosts, std::vector<std::int64_t>{0, 0}, c.level);
        ASSERT_EQ(result.status, fit_status::lambda_zero);
        EXPECT_LE(ulps_from(*result.psi.upper, c.psi_upper), 0.5) << *result.psi.upper;
    }
    // At level 1/2 the end is Lambda = 0 itself, where psi is 1.
    EXPECT_EQ(*fit(complete, 300, std::vector<std::int64_t>{0}, 0.5).psi.upper, 1.0);
}

// A data set that check_data must refuse, with the exact message it must give.
struct refusal {
    data_set data;
    const char* message;
};
// Each row breaks one rule: n outside 1..MAX_HOSTS, a negative count, a count above n, or partial
// counts that add up to less than N, including an empty list.
const std::vector<refusal> refusals = {
    {{complete, 0, {0}},
     "M, the number of hosts sampled, is 0; it must be from 1 to 9007199254740992"},
    {{partial, -5, {1}},
     "N, the number of infected hosts, is -5; it must be from 1 to 9007199254740992"},
    {{complete, allele_mle::MAX_HOSTS + 1, {1}},
     "M, the number of hosts sampled, is 9007199254740993; it must be from 1 to 9007199254740992"},
    {{complete, 10, {3, -1}}, "a count of -1 is negative"},
    {{complete, 10, {11}}, "a count of 11 is above M = 10"},
    {{partial, 10, {4, 12}}, "a count of 12 is above N = 10"},
    {{partial, 10, {4, 5}},
     "the counts add up to 9, less than N = 10: every infected host carries at least one allele"},
    {{partial, 10, {}},
     "the counts add up to 0, less than N = 10: every infected host carries at least one allele"},
};

// check_data must give the listed message, and fit must throw std::invalid_argument on the same
// data.
TEST(CheckData, RefusesWhatCannotBeRight)
{
    for (const refusal& r : refusals) {
        SCOPED_TRACE(describe(r.data));
        // The cast to void discards fit's result, so only the throw is tested.
        EXPECT_EQ(allele_mle::check_data(r.data.model, r.data.n, r.data.counts), r.message);
        EXPECT_THROW((void)fit(r.data.model, r.data.n, r.data.counts), std::invalid_argument);
    }
    // The edges that must pass: a count equal to M, and a partial sample with N at MAX_HOSTS and
    // its single count at MAX_HOSTS.
    EXPECT_EQ(allele_mle::check_data(complete, 10, std::vector<std::int64_t>{10, 0}), std::nullopt);
    EXPECT_EQ(allele_mle::check_data(partial, allele_mle::MAX_HOSTS,
                                     std::vector<std::int64_t>{allele_mle::MAX_HOSTS}),
              std::nullopt);
}

// The profile drops must throw std::invalid_argument for arguments that have no profile.
TEST(Profiles, RefuseWhatHasNoProfile)
{
    const std::vector<std::int64_t> counts = {40, 30};
    const std::vector<std::int64_t> single = {40};
    const std::vector<std::int64_t> lone = {58, 0};  // unidentifiable
    // Lambda's profile takes only positive finite values, so 0, negatives, infinity and NaN are
    // all refused.
    for (const double lambda : {0.0, -1.0, infinity, std::nan("")}) {
        EXPECT_THROW((void)allele_mle::profile_drop_lambda(partial, 58, counts, lambda),
                     std::invalid_argument);
    }
    // Allele 2 does not exist when there are only two counts.
    EXPECT_THROW((void)allele_mle::profile_drop_frequency(partial, 58, counts, 2, 0.5),
                 std::invalid_argument);
    // The frequency pi must lie strictly between 0 and 1. NaN fails that test as well.
    for (const double pi : {1.0, 0.0, -0.5, std::nan("")}) {
        EXPECT_THROW((void)allele_mle::profile_drop_frequency(partial, 58, counts, 0, pi),
                     std::invalid_argument)
            << pi;
    }
    // With a single allele the frequency is fixed at 1, so it has no profile.
    EXPECT_THROW((void)allele_mle::profile_drop_frequency(complete, 58, single, 0, 0.5),
                 std::invalid_argument);
    // A partial sample with one allele seen is unidentifiable, and it has no frequency profile
    // either.
    EXPECT_THROW((void)allele_mle::profile_drop_frequency(partial, 58, lone, 0, 0.5),
                 std::invalid_argument);
    // A count of 40 exceeds N = 35, so the data itself is refused before any profile is taken.
    EXPECT_THROW((void)allele_mle::profile_drop_lambda(partial, 35, counts, 1.0),
                 std::invalid_argument);  // counts above N
}

// The level must lie strictly between 0 and 1, and NaN is refused along with the ends and values
// outside.
TEST(Fit, RefusesALevelOutsideZeroToOne)
{
    const std::vector<std::int64_t> counts = {40, 30};
    for (const double level : {0.0, 1.0, -0.5, 1.5, std::nan("")}) {
        EXPECT_THROW((void)fit(partial, 58, counts, level), std::invalid_argument) << level;
    }
}

}  // namespace
