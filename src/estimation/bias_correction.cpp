// The first-order bias correction of the fit's estimates; the derivation is
// in bias_correction.h.
#include "bias_correction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace allele_mle {

namespace {

// One allele seen in the data, at the estimate.
struct allele_terms {
    std::size_t index;  // position in the counts
    double theta;       // Lambda p_j
    double u;           // 1 - e^-theta, the share of hosts carrying it
    double rest;        // e^-theta = 1 - u
    double v;           // u (1 - u)
    double w;           // v (1 - 2 u)
};

// The first three derivatives of f(Lambda) = ln(e^Lambda - 1), whose first
// derivative is 1 / (1 - e^-Lambda), and of psi(Lambda) = Lambda f'(Lambda).
struct partial_terms {
    double f1;
    double f2;
    double f3;
    double psi1;
    double psi2;
};

partial_terms partial_terms_at(const double lambda)
{
    const double s = std::exp(-lambda);
    const double U = -std::expm1(-lambda);
    partial_terms terms{};
    terms.f1 = 1.0 / U;
    terms.f2 = -s / (U * U);
    terms.f3 = s * (1.0 + s) / (U * U * U);
    // psi = Lambda / (1 - e^-Lambda) = 1 + Lambda/2 + Lambda^2/12 - Lambda^4/720
    // + Lambda^6/30240 - Lambda^8/1209600 + ...: below 1/4 its derivatives come
    // from the series (to 1e-12), where Lambda f2 would cancel most of f1.
    if (lambda < 0.25) {
        const double l2 = lambda * lambda;
        terms.psi1 =
            0.5 + lambda * (1.0 / 6.0 + l2 * (-1.0 / 180.0 + l2 * (1.0 / 5040.0 - l2 / 151200.0)));
        terms.psi2 = 1.0 / 6.0 + l2 * (-1.0 / 60.0 + l2 * (1.0 / 1008.0 - l2 / 21600.0));
    } else {
        terms.psi1 = terms.f1 + lambda * terms.f2;
        terms.psi2 = 2.0 * terms.f2 + lambda * terms.f3;
    }
    return terms;
}

}  // namespace

