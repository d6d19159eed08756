// The joint fit of several markers at a field survey's sizes, and a
// simulation study of its interval for Lambda. Reports CPU time (the
// process's, all threads) and wall time; no Google Benchmark needed.
//
// usage: joint_bench [speed | wide | coverage REPLICATES [FIRST]]
//   speed     500 samples x 3 markers (8, 11 and 15 alleles) with every
//             interval and the per-sample table; the check of fit with 200
//             simulations on it; 1,000 samples x 24 markers x 8 alleles at
//             Lambda 3, estimates and Lambda's interval, then every interval,
//             on one thread and on every core.
//   wide      300 samples x 24 markers x 20 alleles at Lambda 2, every
//             interval: 457 free parameters, the most coordinates of the
//             profiles' Newton steps any case here has.
//   coverage  REPLICATES [FIRST] data sets per setting, both models: how
//             often the 95 % interval for Lambda covers the truth, with the
//             binomial standard error of that share, and its mean width
//             beside the narrowest single-marker interval's. Data set b is
//             drawn from seed 1000 + b, for b = FIRST .. FIRST + REPLICATES
//             - 1, so that two processes can share the replicates (FIRST 0
//             and FIRST R) and their counts be added.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "fit.h"
#include "fit_check.h"
#include "joint_fit.h"
#include "moi.h"
#include "simulate.h"

using namespace allele_mle;
using namespace allele_mle::joint;

