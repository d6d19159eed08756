/*
 * Evaluates the joint log-likelihood one distinct pattern at a time: each marker's distinct set
 * gets a coverage table of ln P(S | m) up to a bound, each pattern adds its markers' tables to
 * shared Poisson log-terms, and the terms are summed over m by log-sum-exp. evaluate picks a first
 * bound and grows it until try_evaluate accepts every pattern's tail bound. With expectations,
 * each pattern's posterior over m is added into per-set weights, which are then combined with the
 * tables' draws to give per-allele expected draws for the EM step. The tables, weights, terms and
 * posteriors are member scratch reused on every call, so one object serves one evaluation at a
 * time.
 */
#include "joint_likelihood.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace allele_mle::joint {
namespace {

constexpr double NEGLIGIBLE = 40.0;  // ln of what the sum may leave out, relative

}  // namespace

double psi_of_lambda(const double lambda)
{
    // At Lambda = 0 the formula is 0 / 0, so the limit 1 is returned; infinity is passed through.
    // Example: Lambda = 1 gives 1 / (1 - e^-1), about 1.582.
    return lambda == 0.0 ? 1.0 : (std::isinf(lambda) ? lambda : lambda / -std::expm1(-lambda));
}

double lambda_of_psi(const double target)
{
    // Written as !(target > 1) so that NaN also gives 0.
    if (!(target > 1.0)) {
        return 0.0;
    }
    // Newton's method on psi(Lambda) - target, convex and rising; started
    // above the root (psi(L) >= L and >= 1 + L / 2), it falls to it.
    double lambda = std::max(target, 2.0 * (target - 1.0));
    // Example: target 2 starts at max(2, 2) = 2, where psi is about 2.313, above the target, so
    // each Newton step moves down.
    for (int step = 0; step < 200; ++step) {
        const double e = -std::expm1(-lambda);
        const double psi = lambda / e;
        const double slope = (e - lambda * std::exp(-lambda)) / (e * e);
        const double next = lambda - (psi - target) / slope;
        // On a convex, rising curve the iterates only fall; a step that does not fall, or lands at
        // or below 0, is rounding, and the current value is kept.
        if (!(next < lambda) || next <= 0.0) {
            break;
        }
        // The relative move has reached double precision.
        if (lambda - next <= lambda * 1e-16) {
            lambda = next;
            break;
        }
        lambda = next;
    }
    return lambda;
}

// Only the slots are sized here, one per marker and distinct set; each evaluation refills them.
// data_ is a reference, so the grouped data must outlive this object.
joint_likelihood::joint_likelihood(const grouped_data& data) : data_(data)
{
    tables_.resize(data.sets.size());
    weights_.resize(data.sets.size());
    for (std::size_t l = 0; l < data.sets.size(); ++l) {
        tables_[l].resize(data.sets[l].size());
        weights_[l].resize(data.sets[l].size());
    }
}

evaluation joint_likelihood::evaluate(const double lambda, const frequencies& p,
                                      const bool with_expectations)
{
    // The negated test also rejects NaN.
    if (!(lambda > 0.0 && std::isfinite(lambda))) {
        throw std::domain_error("the joint likelihood is evaluated at a positive, finite Lambda");
    }
    std::size_t largest = 0;
    for (const auto& pattern : data_.patterns) {
        largest = std::max(largest, pattern.largest);
    }
    // Example: at most 3 alleles at one marker and Lambda = 4 give 3 + ceil(4 + 8 + 8) = 23.
    auto bound = static_cast<std::size_t>(static_cast<double>(largest) +
                                          std::ceil(lambda + 4.0 * std::sqrt(lambda) + 8.0));
    evaluation out;
    while (true) {
        bound = std::min(bound, MAX_INFECTIONS);
        if (try_evaluate(lambda, p, with_expectations, bound, out)) {
            return out;
        }
        if (bound == MAX_INFECTIONS) {
            throw std::domain_error("the sum over the number of infections would need more than " +
                                    std::to_string(MAX_INFECTIONS) +
                                    " terms at Lambda = " + std::to_string(lambda));
        }
        // Each retry is half as long again: 23, 34, 51, and so on, clamped to MAX_INFECTIONS.
        bound += bound / 2;
    }
}

