// The planner's pieces: the exact status probabilities and the Fisher
// information against simulation and against a brute-force computation, the
// independence of the figures from the threads, the size search, and the
// quantiles it reads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "information.h"
#include "plan_writer.h"
#include "progress.h"
#include "size_study.h"
#include "study.h"
#include "width_search.h"

namespace {

using allele_mle::fit_status;
using allele_mle::sample_model;
using namespace allele_mle::plan;

constexpr auto complete = sample_model::complete;
constexpr auto partial = sample_model::partial;
constexpr double infinity = std::numeric_limits<double>::infinity();

study make_study(const sample_model model, const double lambda, std::vector<double> p,
                 const std::int64_t simulations, const unsigned threads = 2)
{
    study s;
    s.model = model;
    s.lambda = lambda;
    s.frequencies = std::move(p);
    s.simulations = simulations;
    s.threads = threads;
    return s;
}

std::string describe(const study& s, const std::int64_t n)
{
    std::string text = std::string(allele_mle::name_of(s.model)) + " n=" + std::to_string(n) +
                       " Lambda=" + std::to_string(s.lambda) + " p=";
    for (const double p : s.frequencies) {
        text += std::to_string(p) + ' ';
    }
    return text;
}

// Settings in which every degenerate status is common enough to measure.
struct degenerate_setting {
    sample_model model;
    double lambda;
    std::vector<double> p;
    std::int64_t n;
};

TEST(StatusProbabilities, MatchTheSimulatedSharesWithinFourStandardErrors)
{
    const std::vector<degenerate_setting> settings = {
        {complete, 0.3, {0.5, 0.3, 0.2}, 5},  // lambda_zero: exp(-1.5)
        {complete, 4.0, {0.7, 0.2, 0.1}, 4},  // lambda_infinite, mostly the first allele
        {complete, 3.0, {0.5, 0.5}, 3},       // lambda_infinite by either allele, or both
        {partial, 0.4, {0.5, 0.3, 0.2}, 4},   // lambda_zero and unidentifiable
        {partial, 3.0, {0.6, 0.4}, 3},        // lambda_infinite by either allele
        {partial, 1.0, {0.8, 0.1, 0.1}, 2},   // every status
    };
    constexpr std::int64_t R = 8000;
    for (const auto& setting : settings) {
        const study s = make_study(setting.model, setting.lambda, setting.p, R);
        SCOPED_TRACE(describe(s, setting.n));
        const auto exact = status_probabilities(s.model, s.lambda, s.frequencies, setting.n);
        const size_summary simulated = summarise_size(s, setting.n);
        double total = 0.0;
        for (std::size_t i = 0; i < exact.size(); ++i) {
            SCOPED_TRACE(std::string(allele_mle::name_of(static_cast<fit_status>(i))));
            total += exact.at(i);
            const double share = static_cast<double>(simulated.statuses.at(i)) / R;
            const double error = std::sqrt(exact.at(i) * (1.0 - exact.at(i)) / R);
            EXPECT_NEAR(share, exact.at(i), 4.0 * error + 1e-12);
        }
        EXPECT_NEAR(total, 1.0, 1e-12);
    }
}

TEST(StatusProbabilities, KnownValues)
{
    // A complete sample of one host with one allele: it carries it or not.
    const std::vector<double> one = {1.0};
    const auto single = status_probabilities(complete, 0.7, one, 1);
    EXPECT_DOUBLE_EQ(single.at(1), std::exp(-0.7));
    EXPECT_DOUBLE_EQ(single.at(2), 1.0 - std::exp(-0.7));
    // A partial sample with one allele is always unidentifiable.
    const auto alone = status_probabilities(partial, 2.0, one, 10);
    EXPECT_DOUBLE_EQ(alone.at(3), 1.0);
    EXPECT_NEAR(alone.at(0) + alone.at(1) + alone.at(2), 0.0, 1e-15);
}

TEST(StatusProbabilities, RefusesAPartialSampleOfMoreThanTwentyAlleles)
{
    const std::vector<double> p(21, 1.0 / 21.0);
    try {
        status_probabilities(partial, 1.0, p, 10);
        ADD_FAILURE() << "21 alleles were taken";
    } catch (const std::invalid_argument& refusal) {
        EXPECT_STREQ(refusal.what(),
                     "the statuses of a partial sample are worked out for at most 20 alleles");
    }
    EXPECT_NO_THROW(status_probabilities(complete, 1.0, p, 10));
}

// log P(x) for a host's alleles x under theta: the complete-sample host, or
// the partial-sample one given that it is infected.
double log_probability(const sample_model model, const std::vector<double>& theta,
                       const std::vector<int>& x)
{
    double l = 0.0;
    double lambda = 0.0;
    for (std::size_t j = 0; j < theta.size(); ++j) {
        l += x[j] != 0 ? std::log(-std::expm1(-theta[j])) : -theta[j];
        lambda += theta[j];
    }
    return model == partial ? l - std::log(-std::expm1(-lambda)) : l;
}

// The inverse of a small matrix by Gauss-Jordan elimination with pivoting.
std::vector<std::vector<double>> inverse(std::vector<std::vector<double>> a)
{
    const std::size_t K = a.size();
    std::vector<std::vector<double>> b(K, std::vector<double>(K, 0.0));
    for (std::size_t i = 0; i < K; ++i) {
        b[i][i] = 1.0;
    }
    for (std::size_t c = 0; c < K; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < K; ++r) {
            pivot = std::fabs(a[r][c]) > std::fabs(a[pivot][c]) ? r : pivot;
        }
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        const double d = a[c][c];
        for (std::size_t k = 0; k < K; ++k) {
            a[c][k] /= d;
            b[c][k] /= d;
        }
        for (std::size_t r = 0; r < K; ++r) {
            if (r != c) {
                const double f = a[r][c];
                for (std::size_t k = 0; k < K; ++k) {
                    a[r][k] -= f * a[c][k];
                    b[r][k] -= f * b[c][k];
                }
            }
        }
    }
    return b;
}

