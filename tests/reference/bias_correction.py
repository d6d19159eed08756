#!/usr/bin/python3
"""Reference values of the bias-corrected estimates, at 50 digits.

Run by hand (python3 tests/reference/bias_correction.py); its output is
pasted into tests/bias_correction_test.cpp. It works only from the model:

  l(eta) = sum_j z_j eta_j - n a(eta),  theta_j = ln(1 + e^eta_j),
  Lambda = sum_j theta_j,  a = Lambda (complete) or ln(e^Lambda - 1) (partial),

with the maximum-likelihood estimate found afresh (closed form, or the root
of the partial sample's likelihood equation in Lambda), the second and third
derivatives of a and the derivatives of Lambda, psi and p_j taken by numeric
differentiation, and the generic Cox-Snell bias evaluated with full matrices:

  b_s = -(1/2n) sum_rtu B_sr B_tu a_rtu,   B = (grad^2 a)^-1,
  bias g = grad g . b + tr(grad^2 g B) / 2n.

Alleles with a count of 0 are left out of the model (their frequency is 0).
"""
import itertools

from mpmath import mp, mpf, exp, log, expm1, findroot, matrix, diff, nstr

mp.dps = 50

DATA = [
    ("complete", 100, [40, 30]),
    ("complete", 50, [10, 5, 3]),
    ("complete", 20, [12, 7, 0, 3]),
    ("complete", 200, [80, 60, 40, 20, 5]),
    ("complete", 30, [29, 1, 2, 0, 5, 10]),
    ("complete", 1000, [1, 2, 3]),
    ("partial", 58, [40, 30]),
    ("partial", 20, [9, 7, 5, 2]),
    ("partial", 50, [20, 15, 0, 10, 8]),
    ("partial", 200, [120, 90, 61, 30, 1, 0]),
    ("partial", 10, [9, 8, 7]),
    ("partial", 1000, [400, 300, 200, 100, 1]),
    ("partial", 40, [39, 38, 1, 2, 20, 0]),
    # Barely identified, a large n, one allele in nearly every host.
    ("partial", 100000007, [50000001, 50000009]),
    ("partial", 1000000, [999999, 2]),
    ("complete", 1000000000, [999999999, 1]),
    ("partial", 1000, [999, 999, 999]),
]


def theta_of(eta):
    return log(1 + exp(eta))


def a_of(model, eta):
    lam = sum(theta_of(e) for e in eta)
    return lam if model == "complete" else log(expm1(lam))


def estimate(model, n, z):
    """The maximum-likelihood theta of the alleles seen."""
    n = mpf(n)
    if model == "complete":
        return [-log(1 - mpf(c) / n) for c in z]

    # The score z_j = n f'(Lambda) (1 - e^-theta_j) gives
    # theta_j = -ln(1 - (z_j / n)(1 - e^-Lambda)), and Lambda is their sum.
    def g(lam):
        return lam + sum(log(1 - mpf(c) / n * (1 - exp(-lam))) for c in z)

    # g is negative just above 0 and positive far out: bisect, then polish.
    lo, hi = mpf("1e-30"), mpf(1)
    while g(hi) < 0:
        hi *= 2
    for _ in range(200):
        mid = (lo + hi) / 2
        if g(mid) < 0:
            lo = mid
        else:
            hi = mid
    lam = findroot(g, (lo + hi) / 2)
    return [-log(1 - mpf(c) / n * (1 - exp(-lam))) for c in z]


def unit(k, *indices):
    order = [0] * k
    for i in indices:
        order[i] += 1
    return tuple(order)


def corrected(model, n, counts):
    seen = [c for c in counts if c > 0]
    k = len(seen)
    theta = estimate(model, n, seen)
    eta = [log(expm1(t)) for t in theta]

    def a(*e):
        return a_of(model, e)

    A = matrix(k, k)
    for r, s in itertools.product(range(k), repeat=2):
        A[r, s] = diff(a, eta, unit(k, r, s))
    B = A ** -1
    third = {}
    for r, s, t in itertools.product(range(k), repeat=3):
        key = tuple(sorted((r, s, t)))
        if key not in third:
            third[key] = diff(a, eta, unit(k, *key))
    b = []
    for s in range(k):
        total = mpf(0)
        for r, t, u in itertools.product(range(k), repeat=3):
            total += B[s, r] * B[t, u] * third[tuple(sorted((r, t, u)))]
        b.append(-total / (2 * n))

    def corrected_value(g):
        value = g(*eta)
        grad = [diff(g, eta, unit(k, r)) for r in range(k)]
        bias = sum(grad[r] * b[r] for r in range(k))
        for r, s in itertools.product(range(k), repeat=2):
            bias += diff(g, eta, unit(k, r, s)) * B[s, r] / (2 * n)
        return value - bias

    def lam(*e):
        return sum(theta_of(x) for x in e)

    def psi(*e):
        m = lam(*e)
        return m / (1 - exp(-m))

    def frequency(j):
        return lambda *e: theta_of(e[j]) / lam(*e)

    values = [corrected_value(lam), corrected_value(psi)]
    seen_index = 0
    for c in counts:
        if c == 0:
            values.append(mpf(0))
        else:
            values.append(corrected_value(frequency(seen_index)))
            seen_index += 1
    return values


for model, n, counts in DATA:
    values = corrected(model, n, counts)
    text = ", ".join(nstr(v, 17, strip_zeros=False) for v in values)
    print(f"    {{{model}, {n}, {{{', '.join(map(str, counts))}}}, {{{text}}}}},")