corrected_estimates bias_corrected(const sample_model model, const std::int64_t n,
                                   const std::span<const std::int64_t> counts,
                                   const fit_result& fitted)
{
    if (const auto problem = check_data(model, n, counts)) {
        throw std::invalid_argument(*problem);
    }
    if (fitted.frequencies.size() != counts.size()) {
        throw std::invalid_argument(
            "the fitted result has " + std::to_string(fitted.frequencies.size()) +
            " frequencies for " + std::to_string(counts.size()) + " counts");
    }
    corrected_estimates corrected;
    corrected.frequencies.resize(counts.size());
    if (fitted.status != fit_status::ok || !fitted.lambda.value || !fitted.psi.value) {
        return corrected;
    }
    const double lambda = *fitted.lambda.value;
    const bool is_partial = model == sample_model::partial;
    const double nd = static_cast<double>(n);

    // At the estimate u_j = (z_j / n) x with x = 1 - e^-Lambda in a partial
    // sample and 1 in a complete one; 1 - u_j = ((n - z_j) + z_j e^-Lambda) / n
    // keeps its digits where u_j is near 1, and theta_j = -ln(1 - u_j) is
    // taken from it there. The alleles are taken in the
    // order of their counts, so that no sum depends on the order of the rows.
    const double s = is_partial ? std::exp(-lambda) : 0.0;
    const double x = is_partial ? -std::expm1(-lambda) : 1.0;
    std::vector<std::size_t> order(counts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](const std::size_t i, const std::size_t j) {
        return counts[i] < counts[j];
    });
    std::vector<allele_terms> alleles;
    alleles.reserve(counts.size());
    for (const std::size_t j : order) {
        const std::int64_t z = counts[j];
        if (z == 0) {
            corrected.frequencies[j] = 0.0;
            continue;
        }
        const double zd = static_cast<double>(z);
        allele_terms a{};
        a.index = j;
        a.u = zd * x / nd;
        a.rest = (static_cast<double>(n - z) + zd * s) / nd;
        a.theta = a.u < 0.5 ? -std::log1p(-a.u) : -std::log(a.rest);
        a.v = a.u * a.rest;
        a.w = a.v * (a.rest - a.u);
        alleles.push_back(a);
    }

    const partial_terms pt = partial_terms_at(lambda);
    const double f1 = is_partial ? pt.f1 : 1.0;
    const double f2 = is_partial ? pt.f2 : 0.0;
    const double f3 = is_partial ? pt.f3 : 0.0;

    // den = 1 + f2 u' D^-1 u = 1 - sum_j (e^theta_j - 1) / (e^Lambda - 1). With
    // L_k the sum of the first k thetas and r_k the same ratio over the first k
    // alleles, r_k = (r_(k-1) e^-theta_k + u_k) (1 - e^-L_(k-1)) / (1 - e^-L_k):
    // positive terms only, and no overflow however large Lambda. A complete sample has
    // no rank-one term: den = 1.
    double den = 1.0;
    if (is_partial) {
        double ratio = 0.0;
        double sum = 0.0;
        for (const allele_terms& a : alleles) {
            const double before = -std::expm1(-sum);
            sum += a.theta;
            ratio = (ratio * a.rest + a.u) * (before / -std::expm1(-sum));
        }
        den = ratio;
    }

    // B y = D^-1 y + e^theta (sum_t e^(theta_t - Lambda) y_t) / den in a
    // partial sample, where D^-1 = (1 - e^-Lambda) / v; D^-1 y alone in a
    // complete one. e^(theta_t - Lambda) = e^-Lambda / (1 - u_t).
    const auto apply_b = [&](const std::vector<double>& y) {
        double coupling = 0.0;
        if (is_partial) {
            for (std::size_t r = 0; r < alleles.size(); ++r) {
                coupling += s / alleles[r].rest * y[r];
            }
            coupling /= den;
        }
        std::vector<double> by(alleles.size());
        for (std::size_t r = 0; r < alleles.size(); ++r) {
            by[r] = y[r] / (f1 * alleles[r].v) + coupling / alleles[r].rest;
        }
        return by;
    };

    // (B u)_r = D^-1 u / den = e^theta_r / (f1 den), and
    // B_rr = 1 / (f1 v_r) + e^-Lambda / ((1 - u_r)^2 den).
    const std::size_t k = alleles.size();
    std::vector<double> bu(k);
    std::vector<double> b_diag(k);
    double S = 0.0;
    double T = 0.0;
    for (std::size_t r = 0; r < k; ++r) {
        const allele_terms& a = alleles[r];
        bu[r] = 1.0 / (a.rest * f1 * den);
        b_diag[r] = 1.0 / (f1 * a.v) + (is_partial ? s / (a.rest * a.rest * den) : 0.0);
        S += a.u * bu[r];
        T += a.v * b_diag[r];
    }
    std::vector<double> h(k);
    for (std::size_t r = 0; r < k; ++r) {
        const allele_terms& a = alleles[r];
        h[r] = f3 * a.u * S + f2 * (2.0 * a.v * bu[r] + a.u * T) + f1 * a.w * b_diag[r];
    }
    std::vector<double> b = apply_b(h);
    const double half_over_n = 0.5 / nd;
    double ub = 0.0;
    for (std::size_t r = 0; r < k; ++r) {
        b[r] *= -half_over_n;
        ub += alleles[r].u * b[r];
    }

    const double lambda_bias = ub + T * half_over_n;
    const double psi_bias = pt.psi1 * lambda_bias + pt.psi2 * S * half_over_n;
    corrected.lambda = lambda - lambda_bias;
    corrected.psi = *fitted.psi.value - psi_bias;
    const double l2 = lambda * lambda;
    for (std::size_t r = 0; r < k; ++r) {
        const allele_terms& a = alleles[r];
        const double p = a.theta / lambda;
        const double curvature = a.v * b_diag[r] / lambda - 2.0 * a.u * bu[r] / l2 -
                                 a.theta * T / l2 + 2.0 * a.theta * S / (l2 * lambda);
        const double p_bias = (a.u * b[r] - p * ub) / lambda + curvature * half_over_n;
        const auto& fitted_p = fitted.frequencies[a.index].value;
        corrected.frequencies[a.index] =
            fitted_p ? std::optional<double>(*fitted_p - p_bias) : std::optional<double>();
    }
    return corrected;
}

}  // namespace allele_mle