TEST(FisherInformation, EqualsTheBruteForceInverseOfTheExpectedOuterScore)
{
    struct setting {
        sample_model model;
        double lambda;
        std::vector<double> p;
    };
    const std::vector<setting> settings = {
        {complete, 1.5, {0.4, 0.3, 0.2, 0.1}}, {partial, 1.5, {0.4, 0.3, 0.2, 0.1}},
        {complete, 0.2, {0.5, 0.5}},           {partial, 0.2, {0.5, 0.5}},
        {partial, 4.0, {0.9, 0.05, 0.05}},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(describe(make_study(s.model, s.lambda, s.p, 1), 1));
        const std::size_t K = s.p.size();
        std::vector<double> theta(K);
        for (std::size_t j = 0; j < K; ++j) {
            theta[j] = s.lambda * s.p[j];
        }
        // The information about theta: the expected outer product of the
        // score, over every pattern of alleles a host can carry, each score
        // by central differences.
        std::vector<std::vector<double>> info(K, std::vector<double>(K, 0.0));
        for (unsigned pattern = s.model == partial ? 1U : 0U; pattern < (1U << K); ++pattern) {
            std::vector<int> x(K);
            for (std::size_t j = 0; j < K; ++j) {
                x[j] = static_cast<int>((pattern >> j) & 1U);
            }
            const double prob = std::exp(log_probability(s.model, theta, x));
            std::vector<double> score(K);
            for (std::size_t j = 0; j < K; ++j) {
                const double h = 1e-6 * theta[j];
                auto up = theta;
                auto down = theta;
                up[j] += h;
                down[j] -= h;
                score[j] =
                    (log_probability(s.model, up, x) - log_probability(s.model, down, x)) / (2 * h);
            }
            for (std::size_t a = 0; a < K; ++a) {
                for (std::size_t b = 0; b < K; ++b) {
                    info[a][b] += prob * score[a] * score[b];
                }
            }
        }
        const auto sigma = inverse(info);
        double lambda_variance = 0.0;
        for (std::size_t a = 0; a < K; ++a) {
            for (std::size_t b = 0; b < K; ++b) {
                lambda_variance += sigma[a][b];
            }
        }
        EXPECT_NEAR(lambda_variance_per_host(s.model, s.lambda, s.p), lambda_variance,
                    1e-6 * lambda_variance);
        for (std::size_t j = 0; j < K; ++j) {
            std::vector<double> g(K, -s.p[j] / s.lambda);  // the gradient of p_j in theta
            g[j] += 1.0 / s.lambda;
            double variance = 0.0;
            for (std::size_t a = 0; a < K; ++a) {
                for (std::size_t b = 0; b < K; ++b) {
                    variance += g[a] * sigma[a][b] * g[b];
                }
            }
            EXPECT_NEAR(frequency_variance_per_host(s.model, s.lambda, s.p, j), variance,
                        1e-6 * variance);
        }
    }
}