namespace {

std::vector<double> geometric_frequencies(std::size_t k, double ratio)
{
    std::vector<double> p(k);
    double sum = 0.0;
    for (std::size_t j = 0; j < k; ++j) {
        p[j] = std::pow(ratio, static_cast<double>(j));
        sum += p[j];
    }
    for (double& value : p) {
        value /= sum;
    }
    return p;
}

joint_data survey(sample_model model, std::size_t samples,
                  const std::vector<std::vector<double>>& p, double lambda, std::uint64_t seed)
{
    joint_data like;
    like.model = model;
    for (const auto& marker : p) {
        like.alleles.push_back(marker.size());
    }
    like.samples.resize(samples);
    for (auto& s : like.samples) {
        s.markers.assign(p.size(), std::vector<std::uint32_t>{});
    }
    random_stream random(seed);
    joint_data data = simulate_like(like, lambda, p, random);
    // A complete sample needs an uninfected host to be one; a partial one has none.
    return data;
}

struct clock_pair {
    std::clock_t cpu = std::clock();
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    void report(const char* what) const
    {
        std::printf("%-58s cpu %7.2f s  wall %7.2f s\n", what,
                    static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
        std::fflush(stdout);
    }
};

void speed()
{
    const std::vector<std::vector<double>> three = {geometric_frequencies(8, 0.75),
                                                    geometric_frequencies(11, 0.8),
                                                    geometric_frequencies(15, 0.85)};
    const joint_data small = survey(sample_model::partial, 500, three, 1.5, 1);
    {
        const clock_pair t;
        const joint_result r = fit_joint(small);
        const auto moi = moi_per_sample(small, r);
        t.report("500 x 3 markers: every interval and the per-sample table");
        std::printf("  Lambda %.6g [%.6g, %.6g]\n", *r.lambda.value, *r.lambda.lower,
                    *r.lambda.upper);
        const clock_pair c;
        const fit_check_result check = check_fit(small, r, 200, DEFAULT_SEED, on_threads(0));
        c.report("500 x 3 markers: --fit-check, 200 simulations");
        std::printf("  X2 %.6g p %.4g\n", *check.statistic, *check.p_value);
    }
    std::vector<std::vector<double>> panel(24, geometric_frequencies(8, 0.8));
    const joint_data large = survey(sample_model::partial, 1000, panel, 3.0, 2);
    {
        const clock_pair t;
        const joint_result r = fit_joint(large, DEFAULT_LEVEL, false);
        t.report("1000 x 24 markers x 8 alleles, Lambda 3: Lambda's interval");
        std::printf("  Lambda %.6g [%.6g, %.6g]\n", *r.lambda.value, *r.lambda.lower,
                    *r.lambda.upper);
    }
    {
        const clock_pair t;
        const joint_result r = fit_joint(large);
        const auto moi = moi_per_sample(large, r);
        t.report("1000 x 24 markers x 8 alleles, Lambda 3: every interval");
    }
    {
        const clock_pair t;
        const joint_result r = fit_joint(large, DEFAULT_LEVEL, true, on_threads(0));
        const auto moi = moi_per_sample(large, r);
        t.report("the same, the ends searched for on every core");
    }
}

void wide()
{
    const std::vector<std::vector<double>> panel(24, geometric_frequencies(20, 0.85));
    const joint_data data = survey(sample_model::partial, 300, panel, 2.0, 5);
    const clock_pair t;
    const joint_result r = fit_joint(data);
    t.report("300 x 24 markers x 20 alleles, Lambda 2: every interval");
    std::printf("  Lambda %.6g [%.6g, %.6g]\n", *r.lambda.value, *r.lambda.lower, *r.lambda.upper);
}

void coverage(int replicates, int first)
{
    struct setting {
        sample_model model;
        std::size_t samples;
        double lambda;
    };
    const std::vector<std::vector<double>> p = {geometric_frequencies(6, 0.7),
                                                geometric_frequencies(8, 0.8),
                                                geometric_frequencies(10, 0.85)};
    std::printf(
        "model     n    Lambda  covered  used  coverage  std.error  joint width  best single "
        "width\n");
    for (const setting s :
         {setting{sample_model::partial, 100, 0.7}, setting{sample_model::partial, 200, 1.5},
          setting{sample_model::complete, 200, 1.0}, setting{sample_model::complete, 100, 2.0}}) {
        int covered = 0;
        int used = 0;
        double joint_width = 0.0;
        double single_width = 0.0;
        for (int b = first; b < first + replicates; ++b) {
            joint_data data =
                survey(s.model, s.samples, p, s.lambda, 1000 + static_cast<std::uint64_t>(b));
            if (s.model == sample_model::complete) {
                bool uninfected = false;
                for (const auto& sample : data.samples) {
                    uninfected = uninfected || sample.markers[0]->empty();
                }
                if (!uninfected) {
                    continue;
                }
            }
            try {
                const joint_result r = fit_joint(data, DEFAULT_LEVEL, false);
                if (r.status != fit_status::ok) {
                    continue;
                }
                double best = std::numeric_limits<double>::infinity();
                for (std::size_t l = 0; l < p.size(); ++l) {
                    const marker_counts c = counts_of(data, l);
                    const fit_result one = fit(data.model, c.n, c.counts);
                    if (one.status == fit_status::ok) {
                        best = std::min(best, *one.lambda.upper - *one.lambda.lower);
                    }
                }
                ++used;
                covered += *r.lambda.lower <= s.lambda && s.lambda <= *r.lambda.upper ? 1 : 0;
                joint_width += *r.lambda.upper - *r.lambda.lower;
                single_width += best;
            } catch (const std::exception&) {
            }
        }
        const double share = static_cast<double>(covered) / used;
        std::printf("%-8s %4zu  %6.2f  %7d  %4d  %8.3f  %9.4f  %11.4f  %17.4f\n",
                    std::string(name_of(s.model)).c_str(), s.samples, s.lambda, covered, used,
                    share, std::sqrt(share * (1.0 - share) / used), joint_width / used,
                    single_width / used);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "speed";
    if (what == "speed") {
        speed();
    } else if (what == "wide") {
        wide();
    } else if (what == "coverage") {
        coverage(argc > 2 ? std::atoi(argv[2]) : 200, argc > 3 ? std::atoi(argv[3]) : 0);
    } else {
        std::fprintf(stderr, "usage: joint_bench [speed | wide | coverage REPLICATES [FIRST]]\n");
        return 2;
    }
    return 0;
}
