// The common Lambda of several populations: against an independent
// 80-digit evaluation of the model (tests/reference/common_lambda.py), its
// interval ends on the cut-off, identical populations against the fit of one,
// the boundary statuses, and the profile's slope against its drop.
#include <cmath>
#include <cstdint>
#include <limits>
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

#include "common_lambda.h"
#include "fit.h"

namespace {

using allele_mle::common_lambda;
using allele_mle::common_lambda_result;
using allele_mle::fit_status;
using allele_mle::population_counts;
using allele_mle::sample_model;

constexpr auto complete = sample_model::complete;
constexpr auto partial = sample_model::partial;
constexpr double infinity = std::numeric_limits<double>::infinity();

struct population {
    sample_model model;
    std::int64_t n;
    std::vector<std::int64_t> counts;
};

std::vector<population_counts> views(const std::vector<population>& populations)
{
    std::vector<population_counts> result;
    result.reserve(populations.size());
    for (const population& p : populations) {
        result.push_back({p.model, p.n, p.counts});
    }
    return result;
}

std::string describe(const std::vector<population>& populations)
{
    std::string text;
    for (const population& p : populations) {
        text += std::string(allele_mle::name_of(p.model)) + " n=" + std::to_string(p.n);
        for (const std::int64_t z : p.counts) {
            text += ' ' + std::to_string(z);
        }
        text += "; ";
    }
    return text;
}

// How far the drop sum at lambda lies above the common minimum plus the
// cut-off that the interval uses.
double excess_at(const std::vector<population>& populations, const common_lambda_result& result,
                 const double level, const double lambda)
{
    double sum = 0.0;
    for (const population& p : populations) {
        if (allele_mle::fit_estimates(p.model, p.n, p.counts).status !=
            fit_status::unidentifiable) {
            sum += allele_mle::profile_drop_lambda(p.model, p.n, p.counts, lambda);
        }
    }
    const double cutoff = allele_mle::likelihood_cutoff(level, result.status != fit_status::ok);
    return sum - result.statistic / 2.0 - cutoff;
}

// Both finite ends of the interval lie where the drop sum has risen by the
// cut-off, within 1e-9.
void expect_ends_on_cutoff(const std::vector<population>& populations,
                           const common_lambda_result& result, const double level)
{
    for (const double end : {*result.lambda.lower, *result.lambda.upper}) {
        if (end > 0.0 && std::isfinite(end)) {
            EXPECT_NEAR(excess_at(populations, result, level, end), 0.0, 1e-9) << "at " << end;
        }
    }
}

void expect_relative(const double actual, const double expected, const double tolerance)
{
    if (std::isinf(expected) || expected == 0.0) {
        EXPECT_EQ(actual, expected);
    } else {
        EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected));
    }
}

// Evaluated at 80 digits by tests/reference/common_lambda.py, which works
// from the model's likelihoods alone: the profile by its Lagrange condition,
// the common optimum by a numerical derivative of the summed profiles.
struct reference_case {
    std::vector<population> populations;
    double level;
    fit_status status;
    double lambda;
    double lower;
    double upper;
    double statistic;
    double p_value;
};

