#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "estimation.h"
#include "shares.h"

namespace allele_mle {
namespace {

[[noreturn]] void refuse_count_not_below_N(std::size_t i, std::int32_t z_i, std::int32_t N)
{
    std::printf("\n\nError!! z[%d] = %d which is >= N = %d in function", static_cast<int>(i), z_i,
                N);
    std::printf("\nfind_constrained_maxes().  ...Exiting to System...\n\n");
    std::exit(EXIT_FAILURE);
}

[[noreturn]] void refuse_sum_below_N()
{
    std::printf("\n\nError!  The sum of the z_j's is less than N, the");
    std::printf("\nnumber of infected hosts.  This can't be.  Please review");
    std::printf("\nyour data and try again.   ....Exiting to System....\n\n");
    std::exit(EXIT_FAILURE);
}

}  // namespace

double partial_sample_start(std::span<double> p, const std::int32_t N,
                            std::span<const std::int32_t> z)
{
    // Sums and differences of counts are taken in 64 bits, where no 32-bit
    // count can overflow them.
    std::int64_t sum_of_counts = 0;
    double T = 0.0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        if (z[i] >= N) {
            refuse_count_not_below_N(i, z[i], N);
        }
        const std::int64_t lacking = std::int64_t{N} - z[i];
        p[i] = -std::log(static_cast<double>(lacking) / static_cast<double>(N));
        T += p[i];
        sum_of_counts += z[i];
    }
    if (sum_of_counts < N) {
        refuse_sum_below_N();
    }
    divide_all(p, T);
    return T;
}

double partial_sample_pass(std::span<double> p, const double lambda_prev, const std::int32_t N,
                           std::span<const std::int32_t> z)
{
    const double M_hat = static_cast<double>(N) / (1.0 - std::exp(-lambda_prev));
    // The fractions of hosts lacking each allele are formed in a loop of
    // their own, so that the divisions need not wait on the logarithms; every
    // value and the order of the sum are the same as in one loop, and the
    // pass takes about a fifth less time.
    for (std::size_t i = 0; i < z.size(); ++i) {
        p[i] = (M_hat - static_cast<double>(z[i])) / M_hat;
    }
    double T = 0.0;
    for (double& term : p) {
        term = -std::log(term);
        T += term;
    }
    divide_all(p, T);
    return T;
}

void find_constrained_maxes(std::span<double> p, double& Lambda, const std::int32_t N,
                            std::span<const std::int32_t> z)
{
    double lambda = partial_sample_start(p, N, z);
    double lambda_prev = 0.0;
    // A difference that is not a number fails the test and ends the loop.
    while (std::fabs(lambda_prev - lambda) > CONVERGENCE_TOLERANCE) {
        lambda_prev = lambda;
        lambda = partial_sample_pass(p, lambda_prev, N, z);
    }
    Lambda = lambda;
}

}  // namespace allele_mle
