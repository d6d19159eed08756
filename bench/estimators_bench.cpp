// How fast the estimators are, per allele and, for the partial-sample
// iteration, per pass, beside bare std::log calls over as many values: the
// logarithm is the work no pass can avoid.
//
// Run: build/estimators_bench (see docs/performance.md).
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>

#include "estimation.h"

namespace {

using allele_mle::complete_sample_mles;
using allele_mle::CONVERGENCE_TOLERANCE;
using allele_mle::find_constrained_maxes;
using allele_mle::partial_sample_pass;
using allele_mle::partial_sample_start;

constexpr std::int32_t N = 100000;

// K counts below N that add up to more than N, spread over a wide range.
std::vector<std::int32_t> spread_counts(std::int64_t K)
{
    std::vector<std::int32_t> z(static_cast<std::size_t>(K));
    const std::int64_t span = std::int64_t{4} * N / K - 1;
    for (std::size_t j = 0; j < z.size(); ++j) {
        z[j] = static_cast<std::int32_t>(1 + (static_cast<std::int64_t>(j) * 7919) % span);
    }
    if (std::accumulate(z.begin(), z.end(), std::int64_t{0}) < N) {
        throw std::logic_error("the benchmark's counts add up to less than N");
    }
    return z;
}

// The number of passes the iteration makes on these counts.
std::int64_t count_passes(std::int32_t infected, std::span<const std::int32_t> z)
{
    std::vector<double> p(z.size());
    double lambda = partial_sample_start(p, infected, z);
    double lambda_prev = 0.0;
    std::int64_t passes = 0;
    while (std::fabs(lambda_prev - lambda) > CONVERGENCE_TOLERANCE) {
        lambda_prev = lambda;
        lambda = partial_sample_pass(p, lambda_prev, infected, z);
        ++passes;
    }
    return passes;
}

// Reports the time per unit of work, where one iteration does `units`.
void per_unit(benchmark::State& state, const char* name, std::int64_t units)
{
    state.counters[name] = benchmark::Counter(
        static_cast<double>(units),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void bare_log(benchmark::State& state)
{
    std::vector<double> x(static_cast<std::size_t>(state.range(0)));
    for (std::size_t j = 0; j < x.size(); ++j) {
        x[j] = 1.0 - static_cast<double>(j + 1) / static_cast<double>(x.size() + 1);
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (const double v : x) {
            sum += std::log(v);
        }
        benchmark::DoNotOptimize(sum);
    }
    per_unit(state, "per_log", state.range(0));
}

void complete_sample(benchmark::State& state)
{
    const std::vector<std::int32_t> z = spread_counts(state.range(0));
    std::vector<double> p(z.size());
    double Lambda = 0.0;
    for (auto _ : state) {
        complete_sample_mles(p, Lambda, 4 * N, z);
        benchmark::DoNotOptimize(p.data());
        benchmark::DoNotOptimize(Lambda);
    }
    per_unit(state, "per_allele", state.range(0));
}

void partial_sample_one_pass(benchmark::State& state)
{
    const std::vector<std::int32_t> z = spread_counts(state.range(0));
    std::vector<double> p(z.size());
    const double lambda = partial_sample_start(p, N, z);
    for (auto _ : state) {
        benchmark::DoNotOptimize(partial_sample_pass(p, lambda, N, z));
    }
    per_unit(state, "per_allele_pass", state.range(0));
}

void run_partial_sample(benchmark::State& state, std::int32_t infected,
                        const std::vector<std::int32_t>& z)
{
    const std::int64_t passes = count_passes(infected, z);
    std::vector<double> p(z.size());
    double Lambda = 0.0;
    for (auto _ : state) {
        find_constrained_maxes(p, Lambda, infected, z);
        benchmark::DoNotOptimize(Lambda);
    }
    state.counters["passes"] = static_cast<double>(passes);
    per_unit(state, "per_allele_pass", static_cast<std::int64_t>(z.size()) * passes);
}

void partial_sample(benchmark::State& state)
{
    run_partial_sample(state, N, spread_counts(state.range(0)));
}

// The slowest valid data known: nearly every infected host carries one
// allele, and the iteration needs about ten thousand passes.
void partial_sample_slowest(benchmark::State& state)
{
    run_partial_sample(state, 1000000, {999999, 1});
}

}  // namespace

BENCHMARK(bare_log)->Arg(10)->Arg(100)->Arg(1000)->Arg(20000);
BENCHMARK(complete_sample)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(partial_sample_one_pass)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(partial_sample)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(partial_sample_slowest);

BENCHMARK_MAIN();
