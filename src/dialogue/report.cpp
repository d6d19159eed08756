/*
 * Prints the results table, with one line per allele holding its count and its estimate to four
 * decimals, then Lambda.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "dialogue.h"

namespace allele_mle {

void print_results(sample_mode mode, std::span<const std::int32_t> z, std::span<const double> p,
                   double Lambda)
{
    std::printf("\n\nHere are the results");
    std::printf(mode == sample_mode::complete ? "\n\n\t\t\tCounts\t\tComplete_Sample_MLE's"
                                              : "\n\n\t\t\tCounts\t\tPartial_Sample_MLE's");
    // Indexes p by the positions of z, so p must be at least as long as z.
    for (std::size_t i = 0; i < z.size(); ++i) {
        std::printf("\nAllele %d:\t\t%d\t\t\t%.4f", static_cast<int>(i + 1), z[i], p[i]);
    }
    std::printf("\n\nLambda\t\t\t-----\t\t%.4f", Lambda);
}

}  // namespace allele_mle