bool joint_likelihood::try_evaluate(const double lambda, const frequencies& p,
                                    const bool with_expectations, const std::size_t bound,
                                    evaluation& out)
{
    const std::size_t markers = data_.sets.size();
    const std::size_t size = bound + 1;
    const bool posteriors = with_expectations || keep_posteriors_;
    std::vector<std::vector<double>> log_mass(markers);  // ln p_l(S) per set
    for (std::size_t l = 0; l < markers; ++l) {
        log_mass[l].resize(data_.sets[l].size());
        for (std::size_t s = 0; s < data_.sets[l].size(); ++s) {
            fill_coverage(p[l], data_.sets[l][s], bound, with_expectations, tables_[l][s]);
            double mass = 0.0;
            for (const std::uint32_t j : data_.sets[l][s]) {
                mass += p[l][j];
            }
            // Rounding can push a set's summed frequencies above 1; the clamp keeps ln p(S) at
            // most 0, as the tail bound assumes.
            log_mass[l][s] = std::log(std::min(mass, 1.0));
            if (with_expectations) {
                weights_[l][s].assign(size, 0.0);
            }
        }
    }
    const double log_lambda = std::log(lambda);
    // ln of the partial sample's normaliser 1 - exp(-Lambda)
    const double log_infected = data_.partial ? std::log(-std::expm1(-lambda)) : 0.0;
    if (keep_posteriors_) {
        posteriors_.assign(data_.patterns.size(), {});
    }
    // Each sample with nothing found contributes -Lambda.
    double total = -data_.uninfected * lambda;
    double infections = 0.0;
    terms_.resize(size);
    // ln Pois(m; Lambda) + Lambda, the same for every pattern.
    poisson_.resize(size);
    // The -Lambda of each Poisson term is left out here and added once per pattern when its total
    // is taken.
    for (std::size_t m = 0; m < size; ++m) {
        const double md = static_cast<double>(m);
        poisson_[m] = md * log_lambda - std::lgamma(md + 1.0);
    }
    for (std::size_t g = 0; g < data_.patterns.size(); ++g) {
        const auto& pattern = data_.patterns[g];
        // Fewer infections than the most alleles found at one marker cannot show them, so those
        // terms are skipped; an infected pattern needs at least 1.
        const std::size_t first = std::max<std::size_t>(1, pattern.largest);
        double peak = -std::numeric_limits<double>::infinity();
        double log_c = 0.0;
        // marker by marker, each table read in order
        std::copy(poisson_.begin() + static_cast<std::ptrdiff_t>(first), poisson_.end(),
                  terms_.begin() + static_cast<std::ptrdiff_t>(first));
        for (std::size_t l = 0; l < markers; ++l) {
            if (pattern.set[l] != NOT_TYPED) {
                const double* log_probability =
                    tables_[l][static_cast<std::size_t>(pattern.set[l])].log_probability.data();
                for (std::size_t m = first; m < size; ++m) {
                    terms_[m] += log_probability[m];
                }
            }
        }
        for (std::size_t m = first; m < size; ++m) {
            peak = std::max(peak, terms_[m]);
        }
        for (std::size_t l = 0; l < markers; ++l) {
            if (pattern.set[l] != NOT_TYPED) {
                log_c += log_mass[l][static_cast<std::size_t>(pattern.set[l])];
            }
        }
        // Subtracting the peak before exp keeps the largest term at 1, so the sum neither
        // overflows nor underflows.
        double sum = 0.0;
        for (std::size_t m = first; m < size; ++m) {
            terms_[m] = std::exp(terms_[m] - peak);  // from here on, the term over the peak's
            sum += terms_[m];
        }
        const double log_sum = peak + std::log(sum);
        // What the terms beyond the bound add up to, at most.
        const double rate_log = log_lambda + log_c;
        const double next = static_cast<double>(bound) + 2.0;
        // The tail bound divides by 1 - rate / (B + 2); at a rate of B + 2 or more that is not
        // positive, so the bound is too short.
        if (rate_log >= std::log(next)) {
            return false;
        }
        const double tail =
            (next - 1.0) * rate_log - std::lgamma(next) - std::log1p(-std::exp(rate_log) / next);
        if (tail > log_sum - NEGLIGIBLE) {
            return false;
        }
        // The -Lambda completes ln sum Pois(m; Lambda) P(S | m); a partial sample also divides by
        // 1 - exp(-Lambda).
        total += pattern.weight * (log_sum - lambda - log_infected);
        if (!posteriors) {
            continue;
        }
        double mean = 0.0;
        std::vector<double> posterior;
        if (keep_posteriors_) {
            posterior.assign(size, 0.0);
        }
        for (std::size_t m = first; m < size; ++m) {
            const double w = terms_[m] / sum;
            terms_[m] = w;  // from here on, the posterior
            mean += static_cast<double>(m) * w;
            if (keep_posteriors_) {
                posterior[m] = w;
            }
        }
        if (with_expectations) {
            for (std::size_t l = 0; l < markers; ++l) {
                if (pattern.set[l] != NOT_TYPED) {
                    double* weights = weights_[l][static_cast<std::size_t>(pattern.set[l])].data();
                    for (std::size_t m = first; m < size; ++m) {
                        // Patterns sharing a set add their weighted posteriors into one vector, so
                        // each set's draws are formed once below rather than once per pattern.
                        weights[m] += pattern.weight * terms_[m];
                    }
                }
            }
        }
        infections += pattern.weight * mean;
        if (keep_posteriors_) {
            posteriors_[g] = std::move(posterior);
        }
    }
    out.log_likelihood = total;
    out.infections = infections;
    if (!with_expectations) {
        return true;
    }
    out.draws.assign(markers, {});
    for (std::size_t l = 0; l < markers; ++l) {
        out.draws[l].assign(data_.alleles[l], 0.0);
        for (std::size_t s = 0; s < data_.sets[l].size(); ++s) {
            const auto& set = data_.sets[l][s];
            const std::size_t k = set.size();
            const coverage_table& table = tables_[l][s];
            for (std::size_t i = 0; i < k; ++i) {
                double draws = 0.0;
                // table.draws holds k values per m; each is weighted by the posterior mass summed
                // at that m, starting at m = k because fewer infections cannot show k alleles.
                for (std::size_t m = k; m < size; ++m) {
                    draws += weights_[l][s][m] * table.draws[m * k + i];
                }
                out.draws[l][set[i]] += draws;
            }
        }
    }
    return true;
}

}  // namespace allele_mle::joint
