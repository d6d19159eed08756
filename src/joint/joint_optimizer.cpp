#include "joint_optimizer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace allele_mle::joint {
namespace {

// The extrapolation's vectors, over Lambda (unless held) and every p_lj.
double squared_norm(const parameters& a, const parameters& b, bool with_lambda)
{
    double sum = with_lambda ? (a.lambda - b.lambda) * (a.lambda - b.lambda) : 0.0;
    for (std::size_t l = 0; l < a.p.size(); ++l) {
        for (std::size_t j = 0; j < a.p[l].size(); ++j) {
            const double d = a.p[l][j] - b.p[l][j];
            sum += d * d;
        }
    }
    return sum;
}

// The largest move of a parameter relative to its value.
double largest_move(const parameters& a, const parameters& b)
{
    double move = std::abs(a.lambda - b.lambda) / std::max(std::abs(b.lambda), 1e-300);
    for (std::size_t l = 0; l < a.p.size(); ++l) {
        for (std::size_t j = 0; j < a.p[l].size(); ++j) {
            if (b.p[l][j] > 0.0) {
                move = std::max(move, std::abs(a.p[l][j] - b.p[l][j]) / b.p[l][j]);
            }
        }
    }
    return move;
}

// x - 2 a r + a^2 v for x, F(x) = x1, F(F(x)) = x2; nothing if it leaves
// the parameter space.
std::optional<parameters> extrapolate(const parameters& x, const parameters& x1,
                                      const parameters& x2, double a)
{
    const auto at = [a](double v0, double v1, double v2) {
        const double r = v1 - v0;
        const double v = v2 - 2.0 * v1 + v0;
        return v0 - 2.0 * a * r + a * a * v;
    };
    parameters out = x;
    out.lambda = at(x.lambda, x1.lambda, x2.lambda);
    if (!(out.lambda > 0.0) || !std::isfinite(out.lambda)) {
        return std::nullopt;
    }
    for (std::size_t l = 0; l < x.p.size(); ++l) {
        double total = 0.0;
        for (std::size_t j = 0; j < x.p[l].size(); ++j) {
            double& value = out.p[l][j];
            value = x2.p[l][j] == 0.0 ? 0.0 : at(x.p[l][j], x1.p[l][j], x2.p[l][j]);
            if (value < 0.0 || (value == 0.0 && x2.p[l][j] > 0.0)) {
                return std::nullopt;
            }
            total += value;
        }
        for (double& value : out.p[l]) {
            value /= total;
        }
    }
    return out;
}

}  // namespace

parameters joint_optimizer::step(const parameters& x, const bool hold_lambda,
                                 const std::optional<held_frequency>& held, double& at_x)
{
    const evaluation e = likelihood_.evaluate(x.lambda, x.p, true);
    at_x = e.log_likelihood;
    const grouped_data& data = likelihood_.data();
    parameters next = x;
    if (!hold_lambda) {
        const double mean = e.infections / data.samples;
        next.lambda = data.partial ? lambda_of_psi(mean) : mean;
        if (!(next.lambda > 0.0)) {
            next.lambda = x.lambda * 1e-3;  // the optimum lies at 0: keep Lambda positive
        }
    }
    for (std::size_t l = 0; l < x.p.size(); ++l) {
        const std::vector<double>& draws = e.draws[l];
        double total = 0.0;
        for (std::size_t j = 0; j < draws.size(); ++j) {
            if (!(held && held->marker == l && held->allele == j)) {
                total += draws[j];
            }
        }
        if (!(total > 0.0)) {
            continue;  // no infection typed at this marker
        }
        const double share = held && held->marker == l ? 1.0 - held->value : 1.0;
        for (std::size_t j = 0; j < draws.size(); ++j) {
            next.p[l][j] = held && held->marker == l && held->allele == j
                               ? held->value
                               : share * draws[j] / total;
        }
    }
    return next;
}

maximum joint_optimizer::maximize(parameters start, const bool hold_lambda,
                                  std::optional<held_frequency> held, const double tolerance,
                                  const double lambda_cap, const int rounds)
{
    if (held) {
        // Start on the constraint: the marker's other alleles scaled.
        std::vector<double>& p = start.p[held->marker];
        const double others = 1.0 - p[held->allele];
        for (std::size_t j = 0; j < p.size(); ++j) {
            p[j] = j == held->allele ? held->value : p[j] * (1.0 - held->value) / others;
        }
    }
    parameters x = std::move(start);
    double at_x = 0.0;
    for (int round = 0; round < rounds; ++round) {
        double at_x1 = 0.0;
        const parameters x1 = step(x, hold_lambda, held, at_x);
        if (largest_move(x1, x) <= tolerance) {
            return {x1, likelihood_.evaluate(x1.lambda, x1.p, false).log_likelihood};
        }
        const parameters x2 = step(x1, hold_lambda, held, at_x1);
        if (x2.lambda > lambda_cap) {
            return {x2, at_x1};
        }
        const double r = squared_norm(x1, x, !hold_lambda);
        parameters v = x2;
        v.lambda = x2.lambda - 2.0 * x1.lambda + x.lambda;
        double vv = 0.0;
        {
            // |F(F(x)) - 2 F(x) + x|^2
            double sum = hold_lambda ? 0.0 : v.lambda * v.lambda;
            for (std::size_t l = 0; l < x.p.size(); ++l) {
                for (std::size_t j = 0; j < x.p[l].size(); ++j) {
                    const double d = x2.p[l][j] - 2.0 * x1.p[l][j] + x.p[l][j];
                    sum += d * d;
                }
            }
            vv = sum;
        }
        double a = vv > 0.0 ? -std::sqrt(r / vv) : -1.0;
        a = std::min(a, -1.0);
        parameters next = x2;
        for (int tries = 0; tries < 8 && a < -1.0; ++tries) {
            if (auto trial = extrapolate(x, x1, x2, a)) {
                double at_trial = 0.0;
                try {
                    parameters stabilised = step(*trial, hold_lambda, held, at_trial);
                    if (at_trial >= at_x1 - 1e-12 * std::abs(at_x1)) {
                        next = std::move(stabilised);
                        break;
                    }
                } catch (const std::domain_error&) {
                    // too far out: shorten the step
                }
            }
            a = (a - 1.0) / 2.0;
        }
        if (held) {
            next.p[held->marker][held->allele] = held->value;
        }
        x = std::move(next);
        if (x.lambda > lambda_cap) {
            return {x, at_x1};
        }
    }
    return {x, likelihood_.evaluate(x.lambda, x.p, false).log_likelihood};
}

}  // namespace allele_mle::joint