TEST(FisherInformation, ASingleAlleleTellsAPartialSampleNothingAboutLambda)
{
    const std::vector<double> p = {1.0, 0.0};
    EXPECT_EQ(lambda_variance_per_host(partial, 1.0, p), infinity);
    EXPECT_DOUBLE_EQ(lambda_variance_per_host(complete, 1.0, p), std::expm1(1.0));
}

TEST(FisherWidth, IsWithinFivePerCentOfTheSimulatedMedianAtManyHosts)
{
    constexpr std::int64_t n = 2000;
    for (const sample_model model : {complete, partial}) {
        for (const double lambda : {0.5, 2.0}) {
            const study s = make_study(model, lambda, {0.4, 0.3, 0.2, 0.1}, 300);
            SCOPED_TRACE(describe(s, n));
            const size_summary summary = summarise_size(s, n);
            ASSERT_TRUE(summary.median_width);
            EXPECT_NEAR(summary.fisher_width, *summary.median_width, 0.05 * *summary.median_width);
            EXPECT_DOUBLE_EQ(
                summary.fisher_width,
                2 * 1.959963984540054 *
                    std::sqrt(lambda_variance_per_host(model, lambda, s.frequencies) / n));
        }
    }
}

TEST(SizeStudy, TheFiguresDoNotDependOnTheThreadsButOnTheSeed)
{
    // 230 data sets: four full blocks and a part, some degenerate at n = 6.
    study one = make_study(partial, 0.8, {0.5, 0.3, 0.2}, 230, 1);
    study two = one;
    two.threads = 2;
    study other_seed = two;
    other_seed.seed = 2;
    for (const std::int64_t n : {6, 40}) {
        SCOPED_TRACE(n);
        const std::vector<size_summary> a = {summarise_size(one, n)};
        const std::vector<size_summary> b = {summarise_size(two, n)};
        const std::vector<size_summary> c = {summarise_size(other_seed, n)};
        const auto csv = allele_mle::tabular::output_format::csv;
        EXPECT_EQ(write_plan(csv, partial, a), write_plan(csv, partial, b));
        EXPECT_NE(write_plan(csv, partial, a), write_plan(csv, partial, c));
    }
}

