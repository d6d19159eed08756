// How fast the exact fit is: the estimates alone beside ten passes of the
// dialogue's fixed-point iteration on the same counts, and the fit with every
// profile-likelihood interval, also for thousands of alleles; and the bias
// correction of a fit, which should add little to the fit with its intervals.
//
// Run: build/fit_bench (see docs/performance.md).
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "bias_correction.h"
#include "estimation.h"
#include "fit.h"

namespace {

using allele_mle::sample_model;

constexpr std::int32_t N = 200;

// The expected counts of K alleles with frequencies in proportion to
// 1, 2, ..., K among N infected hosts at Lambda = 1.5: a typical partial
// sample, whose counts add up to more than N.
std::vector<std::int32_t> spread_counts(const std::int64_t K)
{
    const double lambda = 1.5;
    const double hosts = N / -std::expm1(-lambda);
    const double total_weight = static_cast<double>(K) * static_cast<double>(K + 1) / 2.0;
    std::vector<std::int32_t> z(static_cast<std::size_t>(K));
    for (std::size_t j = 0; j < z.size(); ++j) {
        const double p = static_cast<double>(j + 1) / total_weight;
        z[j] = static_cast<std::int32_t>(std::lround(-hosts * std::expm1(-lambda * p)));
    }
    return z;
}

std::vector<std::int64_t> widened(std::span<const std::int32_t> z)
{
    return {z.begin(), z.end()};
}

void ten_passes(benchmark::State& state)
{
    const auto z = spread_counts(state.range(0));
    std::vector<double> p(z.size());
    for (auto _ : state) {
        double lambda = allele_mle::partial_sample_start(p, N, z);
        for (int pass = 0; pass < 10; ++pass) {
            lambda = allele_mle::partial_sample_pass(p, lambda, N, z);
        }
        benchmark::DoNotOptimize(lambda);
        benchmark::DoNotOptimize(p.data());
    }
}
BENCHMARK(ten_passes)->ArgName("K")->Arg(2)->Arg(10)->Arg(20)->Arg(50);

void fit_estimates(benchmark::State& state)
{
    const auto z = widened(spread_counts(state.range(0)));
    for (auto _ : state) {
        auto result = allele_mle::fit_estimates(sample_model::partial, N, z);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(fit_estimates)->ArgName("K")->Arg(2)->Arg(10)->Arg(20)->Arg(50);

void fit_with_intervals(benchmark::State& state)
{
    const auto z = widened(spread_counts(state.range(0)));
    const auto model = state.range(1) == 0 ? sample_model::partial : sample_model::complete;
    const std::int64_t n = model == sample_model::partial ? N : 2 * N;
    for (auto _ : state) {
        auto result = allele_mle::fit(model, n, z);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(fit_with_intervals)
    ->ArgNames({"K", "complete"})
    ->ArgsProduct({{2, 10, 20, 50}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Many alleles with few distinct counts, as in large panels: K alleles with
// counts 1, 2, ..., 200, 1, 2, ... Each distinct count is worked out once,
// so the time follows the 200 counts rather than K.
void fit_many_alleles(benchmark::State& state)
{
    std::vector<std::int64_t> z(static_cast<std::size_t>(state.range(0)));
    for (std::size_t j = 0; j < z.size(); ++j) {
        z[j] = static_cast<std::int64_t>(j % 200 + 1);
    }
    const auto model = state.range(1) == 0 ? sample_model::partial : sample_model::complete;
    const std::int64_t n = model == sample_model::partial ? 201 : 400;
    for (auto _ : state) {
        auto result = allele_mle::fit(model, n, z);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(fit_many_alleles)
    ->ArgNames({"K", "complete"})
    ->ArgsProduct({{1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The bias correction alone, of a fit done once beforehand, on the same data
// sets as the fit with every interval.
void bias_correction(benchmark::State& state)
{
    const auto z = widened(spread_counts(state.range(0)));
    const auto model = state.range(1) == 0 ? sample_model::partial : sample_model::complete;
    const std::int64_t n = model == sample_model::partial ? N : 2 * N;
    const auto fitted = allele_mle::fit(model, n, z);
    for (auto _ : state) {
        auto corrected = allele_mle::bias_corrected(model, n, z, fitted);
        benchmark::DoNotOptimize(corrected);
    }
}
BENCHMARK(bias_correction)
    ->ArgNames({"K", "complete"})
    ->ArgsProduct({{2, 10, 20, 50}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
