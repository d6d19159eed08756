// allele-mle: asks for the counts of one marker's alleles among sampled
// hosts and prints maximum-likelihood estimates of the allele frequencies
// and of Lambda, the mean number of infections per host.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "dialogue.h"
#include "estimation.h"

using namespace allele_mle;

namespace {

struct estimates {
    std::vector<double> p;
    double Lambda = 0.0;
};

// Asks for the counts in turn, each checked as soon as it is typed against
// `limit`, which is N in partial-sample mode and M otherwise. A count equal
// to N passes here; the partial-sample estimator refuses it. Returns false
// once a count is refused, after its message.
bool ask_counts(sample_mode mode, std::int32_t limit, std::span<std::int32_t> z)
{
    std::printf("\n");
    for (std::size_t j = 0; j < z.size(); ++j) {
        std::printf("\nEnter z_j (< %d) for allele %d  -->  ", limit, static_cast<int>(j + 1));
        z[j] = read_number();
        if (mode == sample_mode::partial && z[j] > limit) {
            std::printf("\n\nSorry!  That is > %d, the number of infected hosts.\nQuitting!",
                        limit);
            return false;
        }
        if (mode == sample_mode::complete && z[j] >= limit) {
            std::printf("\n\nSorry!  That is > %d, the number of hosts sampled.\nQuitting!", limit);
            return false;
        }
    }
    return true;
}

}  // namespace

int main()
{
    std::printf("\nEnter the total number of sampled hosts, M.");
    std::printf("\nIf you only know the number of infected hosts, enter zero\n->");
    const std::int32_t M = read_number();
    const sample_mode mode = M == 0 ? sample_mode::partial : sample_mode::complete;

    std::int32_t N = 0;
    if (mode == sample_mode::partial) {
        std::printf("\n\nAll right then.  Enter the number of infected hosts\n->");
        N = read_number();
    }

    std::printf("\n\nEnter the number of alleles\n->");
    const std::int32_t K = read_number();
    if (K > MAX_ALLELES) {
        std::printf(
            "\n\nError!  %d alleles are more than the %d this program can hold."
            "\n...Exiting to System...\n\n",
            K, MAX_ALLELES);
        return EXIT_FAILURE;
    }
    const auto alleles = static_cast<std::size_t>(std::max(K, 0));  // a negative K asks for none
    estimates complete{std::vector<double>(alleles)};
    estimates partial{std::vector<double>(alleles)};
    estimates& active = mode == sample_mode::complete ? complete : partial;

    count_table table{};
    const std::span<std::int32_t> z = std::span(table).first(alleles);
    if (!ask_counts(mode, mode == sample_mode::partial ? N : M, z)) {
        return EXIT_SUCCESS;
    }

    if (mode == sample_mode::complete) {
        if (!z.empty() && std::ranges::all_of(z, [](std::int32_t count) { return count == 0; })) {
            std::printf(
                "\n\nError!  Every count is zero, so no frequency can be estimated."
                "\n...Exiting to System...\n\n");
            return EXIT_FAILURE;
        }
        complete_sample_mles(active.p, active.Lambda, M, z);
    } else {
        find_constrained_maxes(active.p, active.Lambda, N, z);
    }
    print_results(mode, z, active.p, active.Lambda);

    complete = {};  // the estimates are released before the closing pause
    partial = {};
    closing_pause();
    return EXIT_SUCCESS;
}