const std::vector<reference_case> reference_cases = {
    // Every population interior, complete and partial mixed.
    {{{complete, 100, {40, 30}}, {partial, 58, {40, 30}}, {complete, 80, {20, 15, 9}}},
     0.95,
     fit_status::ok,
     0.7596088023633817851369978,
     0.6347343747072233919527187,
     0.8998461693095370229017783,
     3.504298659183453657458244,
     0.1734008470686931627826383},
    // One population's Lambda infinite beside an interior one.
    {{{complete, 100, {40, 30}}, {complete, 40, {40, 12}}},
     0.95,
     fit_status::ok,
     1.223397394835181861774755,
     1.013741672253802006666748,
     1.462129771318898148008956,
     47.98769340754462460876069,
     4.289028008245179771696262e-12},
    // Every Lambda infinite: a one-sided interval above a lower end.
    {{{complete, 40, {40, 12}}, {partial, 30, {30, 5, 2}}},
     0.95,
     fit_status::lambda_infinite,
     infinity,
     3.891467883644210290108651,
     infinity,
     0.0,
     1.0},
    // Every Lambda zero, complete and partial.
    {{{complete, 100, {0, 0}}, {partial, 10, {6, 4}}},
     0.95,
     fit_status::lambda_zero,
     0.0,
     0.0,
     0.0132101706790196822991602,
     0.0,
     1.0},
    // One Lambda zero and one infinite: the common optimum is interior.
    {{{complete, 100, {0, 0}}, {complete, 40, {40, 12}}},
     0.9,
     fit_status::ok,
     0.4260843953109000631245449,
     0.335781994884279834925598,
     0.5314662180968427242357555,
     200.548711811751750384083,
     1.585227140864895936583296e-45},
    // A barely identified partial Lambda among others; the unidentifiable
    // population adds nothing to the statistic, but a degree of freedom.
    {{{partial, 20, {9, 7, 5, 2}},
      {partial, 1000, {400, 300, 200, 100, 1}},
      {complete, 500, {3, 1}},
      {partial, 7, {7}}},
     0.95,
     fit_status::ok,
     0.009344356009287708603142374,
     0.004271151783812467936595959,
     0.01738796926684514897048588,
     19.48527548408371059511558,
     2.169706703765232743632849e-4},
    // Large samples, whose log-likelihoods run to millions.
    {{{complete, 10000000, {5000000, 2000000}}, {partial, 1000000, {999999, 2}}},
     0.99,
     fit_status::ok,
     0.9162906902076961649606747,
     0.9153803122497000030396349,
     0.9172016984807527711698167,
     0.08164317515279707585161897,
     0.7750828583113964328920356},
    // Lambda infinite beside a Lambda of 41 at 10^9 hosts: at the common
    // optimum the first population's scale s lies within 2e-12 of its count
    // 1,000, and the statistic, 4e-12, is a difference of maxima of 10^10
    // and more, with each population's own optimum a double off its maximum.
    {{{complete, 1000, {1000, 999}}, {complete, 1000000000, {999999999, 999999998}}},
     0.95,
     fit_status::ok,
     40.7533844933358770029026,
     38.77433096509264983593889,
     43.89815599736609753884706,
     3.999999999990008000008049e-12,
     0.99999840423087839732625},
    // One Lambda infinite at 2^33 hosts beside one zero: the slope of the
    // summed drops comes down to the rounding of 2^33 before it changes sign.
    {{{complete, 8589934592, {8589934592, 1220139323, 8589934592, 8053504, 7809998277}},
      {partial, 2, {0, 1, 0, 0, 1}}},
     0.95,
     fit_status::ok,
     48.300987233389813219,
     46.046046928875176241,
     51.889157657534455698,
     97.829385745492137028,
     4.5602956733868698594e-23},
};

TEST(CommonLambda, AgreesWithAnIndependentHighPrecisionEvaluation)
{
    for (const reference_case& c : reference_cases) {
        SCOPED_TRACE(describe(c.populations));
        const common_lambda_result result = common_lambda(views(c.populations), c.level);
        EXPECT_EQ(result.status, c.status);
        // The optimum and the ends are the doubles nearest the reference's.
        EXPECT_EQ(*result.lambda.value, c.lambda);
        EXPECT_EQ(*result.lambda.lower, c.lower);
        EXPECT_EQ(*result.lambda.upper, c.upper);
        EXPECT_EQ(result.statistic, c.statistic);
        // The p-value from the statistic's nearest double: its half unit
        // moves the tail by some (statistic / 2) 2^-53 of itself.
        ASSERT_TRUE(result.p_value.has_value());
        expect_relative(*result.p_value, c.p_value, 1e-13);
        expect_ends_on_cutoff(c.populations, result, c.level);
    }
}

TEST(CommonLambda, IsTheSameForThePopulationsInAnyOrder)
{
    for (const reference_case& c : reference_cases) {
        SCOPED_TRACE(describe(c.populations));
        std::vector<population> reversed(c.populations.rbegin(), c.populations.rend());
        const common_lambda_result forward = common_lambda(views(c.populations), c.level);
        const common_lambda_result backward = common_lambda(views(reversed), c.level);
        EXPECT_EQ(forward.lambda.value, backward.lambda.value);
        EXPECT_EQ(forward.lambda.lower, backward.lambda.lower);
        EXPECT_EQ(forward.lambda.upper, backward.lambda.upper);
        EXPECT_EQ(forward.statistic, backward.statistic);
        EXPECT_EQ(forward.p_value, backward.p_value);
    }
}

