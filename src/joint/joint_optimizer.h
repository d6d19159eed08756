// The largest log-likelihood over the joint model's parameters, with Lambda
// or one frequency held fixed or not, by the EM algorithm accelerated by
// squared extrapolation (SQUAREM).
//
// The EM step, with the number of infections m and the number of infections
// carrying each allele as the missing data: the E step gives, at the current
// parameters, E[m | data] for each sample and, per marker, the expected
// number of draws of each allele (coverage.h); the M step sets
//   p_lj = (expected draws of j at l) / (sum of E[m] over samples typed at l)
//   Lambda = mean E[m] (complete), or psi(Lambda) = mean E[m] over the
//            infected hosts (partial: the truncated Poisson's estimate).
// With p_lj = pi held, the marker's other alleles share 1 - pi in proportion
// to their draws. Each step raises the likelihood; SQUAREM's step
//   x - 2 a r + a^2 v, r = F(x) - x, v = F(F(x)) - 2 F(x) + x,
//   a = -|r| / |v| (at most -1),
// is kept only where it stays inside the parameter space and does not
// lower the likelihood, and is followed by a plain step.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "joint_likelihood.h"

namespace allele_mle::joint {

struct parameters {
    double lambda = 1.0;
    frequencies p;
};

struct held_frequency {
    std::size_t marker = 0;
    std::size_t allele = 0;
    double value = 0.0;
};

struct maximum {
    parameters at;
    double log_likelihood = 0.0;
};

class joint_optimizer {
public:
    explicit joint_optimizer(const grouped_data& data) : likelihood_(data)
    {
    }

    // From `start`, with Lambda held if `hold_lambda`, and p_lj held if
    // `held`, until no parameter moves by more than `tolerance` relative.
    // Lambda above `lambda_cap` stops the search (the optimum lies beyond).
    // At most `rounds` rounds of extrapolation (three EM steps each).
    maximum maximize(parameters start, bool hold_lambda, std::optional<held_frequency> held,
                     double tolerance, double lambda_cap = 1e300, int rounds = 20000);

    double log_likelihood(const parameters& at)
    {
        return likelihood_.evaluate(at.lambda, at.p, false).log_likelihood;
    }

    joint_likelihood& likelihood()
    {
        return likelihood_;
    }

private:
    // One EM step from x; its log-likelihood at x in `at_x`.
    parameters step(const parameters& x, bool hold_lambda,
                    const std::optional<held_frequency>& held, double& at_x);

    joint_likelihood likelihood_;
};

}  // namespace allele_mle::joint
