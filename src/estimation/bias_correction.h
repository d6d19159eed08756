// First-order bias-corrected estimates of Lambda, psi and every allele
// frequency: the fit's estimate minus its O(1/n) bias, worked out at the
// estimate.
//
// Both models are full exponential families in eta_j = ln(e^theta_j - 1),
// with the counts as sufficient statistics:
//   l = sum_j z_j eta_j - n a(eta),   Lambda = sum_j ln(1 + e^eta_j),
//   a = Lambda (complete sample),     a = f(Lambda) = ln(e^Lambda - 1) (partial).
// With u_j = 1 - e^-theta_j, v_j = u_j (1 - u_j), w_j = v_j (1 - 2 u_j) (the
// first three derivatives of theta_j in eta_j) and f1, f2, f3 the derivatives
// of f (1, 0, 0 for a complete sample):
//   A = grad^2 a = D + f2 u u',   D = diag(f1 v)    (Fisher information n A)
//   a_rst = f3 u_r u_s u_t + f2 (v_r u_t d_rs + v_s u_r d_st + v_t u_s d_rt)
//           + f1 w_r d_rst
// For a canonical family the Cox-Snell bias of eta-hat is
//   b = -(1 / 2n) B h,   B = A^-1,   h_r = sum_st B_st a_rst
//     = f3 u_r S + f2 (2 v_r (B u)_r + u_r T) + f1 w_r B_rr,
//   S = u' B u,   T = sum_r v_r B_rr,
// and a smooth g(eta) has bias grad g . b + tr(grad^2 g B) / 2n, so
//   Lambda:  u . b + T / 2n
//   psi:     psi'(Lambda) bias(Lambda) + psi''(Lambda) S / 2n
//   p_j = theta_j / Lambda:
//            (u_j b_j - p_j u . b) / Lambda
//            + [v_j B_jj / Lambda - 2 u_j (B u)_j / Lambda^2 - theta_j T / Lambda^2
//               + 2 theta_j S / Lambda^3] / 2n.
// B is D^-1 less a rank-one term (Sherman-Morrison), so everything costs O(K).
// In a partial sample 1 + f2 u' D^-1 u = 1 - sum_j (e^theta_j - 1) / (e^Lambda - 1),
// a small difference where Lambda is small, is worked out as a sum of
// positive terms over the alleles.
//
// An allele with z_j = 0 has theta-hat = 0, eta-hat = -infinity: it lies on
// the boundary, outside the family's interior, and the model without it has
// the same estimates. It is left out of the correction, and its corrected
// frequency is 0. Check: a complete sample with one allele seen z times in M
// hosts gives theta-hat = -ln(1 - z / M) a bias of q / (2 M (1 - q)), q = z / M.
//
// The correction is first-order: in small samples with a large Lambda it can
// overshoot, and the corrected values need not respect the bounds of the
// parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fit.h"

namespace allele_mle {

struct corrected_estimates {
    std::optional<double> lambda;
    std::optional<double> psi;
    std::vector<std::optional<double>> frequencies;  // p_j, in the order of the counts
};

// The bias-corrected Lambda, psi and p_j of the data that gave fitted (the
// result of fit or fit_estimates on the same model, n and counts). Only a
// status of ok has them: for any other every value is empty (frequencies
// still holds one per count). Throws std::invalid_argument for data that
// cannot be fitted, or a fitted result that does not match the counts.
corrected_estimates bias_corrected(sample_model model, std::int64_t n,
                                   std::span<const std::int64_t> counts, const fit_result& fitted);

}  // namespace allele_mle