TEST(CommonLambda, CountsEveryPopulationInTheDegreesOfFreedom)
{
    std::vector<std::size_t> df;
    df.reserve(reference_cases.size());
    for (const reference_case& c : reference_cases) {
        df.push_back(common_lambda(views(c.populations), c.level).df);
    }
    EXPECT_EQ(df, (std::vector<std::size_t>{2, 1, 1, 1, 1, 3, 1, 1, 1}));
}

// The common optimum is where the slope of the summed drops changes sign:
// within a few doubles of it on either side the slope has either sign, for
// every interior case of the table (sums of two slopes, whatever their order).
TEST(CommonLambda, EndsWhereTheSlopeOfTheSummedDropsChangesSign)
{
    for (const reference_case& c : reference_cases) {
        if (c.status != fit_status::ok || c.populations.size() != 2) {
            continue;
        }
        SCOPED_TRACE(describe(c.populations));
        const double lambda = *common_lambda(views(c.populations), c.level).lambda.value;
        const auto slope = [&](const double at) {
            double sum = 0.0;
            for (const population& p : c.populations) {
                sum += allele_mle::profile_slope_lambda(p.model, p.n, p.counts, at);
            }
            return sum;
        };
        double below = lambda;
        double above = lambda;
        for (int i = 0; i < 4; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, infinity);
        }
        EXPECT_LE(slope(below), 0.0) << "at " << below;
        EXPECT_GE(slope(above), 0.0) << "at " << above;
    }
}

// Populations with the same data share their own Lambda, so the common one is
// the fit's, to the last bit, and nothing speaks against it: the statistic is
// 0, not the rounding of a difference of equal log-likelihoods.
TEST(CommonLambda, OfIdenticalPopulationsIsTheFitOfOne)
{
    const std::vector<population> data_sets = {
        {complete, 100, {40, 30}},
        {partial, 58, {40, 30}},
        {partial, 1000, {400, 300, 200, 100, 1}},
        {complete, 1000000000, {999999999, 1}},
        {partial, 1000, std::vector<std::int64_t>(120, 999)},
    };
    for (const population& one : data_sets) {
        for (const std::size_t copies : {2U, 5U}) {
            const std::vector<population> same(copies, one);
            SCOPED_TRACE(describe(same));
            const common_lambda_result result = common_lambda(views(same));
            const double lambda =
                *allele_mle::fit_estimates(one.model, one.n, one.counts).lambda.value;
            EXPECT_EQ(result.status, fit_status::ok);
            EXPECT_EQ(*result.lambda.value, lambda);
            EXPECT_EQ(result.statistic, 0.0);
            EXPECT_EQ(result.df, copies - 1);
            EXPECT_EQ(result.p_value, 1.0);
            expect_ends_on_cutoff(same, result, allele_mle::DEFAULT_LEVEL);
        }
    }
}

// With one population that informs Lambda, the others unidentifiable, the
// common Lambda is that population's, with the fit's very interval.
TEST(CommonLambda, OfOneInformativePopulationIsItsFit)
{
    const std::vector<population> informative = {
        {complete, 100, {40, 30}},
        {partial, 10, {6, 4}},
        {complete, 40, {40, 12}},
        {complete, 100, {0, 0}},
    };
    for (const population& one : informative) {
        const std::vector<population> populations = {{partial, 7, {0, 7}}, one, {partial, 3, {3}}};
        SCOPED_TRACE(describe(populations));
        const common_lambda_result result = common_lambda(views(populations), 0.9);
        const allele_mle::fit_result own = allele_mle::fit(one.model, one.n, one.counts, 0.9);
        EXPECT_EQ(result.status, own.status);
        EXPECT_EQ(result.lambda.value, own.lambda.value);
        EXPECT_EQ(result.lambda.lower, own.lambda.lower);
        EXPECT_EQ(result.lambda.upper, own.lambda.upper);
        EXPECT_EQ(result.statistic, 0.0);
        EXPECT_EQ(result.df, 2U);
        EXPECT_EQ(result.p_value, 1.0);
    }
}

TEST(CommonLambda, OfUnidentifiablePopulationsAloneIsUnknown)
{
    const std::vector<population> populations = {{partial, 7, {7}}, {partial, 12, {0, 12, 0}}};
    const common_lambda_result result = common_lambda(views(populations));
    EXPECT_EQ(result.status, fit_status::unidentifiable);
    EXPECT_FALSE(result.lambda.value.has_value());
    EXPECT_EQ(result.lambda.lower, 0.0);
    EXPECT_EQ(result.lambda.upper, infinity);
    EXPECT_EQ(result.statistic, 0.0);
    EXPECT_EQ(result.df, 1U);
    EXPECT_EQ(result.p_value, 1.0);
}

