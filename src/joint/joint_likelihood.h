// The joint log-likelihood of a population's samples typed at several
// markers, and the expectations the EM steps of the fit need.
//
// Host i carries m ~ Poisson(Lambda) infections; each infection carries one
// allele at each marker l, drawn from p_l, independently across infections
// and markers. A sample's likelihood is
//   L_i = sum_m Pois(m; Lambda) prod_{l typed} P(S_il | m),
// over m >= 0 for a complete sample (a sample with nothing found has
// L_i = exp(-Lambda)), and over m >= 1 divided by 1 - exp(-Lambda) for a
// partial one. The sum runs from the most alleles found at one marker (no
// fewer infections can show them) up to a bound B chosen so that what it
// leaves out is below exp(-40) of the sum: since P(S | m) <= p(S)^m, the
// terms beyond B add up to at most the Poisson tail beyond B at the rate
// Lambda prod_l p_l(S_l), which is bounded by its first term over
// 1 - rate / (B + 2). B starts at the most alleles found plus
// Lambda + 4 sqrt(Lambda) + 8 (enough for most data, since the rate is
// Lambda times a product of frequencies) and grows by half until every
// sample passes; past MAX_INFECTIONS the evaluation throws
// std::domain_error. The work grows with B^2 (coverage.h).
//
// With one marker the sum has a closed form, the single-marker model's:
// sum_m Pois(m; Lambda) P(S | m) = prod_{j in S} (1 - exp(-Lambda p_j))
// exp(-Lambda (1 - p(S))). With several it has none that is cheap (the
// same expansion runs over every subset of every marker's set at once), so
// the sum over m is taken.
//
// Identical samples are evaluated once, and each marker's table P(S | m)
// once per distinct set (coverage.h).
#pragma once

#include <cstddef>
#include <vector>

#include "coverage.h"
#include "joint_groups.h"

namespace allele_mle::joint {

using frequencies = std::vector<std::vector<double>>;  // p_l, per marker

struct evaluation {
    double log_likelihood = 0.0;
    // sum over infected samples of E[m | data]
    double infections = 0.0;
    // per marker and allele: the expected number of infections that carry
    // it, summed over the samples typed there
    frequencies draws;
};

class joint_likelihood {
public:
    explicit joint_likelihood(const grouped_data& data);

    // The log-likelihood at Lambda > 0 and p (every p_lj > 0 for the alleles
    // found), with the expectations if asked for.
    evaluation evaluate(double lambda, const frequencies& p, bool with_expectations);

    // The posterior probabilities of m = 0, 1, ... for each pattern at the
    // last evaluation (which must have asked for them), up to its bound.
    const std::vector<double>& posterior(std::size_t pattern) const
    {
        return posteriors_.at(pattern);
    }
    void keep_posteriors(bool keep)
    {
        keep_posteriors_ = keep;
    }

    const grouped_data& data() const
    {
        return data_;
    }

private:
    bool try_evaluate(double lambda, const frequencies& p, bool with_expectations,
                      std::size_t bound, evaluation& out);

    const grouped_data& data_;
    std::vector<std::vector<coverage_table>> tables_;  // per marker and set
    std::vector<std::vector<std::vector<double>>>
        weights_;  // per marker and set: sum of posteriors
    std::vector<double> terms_;
    std::vector<double> poisson_;
    std::vector<std::vector<double>> posteriors_;
    bool keep_posteriors_ = false;
};

// psi = Lambda / (1 - exp(-Lambda)), 1 at Lambda = 0.
double psi_of_lambda(double lambda);

// The Lambda > 0 with psi(Lambda) = target, for target > 1; 0 for target <= 1.
double lambda_of_psi(double target);

}  // namespace allele_mle::joint
