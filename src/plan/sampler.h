// Data sets drawn from the model: every host gets a Poisson(Lambda) number of
// infections, each infection's allele drawn from the frequencies. A complete
// sample keeps all n hosts; a partial one holds n infected hosts, whose
// numbers of infections are drawn from the Poisson given at least one, so
// that no uninfected host is drawn and thrown away.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "fit.h"

namespace allele_mle::plan {

class sampler {
public:
    // Draws from its own stream: the one of (seed, size, block), so that a
    // block of simulations gives the same data sets whichever thread runs it.
    sampler(double lambda, std::span<const double> frequencies, std::uint64_t seed,
            std::int64_t size, std::int64_t block);

    // The counts z_j of one data set of n hosts (infected hosts for a
    // partial sample).
    std::vector<std::int64_t> draw(sample_model model, std::int64_t n);

private:
    double uniform();
    std::int64_t infections();
    std::int64_t infections_of_infected();
    std::size_t allele();

    double lambda_;
    double none_;                          // exp(-Lambda), the chance of no infection
    double one_given_infected_;            // Lambda / (exp(Lambda) - 1)
    std::vector<double> cumulative_;       // p_1, p_1 + p_2, ...
    std::vector<std::int64_t> last_host_;  // per allele: the last host counted
    std::mt19937_64 engine_;
};

}  // namespace allele_mle::plan