// Where every informative population has its optimum on the same boundary,
// so has the common one, with a one-sided interval; where they lie on both
// boundaries, the common optimum is interior.
TEST(CommonLambda, TakesItsStatusFromWhereThePopulationsOptimaLie)
{
    struct boundary_case {
        std::vector<population> populations;
        fit_status status;
        double lambda;
    };
    const std::vector<boundary_case> cases = {
        {{{complete, 50, {50}}, {complete, 20, {3, 20, 7}}, {partial, 9, {9, 1}}},
         fit_status::lambda_infinite,
         infinity},
        {{{complete, 50, {0}}, {partial, 9, {4, 5}}, {partial, 3, {1, 1, 1}}},
         fit_status::lambda_zero,
         0.0},
        {{{complete, 50, {0, 0, 0}}, {complete, 20, {3, 20, 7}}}, fit_status::ok, -1.0},
        {{{partial, 9, {4, 5}}, {partial, 9, {9, 1}}}, fit_status::ok, -1.0},
    };
    for (const boundary_case& c : cases) {
        SCOPED_TRACE(describe(c.populations));
        const common_lambda_result result = common_lambda(views(c.populations));
        EXPECT_EQ(result.status, c.status);
        if (c.status == fit_status::ok) {
            EXPECT_GT(*result.lambda.value, 0.0);
            EXPECT_LT(*result.lambda.upper, infinity);
            EXPECT_GT(*result.lambda.lower, 0.0);
            EXPECT_GT(result.statistic, 0.0);
        } else {
            EXPECT_EQ(result.lambda.value, c.lambda);
            EXPECT_EQ(result.statistic, 0.0);
            EXPECT_EQ(result.p_value, 1.0);
            EXPECT_EQ(
                c.status == fit_status::lambda_zero ? *result.lambda.lower : *result.lambda.upper,
                c.lambda);
        }
        expect_ends_on_cutoff(c.populations, result, allele_mle::DEFAULT_LEVEL);
    }
}

// Populations drawn at random, of every status, with up to a million hosts
// beside a handful: the interval ends on the cut-off, the common Lambda within
// its interval and between the populations' own.
TEST(CommonLambda, HoldsItsEndsOnTheCutOffForRandomPopulations)
{
    std::mt19937_64 random(20261212);
    const auto below = [&](const std::int64_t bound) {
        return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(bound));
    };
    for (int drawn = 0; drawn < 400; ++drawn) {
        std::vector<population> populations;
        const std::int64_t size = 2 + below(4);
        while (static_cast<std::int64_t>(populations.size()) < size) {
            population p{
                below(2) == 0 ? complete : partial, 1 + below(below(3) == 0 ? 1000000 : 60), {}};
            const std::int64_t alleles = 1 + below(5);
            for (std::int64_t j = 0; j < alleles; ++j) {
                p.counts.push_back(below(p.n + 1));
            }
            if (!allele_mle::check_data(p.model, p.n, p.counts)) {
                populations.push_back(std::move(p));
            }
        }
        const double level = 0.8 + 0.19 * static_cast<double>(below(100)) / 100.0;
        SCOPED_TRACE(describe(populations) + "level " + std::to_string(level));
        const common_lambda_result result = common_lambda(views(populations), level);
        expect_ends_on_cutoff(populations, result, level);
        if (result.status == fit_status::ok) {
            double lowest = infinity;
            double highest = 0.0;
            for (const population& p : populations) {
                const auto own = allele_mle::fit_estimates(p.model, p.n, p.counts);
                if (own.status != fit_status::unidentifiable) {
                    lowest = std::min(lowest, *own.lambda.value);
                    highest = std::max(highest, *own.lambda.value);
                }
            }
            EXPECT_LE(lowest, *result.lambda.value);
            EXPECT_LE(*result.lambda.value, highest);
            EXPECT_LT(*result.lambda.lower, *result.lambda.value);
            EXPECT_LT(*result.lambda.value, *result.lambda.upper);
        }
    }
}

