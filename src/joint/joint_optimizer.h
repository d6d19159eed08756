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
//
// EM is slow where much of the information is missing (many markers tied
// through m), and a profile needs a maximisation at every point it visits.
// So the profiles, near an interior optimum, use a quasi-Newton method
// instead (profile_newton, in joint_optimizer.cpp), with EM only where it
// fails.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "joint_likelihood.h"
#include "run_options.h"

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
    // On a profile, its slope: d log-likelihood / d (the held value), where
    // the Newton steps found it; NaN where not.
    double slope = std::numeric_limits<double>::quiet_NaN();
};

class profile_newton;

class joint_optimizer {
public:
    explicit joint_optimizer(const grouped_data& data);
    ~joint_optimizer();
    joint_optimizer(const joint_optimizer&) = delete;
    joint_optimizer& operator=(const joint_optimizer&) = delete;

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

    // The same maximisation by profile_newton where it has been prepared
    // (EM where it has not, or where it fails), from `from`, a point on the
    // same profile or the optimum: Lambda is set to `lambda` if
    // `hold_lambda`, p_lj to `held` if given.
    // The Newton steps stop where the rise they predict is below `rise`
    // (never below 1e-13).
    maximum maximize_profile(const parameters& from, bool hold_lambda, double lambda,
                             std::optional<held_frequency> held, double tolerance,
                             double lambda_cap, double rise = 0.0);

    // Prepares the Newton steps of the profiles at an interior optimum,
    // their curvature worked out on run.threads threads (the same for any
    // number); false where they cannot be had (the profiles then use EM).
    bool prepare_newton(const parameters& optimum, const run_options& run = {});
    // Back to the optimum's curvature, as a new profile begins.
    void restart_newton();
    // The Newton steps as `prepared` has them, for the same data: another
    // thread's profiles then start from the very same curvature.
    void adopt_newton(const joint_optimizer& prepared);

    // Where a stop is requested, every maximisation throws fit_stopped
    // within a round of EM or a profile point.
    void set_stop(std::stop_token stop)
    {
        stop_ = std::move(stop);
    }

    // The standard errors from the curvature at the optimum, where
    // prepare_newton succeeded: of Lambda, and of p_lj.
    std::optional<double> standard_error_lambda() const;
    std::optional<double> standard_error_frequency(std::size_t marker, std::size_t allele) const;

private:
    // One EM step from x; its log-likelihood at x in `at_x`.
    parameters step(const parameters& x, bool hold_lambda,
                    const std::optional<held_frequency>& held, double& at_x);

    joint_likelihood likelihood_;
    std::unique_ptr<profile_newton> newton_;
    std::stop_token stop_;
};

}  // namespace allele_mle::joint