// A partial sample's hosts are drawn infected, so the cost does not grow as
// Lambda shrinks; and the information keeps its width where the terms it is
// made of, which vanish with Lambda, would round to 0.
TEST(SizeStudy, ATinyLambdaCostsWhatALargeOneDoes)
{
    for (const double lambda : {1e-17, 5e-324}) {
        SCOPED_TRACE(lambda);
        const study s = make_study(partial, lambda, {0.5, 0.5}, 60);
        const size_summary summary = summarise_size(s, 1000);
        // Every host carries one infection: one allele each, never the same
        // one throughout.
        EXPECT_EQ(summary.statuses.at(1), 60);
        // s S E / D over Lambda tends to 1 / (p_1 p_2) = 4 as Lambda goes to 0.
        EXPECT_DOUBLE_EQ(summary.fisher_width,
                         2 * 1.959963984540054 * std::sqrt(lambda) * std::sqrt(4.0 / 1000));
    }
    const study s = make_study(complete, 5e-324, {0.5, 0.5}, 10);
    EXPECT_DOUBLE_EQ(summarise_size(s, 10).fisher_width,
                     2 * 1.959963984540054 * std::sqrt(5e-324) * std::sqrt(1.0 / 10));
}

TEST(SizeStudy, TheCorrectedEstimateRemovesMostOfTheBias)
{
    // A complete sample of 20 hosts at Lambda = 3: the estimate is biased
    // upwards by about 0.17, some twenty standard errors of the mean.
    const study s = make_study(complete, 3.0, {0.4, 0.3, 0.2, 0.1}, 2000);
    const size_summary summary = summarise_size(s, 20);
    ASSERT_TRUE(summary.bias);
    ASSERT_TRUE(summary.corrected_bias);
    EXPECT_GT(*summary.bias, 0.1);
    EXPECT_LT(std::fabs(*summary.corrected_bias), *summary.bias / 4);
}

TEST(SizeStudy, ReportsNoWidthsWhereNoDataSetIsOk)
{
    // One infected host: one allele is unidentifiable, more are in every host.
    const study s = make_study(partial, 1.0, {0.5, 0.5}, 100);
    const size_summary summary = summarise_size(s, 1);
    EXPECT_EQ(summary.statuses.at(0), 0);
    EXPECT_EQ(summary.statuses.at(2) + summary.statuses.at(3), 100);
    EXPECT_FALSE(summary.median_width);
    EXPECT_FALSE(summary.coverage);
    EXPECT_FALSE(summary.bias);
    EXPECT_FALSE(summary.corrected_bias);
    EXPECT_FALSE(summary.median_frequency_width);
}

TEST(WidthSearch, ChoosesASizeThatMeetsTheTargetsAfterOneThatMisses)
{
    struct setting {
        study planned;
        width_targets targets;
    };
    const std::vector<setting> settings = {
        {make_study(complete, 1.5, {0.4, 0.3, 0.2, 0.1}, 200), {0.9, std::nullopt}},
        {make_study(partial, 0.5, {0.4, 0.3, 0.2, 0.1}, 200), {1.0, std::nullopt}},
        {make_study(partial, 2.0, {0.7, 0.3}, 200), {std::nullopt, 0.3}},
        {make_study(complete, 1.0, {0.5, 0.5}, 200), {2.0, 0.4}},
    };
    for (const auto& [planned, targets] : settings) {
        SCOPED_TRACE(describe(planned, 0));
        const search_result found = search_size(planned, targets);
        ASSERT_TRUE(found.chosen);
        const auto& tried = found.tried;
        std::size_t at = tried.size();
        for (std::size_t i = 0; i < tried.size(); ++i) {
            if (i > 0) {
                EXPECT_LT(tried[i - 1].n, tried[i].n);  // ascending, each once
            }
            at = tried[i].n == *found.chosen ? i : at;
        }
        ASSERT_LT(at, tried.size());
        EXPECT_TRUE(meets(tried[at], targets));
        if (*found.chosen > 1) {
            ASSERT_GT(at, 0U);
            EXPECT_FALSE(meets(tried[at - 1], targets));
            EXPECT_EQ(tried[at - 1].n, *found.chosen - 1);
        }
        EXPECT_EQ(search_size(planned, targets).chosen, found.chosen);  // it repeats
    }
}