// The p-value's tail at 50 digits (tests/reference/chi_squared.py), from a
// statistic near 0 to the least doubles, at degrees of freedom up to 10^5,
// where the tail near 0 once overflowed Gamma(df / 2).
TEST(ChiSquaredUpperTail, AgreesWithAnIndependentHighPrecisionEvaluation)
{
    struct row {
        std::size_t df;
        double statistic;
        double expected;
    };
    const std::vector<row> rows = {
        {1, 1e-300, 1.0},
        {1, 1e-08, 0.99992021154405269422},
        {1, 0.5, 0.47950012218695346232},
        {1, 1.0, 0.31731050786291410283},
        {1, 5.242640687119285, 0.022039795281218257595},
        {1, 29.284271247461902, 6.2500962080453122778e-8},
        {1, 50.49747468305833, 1.1931822886678258058e-12},
        {1, 104.0, 2.0231605422340275086e-24},
        {2, 1e-300, 1.0},
        {2, 2e-08, 0.99999999000000005},
        {2, 1.0, 0.6065306597126334236},
        {2, 2.0, 0.3678794411714423216},
        {2, 8.0, 0.018315638888734180294},
        {2, 42.0, 7.5825604279119067279e-10},
        {2, 72.0, 2.3195228302435693883e-16},
        {2, 108.0, 3.5326285722008070297e-24},
        {3, 1e-300, 1.0},
        {3, 3e-08, 0.99999999999861802341},
        {3, 1.5, 0.68227033033621257132},
        {3, 3.0, 0.39162517627108895548},
        {3, 10.348469228349535, 0.015824849523584416355},
        {3, 51.98979485566356, 3.0101171035382364516e-11},
        {3, 88.73214099741124, 4.1006736670328944316e-19},
        {3, 112.0, 4.0727248544113951506e-24},
        {7, 1e-300, 1.0},
        {7, 7e-08, 1.0},
        {7, 3.5, 0.83522548261034213629},
        {7, 7.0, 0.42887985755305471947},
        {7, 18.224972160321823, 0.010995171243198704544},
        {7, 81.83314773547883, 5.8212042118846700444e-15},
        {7, 137.95800853708795, 1.360847013892149647e-26},
        {7, 128.0, 1.644576243584059159e-24},
        {30, 1e-300, 1.0},
        {30, 3e-07, 1.0},
        {30, 15.0, 0.98973957208765738207},
        {30, 6.762099922755499, 0.99999716677940392831},
        {30, 30.0, 0.46565370894400963158},
        {30, 53.237900077244504, 0.0055835901150420522015},
        {30, 184.91933384829667, 3.151726879663802201e-24},
        {30, 301.1088342345192, 1.6010873726926361483e-46},
        {30, 220.0, 8.4173152572939492679e-31},
        {100, 1e-300, 1.0},
        {100, 1e-06, 1.0},
        {100, 50.0, 0.9999930466947523839},
        {100, 57.57359312880715, 0.99978937684605125559},
        {100, 100.0, 0.48119168452795671811},
        {100, 142.42640687119285, 0.0034366985325275067222},
        {100, 382.842712474619, 1.0655454781296199245e-34},
        {100, 594.9747468305833, 1.9794827211537176437e-71},
        {100, 500.0, 1.7201210053695374613e-54},
        {999, 1e-300, 1.0},
        {999, 9.99e-06, 1.0},
        {999, 499.5, 1.0},
        {999, 864.903020168238, 0.99912818321372869912},
        {999, 999.0, 0.49404987795852787165},
        {999, 1133.0969798317622, 0.0019253279635692163862},
        {999, 1892.9798655450804, 6.6676281003989353397e-58},
        {999, 2563.4647647038905, 5.7937176638260366811e-138},
        {3999, 1e-300, 1.0},
        {3999, 3.999e-05, 1.0},
        {3999, 1999.5, 1.0},
        {3999, 3730.7053858162635, 0.99890196010549717068},
        {3999, 3999.0, 0.49702607979047375497},
        {3999, 4267.2946141837365, 0.0016261219940685205337},
        {3999, 5787.630761224909, 8.3294729487984390806e-70},
        {3999, 7129.103832143592, 2.5369553690184622244e-180},
        {10000, 1e-300, 1.0},
        {10000, 0.0001, 1.0},
        {10000, 5000.0, 1.0},
        {10000, 9575.73593128807, 0.99881229870579593211},
        {10000, 10000.0, 0.49811936596618264465},
        {10000, 10424.26406871193, 0.0015218423714426864596},
        {10000, 12828.42712474619, 9.5587413749230071421e-76},
        {10000, 14949.747468305834, 2.5210591767842148425e-204},
        {100000, 1e-300, 1.0},
        {100000, 0.001, 1.0},
        {100000, 50000.0, 1.0},
        {100000, 98658.35921350012, 0.99870246529851665747},
        {100000, 100000.0, 0.49940529189520668861},
        {100000, 101341.64078649988, 0.001403236343812922763},
        {100000, 108944.27190999915, 1.9714028175191720512e-84},
        {100000, 115652.47584249853, 8.150973290506107513e-244},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("df " + std::to_string(r.df) + " at " + std::to_string(r.statistic));
        expect_relative(allele_mle::chi_squared_upper_tail(r.statistic, r.df), r.expected, 1e-12);
    }
    for (const std::size_t df : {1U, 3999U, 100000U}) {
        EXPECT_EQ(allele_mle::chi_squared_upper_tail(0.0, df), 1.0);
        EXPECT_EQ(allele_mle::chi_squared_upper_tail(1e6 + 10.0 * static_cast<double>(df), df),
                  0.0);
    }
    EXPECT_THROW(allele_mle::chi_squared_upper_tail(1.0, 0), std::invalid_argument);
}

