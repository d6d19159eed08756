// The joint fit of samples typed at several markers: its optimum and
// interval ends against the high-precision reference
// (tests/reference/joint_reference.py), the single-marker fit it must equal
// at one marker, its statuses, each sample's MOI, and the check of fit.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fit.h"
#include "fit_check.h"
#include "joint_fit.h"
#include "moi.h"
#include "simulate.h"

namespace {

using namespace allele_mle;
using namespace allele_mle::joint;

using set = std::optional<std::vector<std::uint32_t>>;
const set untyped = std::nullopt;
const set nothing = std::vector<std::uint32_t>{};
set alleles(std::initializer_list<std::uint32_t> a)
{
    return std::vector<std::uint32_t>(a);
}
const set A = alleles({0});
const set B = alleles({1});
const set C = alleles({2});
const set AB = alleles({0, 1});

joint_data make(sample_model model, std::vector<std::size_t> counts,
                std::vector<std::vector<set>> samples)
{
    joint_data data;
    data.model = model;
    data.alleles = std::move(counts);
    for (auto& s : samples) {
        data.samples.push_back({std::move(s)});
    }
    return data;
}

// The reference's two data sets, and its values at 25 digits.
joint_data complete_set()
{
    return make(sample_model::complete, {2, 3},
                {{nothing, nothing},
                 {nothing, nothing},
                 {A, A},
                 {A, B},
                 {AB, alleles({0, 2})},
                 {B, A},
                 {A, untyped},
                 {AB, alleles({0, 1, 2})},
                 {A, C},
                 {untyped, B},
                 {B, B},
                 {A, A}});
}

joint_data partial_set()
{
    return make(sample_model::partial, {3, 2},
                {{A, A},
                 {A, B},
                 {alleles({0, 2}), AB},
                 {B, A},
                 {C, untyped},
                 {alleles({0, 1, 2}), AB},
                 {A, A},
                 {B, B},
                 {AB, A},
                 {A, B}});
}

struct reference_values {
    const char* name;
    joint_data (*data)();
    double lambda, lambda_lower, lambda_upper;
    std::vector<std::vector<double>> p;
    // the first allele's ends at each marker
    std::vector<std::pair<double, double>> first_ends;
    // Values from tests/reference/joint_reference.py.
};

void expect_relative(double value, double expected, double tolerance, const std::string& what)
{
    EXPECT_NEAR(value, expected, tolerance * std::abs(expected)) << what;
}

class joint_reference : public ::testing::TestWithParam<reference_values> {};

TEST_P(joint_reference, estimates_and_ends_within_1e9_of_the_reference)
{
    const reference_values& ref = GetParam();
    const joint_data data = ref.data();
    const joint_result r = fit_joint(data);
    ASSERT_EQ(r.status, fit_status::ok);
    expect_relative(*r.lambda.value, ref.lambda, 1e-9, "Lambda");
    expect_relative(*r.lambda.lower, ref.lambda_lower, 1e-9, "Lambda lower");
    expect_relative(*r.lambda.upper, ref.lambda_upper, 1e-9, "Lambda upper");
    for (std::size_t l = 0; l < ref.p.size(); ++l) {
        for (std::size_t j = 0; j < ref.p[l].size(); ++j) {
            expect_relative(*r.frequencies[l][j].value, ref.p[l][j], 1e-9, "p");
        }
        expect_relative(*r.frequencies[l][0].lower, ref.first_ends[l].first, 1e-9, "p lower");
        expect_relative(*r.frequencies[l][0].upper, ref.first_ends[l].second, 1e-9, "p upper");
    }
    // Every end's drop is the cut-off.
    const double cutoff = likelihood_cutoff(DEFAULT_LEVEL, false);
    EXPECT_NEAR(joint_profile_drop_lambda(data, *r.lambda.lower), cutoff, 1e-9);
    EXPECT_NEAR(joint_profile_drop_lambda(data, *r.lambda.upper), cutoff, 1e-9);
    for (std::size_t l = 0; l < r.frequencies.size(); ++l) {
        for (std::size_t j = 0; j < r.frequencies[l].size(); ++j) {
            const estimate& p = r.frequencies[l][j];
            EXPECT_NEAR(joint_profile_drop_frequency(data, l, j, *p.lower), cutoff, 1e-9);
            EXPECT_NEAR(joint_profile_drop_frequency(data, l, j, *p.upper), cutoff, 1e-9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    sets, joint_reference,
    ::testing::Values(
        reference_values{"complete",
                         complete_set,
                         1.338931071538685688,
                         0.7340683988785607858,
                         2.216264700014273373,
                         {{0.6658496474281610472, 0.3341503525718389528},
                          {0.4326835348841063529, 0.3243992877429888144, 0.2429171773729048327}},
                         {{0.37120335412560307, 0.88524846104010901},
                          {0.18303038924056939, 0.70671302825621685}}},
        reference_values{"partial",
                         partial_set,
                         1.079242552774766479,
                         0.3591261568097812707,
                         2.276270711656907090,
                         {{0.5219657216049202255, 0.2697454166382032558, 0.2082888617568765188},
                          {0.5943634480619386348, 0.4056365519380613652}},
                         {{0.27089218897322781, 0.76254958647620374},
                          {0.3158238124892806, 0.83358838323270235}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// One marker: the fit is the single-marker fit, and the joint likelihood's
// general sum over m has its optimum and ends where the single-marker
// closed forms put them.
TEST(joint_one_marker, equals_the_single_marker_fit)
{
    struct one {
        sample_model model;
        joint_data data;
    };
    const std::vector<joint_data> sets = {
        make(sample_model::partial, {3},
             {{A}, {A}, {AB}, {B}, {C}, {alleles({0, 1, 2})}, {A}, {B}, {AB}, {A}}),
        make(sample_model::complete, {2}, {{nothing}, {A}, {AB}, {B}, {A}, {nothing}, {AB}}),
    };
    const double cutoff = likelihood_cutoff(DEFAULT_LEVEL, false);
    for (const joint_data& data : sets) {
        const marker_counts c = counts_of(data, 0);
        const fit_result single = fit(data.model, c.n, c.counts);
        const joint_result joint = fit_joint(data);
        ASSERT_EQ(joint.status, single.status);
        EXPECT_EQ(*joint.lambda.value, *single.lambda.value);
        EXPECT_EQ(*joint.lambda.lower, *single.lambda.lower);
        EXPECT_EQ(*joint.lambda.upper, *single.lambda.upper);
        for (std::size_t j = 0; j < c.counts.size(); ++j) {
            EXPECT_EQ(*joint.frequencies[0][j].value, *single.frequencies[j].value);
            EXPECT_EQ(*joint.frequencies[0][j].lower, *single.frequencies[j].lower);
            EXPECT_EQ(*joint.frequencies[0][j].upper, *single.frequencies[j].upper);
        }
        // The general sum: no drop at the single-marker optimum, the cut-off
        // at its ends.
        EXPECT_NEAR(joint_profile_drop_lambda(data, *single.lambda.value), 0.0, 1e-12);
        EXPECT_NEAR(joint_profile_drop_lambda(data, *single.lambda.lower), cutoff, 1e-12 * cutoff);
        EXPECT_NEAR(joint_profile_drop_lambda(data, *single.lambda.upper), cutoff, 1e-12 * cutoff);
        EXPECT_NEAR(joint_profile_drop_frequency(data, 0, 0, *single.frequencies[0].lower), cutoff,
                    1e-9);
        // Its log-likelihood at the optimum is the single-marker one's:
        // sum over alleles of z ln(1 - exp(-theta)) - (n - z) theta, less
        // N ln(1 - exp(-Lambda)) for a partial sample.
        const double lambda = *single.lambda.value;
        std::vector<double> p;
        double expected = 0.0;
        for (std::size_t j = 0; j < c.counts.size(); ++j) {
            p.push_back(*single.frequencies[j].value);
            const double theta = lambda * p.back();
            const auto z = static_cast<double>(c.counts[j]);
            expected += z * std::log(-std::expm1(-theta)) - (static_cast<double>(c.n) - z) * theta;
        }
        if (data.model == sample_model::partial) {
            expected -= static_cast<double>(c.n) * std::log(-std::expm1(-lambda));
        }
        EXPECT_NEAR(joint_log_likelihood(data, lambda, {p}), expected, 1e-12 * std::abs(expected));
        // And the fit reports it, as it does for several markers.
        EXPECT_NEAR(joint.log_likelihood, expected, 1e-12 * std::abs(expected));
        EXPECT_NEAR(fit_joint_estimates(data).log_likelihood, expected, 1e-12 * std::abs(expected));
    }
}

// Which data give which status.
TEST(joint_status, follows_from_the_data)
{
    struct row {
        const char* what;
        joint_data data;
        fit_status status;
        std::optional<double> lambda;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<row> rows = {
        {"partial, one allele at every marker",
         make(sample_model::partial, {1, 1}, {{A, A}, {A, untyped}, {A, A}}),
         fit_status::unidentifiable, std::nullopt},
        {"partial, one allele per sample and marker",
         make(sample_model::partial, {2, 2}, {{A, A}, {B, A}, {A, B}, {A, untyped}}),
         fit_status::lambda_zero, 0.0},
        {"complete, nothing found anywhere",
         make(sample_model::complete, {1, 1}, {{nothing, nothing}, {nothing, untyped}}),
         fit_status::lambda_zero, 0.0},
        {"an allele in every sample at every marker, markers unrelated",
         make(sample_model::partial, {2, 2}, {{AB, A}, {A, AB}, {AB, AB}, {A, A}}),
         fit_status::lambda_infinite, inf},
        {"an interior optimum",
         make(sample_model::partial, {2, 2}, {{AB, A}, {A, B}, {B, AB}, {A, A}}), fit_status::ok,
         std::nullopt},
    };
    for (const row& r : rows) {
        const joint_result result = fit_joint(r.data);
        EXPECT_EQ(result.status, r.status) << r.what;
        if (r.lambda) {
            EXPECT_EQ(result.lambda.value, r.lambda) << r.what;
        }
        switch (result.status) {
        case fit_status::unidentifiable:
            EXPECT_EQ(*result.lambda.lower, 0.0);
            EXPECT_EQ(*result.lambda.upper, inf);
            break;
        case fit_status::lambda_zero:
            EXPECT_EQ(*result.lambda.lower, 0.0);
            EXPECT_NEAR(joint_profile_drop_lambda(r.data, *result.lambda.upper),
                        likelihood_cutoff(DEFAULT_LEVEL, true), 1e-9)
                << r.what;
            break;
        case fit_status::lambda_infinite:
            EXPECT_EQ(*result.lambda.upper, inf);
            EXPECT_NEAR(joint_profile_drop_lambda(r.data, *result.lambda.lower),
                        likelihood_cutoff(DEFAULT_LEVEL, true), 1e-9)
                << r.what;
            break;
        case fit_status::ok:
            EXPECT_GT(*result.lambda.value, 0.0);
            break;
        }
    }
}

// An allele of the marker's list that no sample shows: its estimate and
// lower end are 0, and its upper end is where its profile (Lambda and every
// other frequency free) drops by the cut-off, as for every other end.
TEST(joint_fit, an_allele_never_found_has_an_upper_end)
{
    joint_data data = partial_set();
    data.alleles[1] = 3;  // the second marker's third allele is never found
    const joint_result r = fit_joint(data);
    ASSERT_EQ(r.status, fit_status::ok);
    const estimate& never = r.frequencies[1][2];
    EXPECT_EQ(*never.value, 0.0);
    EXPECT_EQ(*never.lower, 0.0);
    EXPECT_GT(*never.upper, 0.0);
    const double cutoff = likelihood_cutoff(DEFAULT_LEVEL, false);
    for (std::size_t l = 0; l < r.frequencies.size(); ++l) {
        for (std::size_t j = 0; j < r.frequencies[l].size(); ++j) {
            const estimate& p = r.frequencies[l][j];
            if (*p.upper < 1.0) {
                EXPECT_NEAR(joint_profile_drop_frequency(data, l, j, *p.upper), cutoff, 1e-9)
                    << l << " " << j;
            }
            if (*p.lower > 0.0) {
                EXPECT_NEAR(joint_profile_drop_frequency(data, l, j, *p.lower), cutoff, 1e-9)
                    << l << " " << j;
            }
        }
    }
}

void expect_same_fit(const joint_result& first, const joint_result& second, const std::string& what)
{
    EXPECT_EQ(first.status, second.status) << what;
    EXPECT_EQ(first.lambda.value, second.lambda.value) << what;
    EXPECT_EQ(first.lambda.lower, second.lambda.lower) << what;
    EXPECT_EQ(first.lambda.upper, second.lambda.upper) << what;
    ASSERT_EQ(first.frequencies.size(), second.frequencies.size()) << what;
    for (std::size_t l = 0; l < first.frequencies.size(); ++l) {
        ASSERT_EQ(first.frequencies[l].size(), second.frequencies[l].size()) << what;
        for (std::size_t j = 0; j < first.frequencies[l].size(); ++j) {
            EXPECT_EQ(first.frequencies[l][j].value, second.frequencies[l][j].value) << what;
            EXPECT_EQ(first.frequencies[l][j].lower, second.frequencies[l][j].lower) << what;
            EXPECT_EQ(first.frequencies[l][j].upper, second.frequencies[l][j].upper) << what;
        }
    }
}

// The samples' order changes no bit.
TEST(joint_fit, does_not_depend_on_the_samples_order)
{
    joint_data data = partial_set();
    const joint_result first = fit_joint(data);
    std::reverse(data.samples.begin(), data.samples.end());
    std::rotate(data.samples.begin(), data.samples.begin() + 3, data.samples.end());
    expect_same_fit(first, fit_joint(data), "reordered");
}

// Nor do the threads that search for the frequencies' ends, whatever the
// status: each thread follows the profiles the one thread would.
TEST(joint_fit, does_not_depend_on_the_threads)
{
    random_stream random(7);
    joint_data drawn;
    drawn.model = sample_model::partial;
    drawn.alleles = {4, 5, 3};
    const std::vector<std::vector<double>> cumulative = {
        {0.4, 0.7, 0.9, 1.0}, {0.3, 0.5, 0.7, 0.85, 1.0}, {0.5, 0.8, 1.0}};
    for (int i = 0; i < 60; ++i) {
        const std::size_t m = draw_infections(random, 1.2, true);
        sample_sets s;
        for (const std::vector<double>& marker : cumulative) {
            s.markers.emplace_back(draw_alleles(random, marker, m));
        }
        drawn.samples.push_back(std::move(s));
    }
    const std::vector<std::pair<std::string, joint_data>> sets = {
        {"partial", partial_set()},
        {"complete", complete_set()},
        {"drawn", drawn},
        {"lambda_zero",
         make(sample_model::partial, {2, 2}, {{A, A}, {B, A}, {A, B}, {A, untyped}})},
        {"lambda_infinite",
         make(sample_model::partial, {2, 2}, {{AB, A}, {A, AB}, {AB, AB}, {A, A}})},
    };
    for (const auto& [what, data] : sets) {
        const joint_result one = fit_joint(data);
        for (const unsigned threads : {2U, 3U, 0U}) {
            expect_same_fit(one, fit_joint(data, DEFAULT_LEVEL, true, on_threads(threads)),
                            what + " on " + std::to_string(threads) + " threads");
        }
    }
}

// A stop requested, before or while it runs, ends a fit or a check with
// fit_stopped, on one thread or several.
TEST(joint_fit, stops_when_asked)
{
    const joint_data data = partial_set();
    std::stop_source stopped;
    stopped.request_stop();
    for (const unsigned threads : {1U, 2U}) {
        EXPECT_THROW(fit_joint(data, DEFAULT_LEVEL, true, on_threads(threads, stopped.get_token())),
                     fit_stopped);
        EXPECT_THROW(check_fit(data, fit_joint_estimates(data), 20, 1,
                               on_threads(threads, stopped.get_token())),
                     fit_stopped);
    }
    EXPECT_THROW(fit_joint_estimates(data, stopped.get_token()), fit_stopped);
    // Asked while the ends are searched for: from within a profile point.
    std::stop_source later;
    std::jthread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        later.request_stop();
    });
    EXPECT_THROW(
        {
            for (int round = 0; round < 100000; ++round) {
                fit_joint(data, DEFAULT_LEVEL, true, on_threads(2, later.get_token()));
            }
        },
        fit_stopped);
}

// A sample with one allele at every marker: given its data, m is a Poisson
// of rate Lambda c (c the product of its alleles' frequencies) given
// m >= 1, so P(m = 1) = Lambda c / (exp(Lambda c) - 1).
TEST(joint_moi, one_allele_at_every_marker_by_hand)
{
    const joint_data data = partial_set();
    const joint_result r = fit_joint_estimates(data);
    const std::vector<moi_summary> moi = moi_per_sample(data, r);
    const double rate = *r.lambda.value * *r.frequencies[0][0].value *
                        *r.frequencies[1][0].value;  // sample 1: A, A
    EXPECT_NEAR(*moi[0].p_single, rate / std::expm1(rate), 1e-13);
    EXPECT_NEAR(*moi[0].mean, rate / -std::expm1(-rate), 1e-13);
    EXPECT_EQ(moi[0].markers, 2U);
    EXPECT_EQ(moi[0].alleles_max, 1U);
    EXPECT_EQ(*moi[0].mode, 1.0);
    // Three alleles at a marker: at least three infections.
    EXPECT_EQ(*moi[5].p_single, 0.0);
    EXPECT_GE(*moi[5].lower, 3.0);
    // A complete sample's uninfected host: m = 0.
    const joint_data complete = complete_set();
    const std::vector<moi_summary> none = moi_per_sample(complete, fit_joint_estimates(complete));
    EXPECT_EQ(*none[0].mean, 0.0);
    EXPECT_EQ(*none[0].p_single, 0.0);
    EXPECT_EQ(*none[0].upper, 0.0);
    EXPECT_TRUE(none[0].posterior.empty());  // kept only when asked for
}

// The whole posterior, kept when asked for, is the one summarised: it adds
// up to 1, its mean and P(m = 1) are the summary's.
TEST(joint_moi, posterior_kept_when_asked)
{
    const joint_data data = complete_set();
    const joint_result r = fit_joint_estimates(data);
    const std::vector<moi_summary> moi = moi_per_sample(data, r, DEFAULT_LEVEL, true);
    for (const moi_summary& s : moi) {
        ASSERT_GE(s.posterior.size(), 1U);
        double total = 0.0;
        double mean = 0.0;
        for (std::size_t m = 0; m < s.posterior.size(); ++m) {
            total += s.posterior[m];
            mean += static_cast<double>(m) * s.posterior[m];
        }
        EXPECT_NEAR(total, 1.0, 1e-12);
        EXPECT_EQ(mean, *s.mean);
        EXPECT_EQ(s.posterior.size() > 1 ? s.posterior[1] : 0.0, *s.p_single);
    }
    EXPECT_EQ(moi[0].posterior, std::vector<double>{1.0});  // the uninfected host
}

// The check of fit: a small p-value on data with a negative binomial
// number of infections (overdispersed), not on Poisson data.
TEST(joint_fit_check, finds_overdispersion)
{
    joint_data like;
    like.model = sample_model::partial;
    like.alleles = {6, 6, 6};
    const std::vector<double> p = {0.3, 0.25, 0.2, 0.12, 0.08, 0.05};
    std::vector<double> cumulative;
    cumulative.reserve(p.size());
    double sum = 0.0;
    for (const double value : p) {
        cumulative.push_back(sum += value);
    }
    auto draw = [&](bool overdispersed, std::uint64_t seed) {
        random_stream random(seed);
        joint_data data = like;
        for (int i = 0; i < 300; ++i) {
            const std::size_t m = overdispersed ? draw_overdispersed(random, 2.0, 0.3, true)
                                                : draw_infections(random, 1.5, true);
            sample_sets s;
            for (std::size_t l = 0; l < 3; ++l) {
                s.markers.emplace_back(draw_alleles(random, cumulative, m));
            }
            data.samples.push_back(std::move(s));
        }
        return data;
    };
    const joint_data poisson = draw(false, 11);
    const joint_data overdispersed = draw(true, 12);
    const fit_check_result fine =
        check_fit(poisson, fit_joint_estimates(poisson), 40, 1, on_threads(2));
    const fit_check_result bad =
        check_fit(overdispersed, fit_joint_estimates(overdispersed), 40, 1, on_threads(2));
    EXPECT_GT(*fine.p_value, 0.05);
    EXPECT_LT(*bad.p_value, 0.05);
    // The same for any number of threads.
    EXPECT_EQ(*check_fit(poisson, fit_joint_estimates(poisson), 40, 1, on_threads(1)).p_value,
              *fine.p_value);
}

// Bounds that keep the work finite: 30 alleles in one sample, 300 at one
// marker, and 10^5 samples.
TEST(joint_fit, large_inputs_finish)
{
    std::vector<std::uint32_t> thirty(30);
    for (std::uint32_t a = 0; a < 30; ++a) {
        thirty[a] = a;
    }
    joint_data wide;
    wide.model = sample_model::partial;
    wide.alleles = {300, 2};
    for (std::uint32_t i = 0; i < 300; ++i) {
        wide.samples.push_back({{alleles({i}), i % 3 == 0 ? AB : A}});
    }
    wide.samples.push_back({{thirty, AB}});
    const joint_result r = fit_joint_estimates(wide);
    EXPECT_EQ(r.status, fit_status::ok);
    joint_data many = partial_set();
    const std::vector<sample_sets> ten = many.samples;
    many.samples.clear();
    for (int copy = 0; copy < 10000; ++copy) {
        many.samples.insert(many.samples.end(), ten.begin(), ten.end());
    }
    EXPECT_NEAR(*fit_joint_estimates(many).lambda.value,
                *fit_joint_estimates(partial_set()).lambda.value, 1e-9);
}

// A marker where nothing was found in a complete population: every sample
// typed there is uninfected. Where nothing was found at all, Lambda is 0 with
// the single-marker fit's one-sided end; where another marker found alleles,
// the fit is that marker's alone, and the check of fit, which cannot draw an
// infection at the empty marker, goes without a p-value.
TEST(joint_fit, markers_where_nothing_was_found)
{
    const joint_data none_anywhere =
        make(sample_model::complete, {0, 0}, {{nothing, nothing}, {nothing, untyped}});
    const joint_result zero = fit_joint(none_anywhere);
    EXPECT_EQ(zero.status, fit_status::lambda_zero);
    EXPECT_EQ(*zero.lambda.value, 0.0);
    EXPECT_EQ(*zero.lambda.upper,
              *fit(sample_model::complete, 2, std::vector<std::int64_t>{}).lambda.upper);
    EXPECT_TRUE(check_fit(none_anywhere, zero, 20, 1, on_threads(1)).p_value.has_value());

    const joint_data one_empty =
        make(sample_model::complete, {2, 0}, {{nothing, nothing}, {A, untyped}, {B, untyped}});
    const joint_result both = fit_joint(one_empty);
    const fit_result alone = fit(sample_model::complete, 3, std::vector<std::int64_t>{1, 1});
    ASSERT_EQ(both.status, fit_status::ok);
    EXPECT_NEAR(*both.lambda.value, *alone.lambda.value, 1e-12);
    EXPECT_NEAR(*both.lambda.lower, *alone.lambda.lower, 1e-9);
    EXPECT_NEAR(*both.lambda.upper, *alone.lambda.upper, 1e-9);
    const fit_check_result checked = check_fit(one_empty, both, 20, 1, on_threads(1));
    EXPECT_TRUE(checked.statistic.has_value());
    EXPECT_FALSE(checked.p_value.has_value());
}

TEST(joint_data_check, refuses_what_the_model_cannot_take)
{
    struct row {
        joint_data data;
        const char* message;
    };
    const std::vector<row> rows = {
        {make(sample_model::partial, {2}, {{nothing}}), "a partial sample of infected hosts"},
        {make(sample_model::complete, {2, 2}, {{nothing, A}}), "nothing found at one marker"},
        {make(sample_model::partial, {2}, {{alleles({2})}}), "out of range"},
        {make(sample_model::partial, {2}, {{untyped}}), "typed at no marker"},
    };
    for (const row& r : rows) {
        const auto why = check_joint_data(r.data);
        ASSERT_TRUE(why.has_value()) << r.message;
        EXPECT_NE(why->find(r.message), std::string::npos) << *why;
        EXPECT_THROW(fit_joint(r.data), std::invalid_argument);
    }
}

}  // namespace
