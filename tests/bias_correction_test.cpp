// The bias-corrected estimates: the closed form of a one-allele complete
// sample, a table of data sets against an independent evaluation of the
// Cox-Snell bias, and the statuses that get no correction.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// g++ 12 takes the table below, vectors within a vector, for uninitialised
// memory when it destroys its temporaries (a known false alarm).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "bias_correction.h"
#include "fit.h"

namespace {

using allele_mle::bias_corrected;
using allele_mle::fit;
using allele_mle::fit_status;
using allele_mle::sample_model;

constexpr auto complete = sample_model::complete;
constexpr auto partial = sample_model::partial;

std::string describe(const sample_model model, const std::int64_t n,
                     const std::vector<std::int64_t>& counts)
{
    std::string text = std::string(allele_mle::name_of(model)) + " n=" + std::to_string(n);
    for (const std::int64_t z : counts) {
        text += ' ' + std::to_string(z);
    }
    return text;
}

// One allele seen z times among M hosts: theta-hat = -ln(1 - q), q = z / M,
// whose first-order bias is q / (2 M (1 - q)); its frequency is 1 whatever
// the data.
TEST(BiasCorrected, OneAlleleCompleteSampleHasTheClosedFormBias)
{
    struct one_allele {
        std::int64_t M;
        std::int64_t z;
    };
    for (const one_allele data :
         {one_allele{10, 1}, one_allele{20, 10}, one_allele{100, 97}, one_allele{1000000, 3},
          one_allele{std::int64_t{1} << 40, 12345}}) {
        const std::vector<std::int64_t> counts = {data.z};
        SCOPED_TRACE(describe(complete, data.M, counts));
        const double q = static_cast<double>(data.z) / static_cast<double>(data.M);
        const double M = static_cast<double>(data.M);
        const double expected = -std::log1p(-q) - q / (2.0 * M * (1.0 - q));
        const auto corrected =
            bias_corrected(complete, data.M, counts, fit(complete, data.M, counts));
        ASSERT_TRUE(corrected.lambda.has_value());
        EXPECT_NEAR(*corrected.lambda, expected, 1e-13 * expected);
        ASSERT_EQ(corrected.frequencies.size(), 1U);
        ASSERT_TRUE(corrected.frequencies[0].has_value());
        EXPECT_NEAR(*corrected.frequencies[0], 1.0, 1e-14);
    }
}

// Where e^-Lambda underflows, a partial sample's likelihood is a complete
// sample's, and each allele's theta-hat has the one-allele bias
// q_j / (2 n (1 - q_j)), q_j = z_j / n; alleles with equal counts keep equal
// frequencies. Catches e^Lambda or 1 / (1 - e^-Lambda)^3 worked out as such.
TEST(BiasCorrected, PartialSampleWithAHugeLambdaIsCorrectedAsACompleteOne)
{
    struct equal_counts {
        std::int64_t N;
        std::int64_t z;
        std::size_t K;
    };
    constexpr std::int64_t most = std::int64_t{1} << 53;
    for (const equal_counts data :
         {equal_counts{1000, 999, 120}, equal_counts{most, most - 1, 1000}}) {
        const std::vector<std::int64_t> counts(data.K, data.z);
        SCOPED_TRACE(std::to_string(data.N) + " " + std::to_string(data.K));
        const auto fitted = allele_mle::fit_estimates(partial, data.N, counts);
        ASSERT_EQ(fitted.status, fit_status::ok);
        ASSERT_GT(*fitted.lambda.value, 800.0);
        const double q = static_cast<double>(data.z) / static_cast<double>(data.N);
        const double bias =
            static_cast<double>(data.K) * q / (2.0 * static_cast<double>(data.N) * (1.0 - q));
        const auto corrected = bias_corrected(partial, data.N, counts, fitted);
        ASSERT_TRUE(corrected.lambda && corrected.psi);
        EXPECT_NEAR(*corrected.lambda, *fitted.lambda.value - bias, 1e-12 * *fitted.lambda.value);
        EXPECT_NEAR(*corrected.psi, *fitted.psi.value - bias, 1e-12 * *fitted.psi.value);
        for (const auto& p : corrected.frequencies) {
            ASSERT_TRUE(p.has_value());
            EXPECT_NEAR(*p, 1.0 / static_cast<double>(data.K), 1e-15);
        }
    }
}

// Corrected Lambda, psi and p_j, in that order, from
// tests/reference/bias_correction.py: the maximum-likelihood estimate found
// afresh at 50 digits, the derivatives of a(eta) and of Lambda, psi and p_j
// taken by numeric differentiation, and the Cox-Snell bias summed over full
// matrices of second and third derivatives.
struct reference_case {
    sample_model model;
    std::int64_t n;
    std::vector<std::int64_t> counts;
    std::vector<double> expected;
};

const std::vector<reference_case> reference_cases = {
    // clang-format off
    {complete, 100, {40, 30}, {0.86202437722853259, 1.4913331286792859, 0.58901116267107954, 0.41098883732892046}},
    {complete, 50, {10, 5, 3}, {0.38613006170667199, 1.2047599464025435, 0.57235678085953426, 0.26951472747930973, 0.15812849166115600}},
    {complete, 20, {12, 7, 0, 3}, {1.4542192742969634, 1.8898360211341936, 0.60781585490011330, 0.28486013438555921, 0.0, 0.10732401071432750}},
    {complete, 200, {80, 60, 40, 20, 5}, {1.2176174670810734, 1.7288751014239241, 0.41831724828906135, 0.29203442997711530, 0.18267939647569675, 0.086245724436376049, 0.020723200821750553}},
    {complete, 30, {29, 1, 2, 0, 5, 10}, {3.5951132808927528, 3.6721753480382443, 0.82240894149601476, 0.0087274880813255912, 0.017758656732207347, 0.0, 0.046905873623892516, 0.10419904006655978}},
    {complete, 1000, {1, 2, 3}, {0.0060040050065061943, 1.0030045053391715, 0.16653691651830040, 0.33326834684644279, 0.50019473663525681}},
    {partial, 58, {40, 30}, {0.85103231373646909, 1.4810398744829950, 0.58861398937910486, 0.41138601062089514}},
    {partial, 20, {9, 7, 5, 2}, {0.40302318670045922, 1.2105344845040949, 0.39901121757636157, 0.30448048909496076, 0.21344603947032368, 0.083062253858353992}},
    {partial, 50, {20, 15, 0, 10, 8}, {0.16249230580279399, 1.0827136102400155, 0.38040971024197650, 0.28305557998800381, 0.0, 0.18722410041993911, 0.14931060935008058}},
    {partial, 200, {120, 90, 61, 30, 1, 0}, {1.3950533333225395, 1.8535920296751308, 0.42952160621876841, 0.29568666754334361, 0.18645745650213580, 0.085639245426908728, 0.0026950243088434510, 0.0}},
    {partial, 10, {9, 8, 7}, {4.2524105184023135, 4.2898997536087142, 0.43452725155184163, 0.32074099564184331, 0.24473175280631506}},
    {partial, 1000, {400, 300, 200, 100, 1}, {0.0028518504419181339, 1.0014259244866263, 0.39965754984292872, 0.29970042734307146, 0.19977179487613369, 0.099871652438800845, 0.00099857549906527853}},
    {partial, 40, {39, 38, 1, 2, 20, 0}, {6.6810204004324883, 6.6858732484255492, 0.48201089215092185, 0.40814353995669415, 0.0036256721664683945, 0.0073446388039368422, 0.098875256921978761, 0.0}},
    // Barely identified, a large n, one allele in nearly every host.
    {partial, 100000007, {50000001, 50000009}, {1.1999999040000156e-7, 1.0000000599999960, 0.49999996000000280, 0.50000003999999720}},
    {partial, 1000000, {999999, 2}, {0.44314818056094531, 1.1931476805604453, 0.99999849766857393, 1.5023314260655700e-6}},
    {complete, 1000000000, {999999999, 1}, {20.223265838446411, 20.223265859669677, 0.99999999995069315, 4.9306848629667536e-11}},
    {partial, 1000, {999, 999, 999}, {19.224762839944902, 19.224762862166676, 0.33333333333333333, 0.33333333333333333, 0.33333333333333333}},
    // clang-format on
};

TEST(BiasCorrected, AgreesWithTheFullMatrixEvaluationToNineDigits)
{
    for (const reference_case& data : reference_cases) {
        SCOPED_TRACE(describe(data.model, data.n, data.counts));
        const auto fitted = fit(data.model, data.n, data.counts);
        ASSERT_EQ(fitted.status, fit_status::ok);
        const auto corrected = bias_corrected(data.model, data.n, data.counts, fitted);
        std::vector<std::optional<double>> got = {corrected.lambda, corrected.psi};
        got.insert(got.end(), corrected.frequencies.begin(), corrected.frequencies.end());
        ASSERT_EQ(got.size(), data.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(got[i].has_value());
            EXPECT_NEAR(*got[i], data.expected[i], 1e-9 * std::abs(data.expected[i]));
        }
    }
}

// Only an interior optimum is corrected: every other status leaves every
// value empty, with one empty frequency per count.
TEST(BiasCorrected, GivesNothingForAnEstimateOnTheBoundary)
{
    struct boundary_case {
        sample_model model;
        std::int64_t n;
        std::vector<std::int64_t> counts;
        fit_status status;
    };
    const std::vector<boundary_case> cases = {
        {complete, 100, {0, 0}, fit_status::lambda_zero},
        {partial, 10, {6, 4}, fit_status::lambda_zero},
        {complete, 40, {40, 12}, fit_status::lambda_infinite},
        {partial, 10, {10, 3, 0}, fit_status::lambda_infinite},
        {partial, 10, {10, 0}, fit_status::unidentifiable},
    };
    for (const boundary_case& data : cases) {
        SCOPED_TRACE(describe(data.model, data.n, data.counts));
        const auto fitted = fit(data.model, data.n, data.counts);
        ASSERT_EQ(fitted.status, data.status);
        const auto corrected = bias_corrected(data.model, data.n, data.counts, fitted);
        EXPECT_FALSE(corrected.lambda.has_value());
        EXPECT_FALSE(corrected.psi.has_value());
        ASSERT_EQ(corrected.frequencies.size(), data.counts.size());
        for (const auto& p : corrected.frequencies) {
            EXPECT_FALSE(p.has_value());
        }
    }
}

TEST(BiasCorrected, RefusesDataItCannotFitAndAResultOfOtherCounts)
{
    const std::vector<std::int64_t> counts = {40, 30};
    const auto fitted = fit(complete, 100, counts);
    const std::vector<std::int64_t> three = {40, 30, 5};
    EXPECT_THROW((void)bias_corrected(complete, 100, three, fitted), std::invalid_argument);
    const std::vector<std::int64_t> too_many = {140, 30};
    EXPECT_THROW((void)bias_corrected(complete, 100, too_many, fitted), std::invalid_argument);
}

}  // namespace