TEST(CommonLambda, RefusesWhatItCannotCompare)
{
    const std::vector<std::int64_t> counts = {3, 2};
    const std::vector<std::int64_t> too_large = {3, 11};
    const std::vector<population_counts> fine = {{complete, 10, counts}, {partial, 4, counts}};
    const std::vector<population_counts> refused = {{complete, 10, counts},
                                                    {complete, 10, too_large}};
    const auto message = [](const std::vector<population_counts>& populations,
                            const double level) -> std::string {
        try {
            common_lambda(populations, level);
        } catch (const std::invalid_argument& refusal) {
            return refusal.what();
        }
        return "(accepted)";
    };
    EXPECT_EQ(message({}, 0.95), "a common Lambda needs at least one population");
    EXPECT_THROW(common_lambda(refused), std::invalid_argument);
    for (const double level : {0.0, 1.0, -0.5, std::nan("")}) {
        EXPECT_EQ(message(fine, level), "the confidence level must lie between 0 and 1");
    }
    EXPECT_THROW(allele_mle::profile_slope_lambda(complete, 10, counts, 0.0),
                 std::invalid_argument);
}

// The slope that steers the search for the common optimum is the derivative
// of the fit's own profile drop, and vanishes at the fit's optimum.
TEST(ProfileSlopeLambda, IsTheDerivativeOfTheProfileDrop)
{
    const std::vector<population> data_sets = {
        {complete, 100, {40, 30}},      {partial, 58, {40, 30}},
        {complete, 40, {40, 12}},       {partial, 10, {6, 4}},
        {complete, 100, {0, 0}},        {partial, 30, {30, 5, 2}},
        {complete, 80, {20, 15, 9, 0}}, {partial, 1000, {400, 300, 200, 100, 1}},
    };
    for (const population& p : data_sets) {
        SCOPED_TRACE(describe({p}));
        for (const double lambda : {0.01, 0.3, 1.0, 4.0, 30.0}) {
            const double h = 1e-5 * lambda;
            const double difference =
                (allele_mle::profile_drop_lambda(p.model, p.n, p.counts, lambda + h) -
                 allele_mle::profile_drop_lambda(p.model, p.n, p.counts, lambda - h)) /
                (2.0 * h);
            const double slope = allele_mle::profile_slope_lambda(p.model, p.n, p.counts, lambda);
            EXPECT_NEAR(slope, difference, 1e-6 * std::max(1.0, std::fabs(slope)))
                << "at " << lambda;
        }
        const auto own = allele_mle::fit_estimates(p.model, p.n, p.counts);
        if (own.status == fit_status::ok) {
            const double lambda = *own.lambda.value;
            const double at = allele_mle::profile_slope_lambda(p.model, p.n, p.counts, lambda);
            // Against the scale of the slope a tenth away.
            const double near =
                allele_mle::profile_slope_lambda(p.model, p.n, p.counts, 1.1 * lambda);
            EXPECT_LT(std::fabs(at), 1e-12 * std::fabs(near));
        }
    }
    const std::vector<std::int64_t> one_seen = {0, 7};
    EXPECT_EQ(allele_mle::profile_slope_lambda(partial, 7, one_seen, 1.0), 0.0);
}

}  // namespace
