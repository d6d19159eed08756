// Samples drawn from the joint model, for the check of fit's parametric
// bootstrap, the tests and the simulation study. The generator is this
// project's own (splitmix64), and every draw is by inversion, so that the
// same seed gives the same data on every platform and in every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "joint_data.h"

namespace allele_mle::joint {

class random_stream {
public:
    explicit random_stream(std::uint64_t seed) : state_(seed)
    {
    }
    // The stream of simulation `index` under `seed`: independent of the
    // order in which simulations run.
    random_stream(std::uint64_t seed, std::uint64_t index);

    std::uint64_t next();
    double uniform();  // in [0, 1), 53 bits

private:
    std::uint64_t state_;
};

// m ~ Poisson(lambda), or given m >= 1 when `at_least_one`.
std::size_t draw_infections(random_stream& random, double lambda, bool at_least_one);

// A negative binomial number of infections with mean lambda and size r
// (variance lambda + lambda^2 / r): a gamma mixture of Poissons, given
// m >= 1 when `at_least_one`. For tests of the check of fit.
std::size_t draw_overdispersed(random_stream& random, double lambda, double size,
                               bool at_least_one);

// The alleles m infections show at a marker: m draws from p, each once.
std::vector<std::uint32_t> draw_alleles(random_stream& random,
                                        const std::vector<double>& cumulative, std::size_t m);

// Data like `like` (its model, markers and each sample's typed markers),
// drawn at Lambda and p.
joint_data simulate_like(const joint_data& like, double lambda,
                         const std::vector<std::vector<double>>& p, random_stream& random);

}  // namespace allele_mle::joint
