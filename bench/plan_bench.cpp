// The planner at the sizes a field study asks about: the table of five sizes
// (20, 50, 100, 200 and 500 hosts, 2,000 data sets each) and the search for a
// median Lambda interval 0.5 wide, at Lambda = 1.5 with four alleles
// (p = 0.4, 0.3, 0.2, 0.1), for both models. It reports the wall-clock and
// processor time of each, and the sizes the search tried.
//
// Run: build/plan_bench [THREADS]   (the cores unless given)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "size_study.h"
#include "study.h"
#include "width_search.h"

namespace {

using allele_mle::sample_model;
using namespace allele_mle::plan;

struct timing {
    double wall = 0.0;
    double cpu = 0.0;
};

template <typename Work>
timing timed(Work&& work)
{
    const auto wall_start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    work();
    const std::clock_t cpu_end = std::clock();
    const auto wall_end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(wall_end - wall_start).count(),
            static_cast<double>(cpu_end - cpu_start) / CLOCKS_PER_SEC};
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10))
                                      : std::max(1U, std::thread::hardware_concurrency());
    std::printf("threads: %u\n\n", threads);
    std::printf("| run | model | wall clock | CPU | sizes |\n|---|---|---:|---:|---|\n");
    for (const sample_model model : {sample_model::complete, sample_model::partial}) {
        study planned;
        planned.model = model;
        planned.lambda = 1.5;
        planned.frequencies = {0.4, 0.3, 0.2, 0.1};
        planned.threads = threads;
        const std::vector<std::int64_t> sizes = {20, 50, 100, 200, 500};
        const timing table = timed([&] {
            for (const std::int64_t n : sizes) {
                summarise_size(planned, n);
            }
        });
        std::printf("| --hosts 20,50,100,200,500 | %s | %.2f s | %.2f s | 5 |\n",
                    std::string(allele_mle::name_of(model)).c_str(), table.wall, table.cpu);
        search_result found;
        const timing search = timed([&] { found = search_size(planned, {0.5, std::nullopt}); });
        std::string tried;
        for (const size_summary& s : found.tried) {
            tried += (tried.empty() ? "" : ", ") + std::to_string(s.n);
            tried += found.chosen && s.n == *found.chosen ? " (chosen)" : "";
        }
        std::printf("| --width 0.5 | %s | %.2f s | %.2f s | %s |\n",
                    std::string(allele_mle::name_of(model)).c_str(), search.wall, search.cpu,
                    tried.c_str());
    }
    return 0;
}