// A search is given up before any simulation only where even the largest
// size would not be expected to give one ok data set: an allele in every
// host of every data set, or a partial sample too large to work out.
TEST(WidthSearch, GivesUpAtOnceOnlyWhereNoDataSetCanGiveAnEstimate)
{
    struct setting {
        study planned;
        bool given_up;
    };
    const std::vector<double> four(4, 0.25);
    const std::vector<setting> settings = {
        {make_study(complete, 100.0, four, 2000), true},  // 1 - exp(-25) a host, each allele
        {make_study(partial, 100.0, four, 2000), true},
        {make_study(complete, 100.0, std::vector<double>(10, 0.1), 2000), false},  // ok at 10^5
        {make_study(complete, 60.0, {0.5, 0.5}, 2000), true},   // ok in 9e-13 at 10^7 hosts
        {make_study(complete, 40.0, {0.5, 0.5}, 2000), false},  // ok in 4e-4 there
        {make_study(complete, 1.5, {0.4, 0.3, 0.2, 0.1}, 2000), false},
        {make_study(partial, 100.0, std::vector<double>(21, 1.0 / 21.0), 2000), false},
    };
    for (const auto& [planned, given_up] : settings) {
        SCOPED_TRACE(describe(planned, 0));
        const std::optional<double> chance = no_estimate_expected(planned);
        EXPECT_EQ(chance.has_value(), given_up);
        if (chance) {
            EXPECT_LT(*chance * static_cast<double>(planned.simulations), 1e-6);
        }
    }
}

// What was written to a temporary file, which is then closed.
std::string closed_text(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

// Off a terminal the progress says nothing for the first ten seconds, then
// gives a line of its own every five.
TEST(Progress, OffATerminalReportsALongRunNowAndThen)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    double now = 0.0;
    {
        progress_line progress(100, 2, out, false, [&] { return now; });
        progress.start_size(10);
        for (const auto& [at, done] : std::vector<std::pair<double, std::int64_t>>{
                 {3.0, 20}, {10.5, 60}, {12.0, 70}, {15.6, 90}}) {
            now = at;
            progress.update(done);
        }
        now = 16.0;
        progress.start_size(20);
        now = 20.0;
        progress.update(10);
        now = 21.0;
        progress.update(30);
    }
    EXPECT_EQ(closed_text(out),
              "allele-mle-plan: n = 10: 60 of 100 simulations; 0 of 2 sizes done; 6 "
              "simulations/s\n"
              "allele-mle-plan: n = 10: 90 of 100 simulations; 0 of 2 sizes done; 6 "
              "simulations/s\n"
              "allele-mle-plan: n = 20: 30 of 100 simulations; 1 of 2 sizes done; 6 "
              "simulations/s\n");
}

// A width search does not know how many sizes it will try: the line counts
// those done, in the singular for one.
TEST(Progress, CountsTheSizesOfASearch)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    double now = 0.0;
    {
        progress_line progress(100, std::nullopt, out, false, [&] { return now; });
        for (const std::int64_t n : {10, 20, 40}) {
            progress.start_size(n);
            now += 6.0;
            progress.update(50);
        }
    }
    EXPECT_EQ(closed_text(out),
              "allele-mle-plan: n = 20: 50 of 100 simulations; 1 size done; 12 simulations/s\n"
              "allele-mle-plan: n = 40: 50 of 100 simulations; 2 sizes done; 14 simulations/s\n");
}

TEST(Quantile, InterpolatesBetweenTheNearestRanks)
{
    struct row {
        std::vector<double> sorted;
        double q;
        double expected;
    };
    const std::vector<row> rows = {
        {{1.0, 2.0, 3.0, 4.0}, 0.5, 2.5},
        {{1.0, 2.0, 3.0}, 0.5, 2.0},
        {{0.0, 10.0}, 0.9, 9.0},
        {{5.0}, 0.9, 5.0},
        {{1.0, 2.0, infinity}, 0.9, infinity},
        {{1.0, infinity, infinity}, 0.5, infinity},
    };
    for (const row& r : rows) {
        EXPECT_EQ(quantile(r.sorted, r.q), r.expected);
    }
}

}  // namespace
