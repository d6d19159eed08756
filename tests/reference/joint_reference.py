#!/usr/bin/python3
"""Exact estimates and profile-likelihood interval ends of the joint fit of
samples typed at several markers, at 50 digits, worked out from the model's
formulas alone (not from the fit's code), for the small data sets whose
values tests/joint_test.cpp stores.

The model: a host carries m ~ Poisson(Lambda) infections; each carries one
allele per marker, drawn from that marker's frequencies, independently. For
the set S of alleles found at a marker,
  P(S | m) = sum over T in S of (-1)^(|S|-|T|) p(T)^m      (at 50 digits the
                                                          cancellation is harmless)
and a sample's likelihood is sum_m Pois(m; Lambda) prod_l P(S_l | m): over
m >= 0 for a complete sample (nothing found: m = 0), over m >= 1 and divided
by 1 - exp(-Lambda) for a partial one. The sum over m is taken to 70 terms
(the data sets' Lambda stays below 3: the rest is below 10^-60).

The optimum is found by Newton's method on the gradient with numerical
derivatives (mpmath's diff), the free parameters being Lambda and every
marker's frequencies but its last. A profile holds Lambda, or one frequency
(the marker's others scaled to share what is left), and maximises the rest
the same way. An end is where the profile has dropped by half the
chi-squared quantile.

Run by hand: tests/reference/joint_reference.py  (needs python3-mpmath;
takes some minutes). Not run by CI.
"""
from itertools import combinations

from mpmath import mp, mpf, log, exp, expm1, erfinv, factorial, matrix, lu_solve, diff, sqrt

from fit_reference import end_towards, solve

mp.dps = 45
TERMS = 70


def cutoff(level, one_sided):
    q = 2 * mpf(level) - 1 if one_sided else mpf(level)
    return erfinv(q) ** 2


def covers(p, S, m):
    if m < len(S):
        return mpf(0)
    total = mpf(0)
    for k in range(len(S) + 1):
        for T in combinations(S, k):
            total += (-1) ** (len(S) - k) * sum(p[j] for j in T) ** m
    return total


class Data:
    """samples: a list of per-marker entries: None (not typed), () (nothing
    found) or a tuple of allele indices."""

    def __init__(self, model, alleles, samples):
        self.partial = model == 'partial'
        self.alleles = alleles
        self.samples = samples

    def log_likelihood(self, lam, p):
        lam = mpf(lam)
        total = mpf(0)
        table = {}
        for sample in self.samples:
            typed = [(l, S) for l, S in enumerate(sample) if S is not None]
            if all(len(S) == 0 for l, S in typed):
                total += -lam
                continue
            for l, S in typed:
                if (l, S) not in table:
                    table[l, S] = [covers(p[l], S, m) for m in range(TERMS)]
            first = max(len(S) for l, S in typed)
            s = mpf(0)
            for m in range(max(first, 1), TERMS):
                term = exp(-lam) * lam ** m / factorial(m)
                for l, S in typed:
                    term *= table[l, S][m]
                s += term
            total += log(s)
            if self.partial:
                total -= log(-expm1(-lam))
        return total


def unpack(x, alleles, hold_lambda=None, held=None):
    """Free parameters to (Lambda, p). held = (l, j, pi): p_lj = pi, the
    marker's others from the free values, scaled to share 1 - pi."""
    x = list(x)
    lam = hold_lambda if hold_lambda is not None else x.pop(0)
    p = []
    for l, K in enumerate(alleles):
        if held is not None and held[0] == l:
            l_, j, pi = held
            free = [x.pop(0) for _ in range(K - 2)]
            rest = 1 - sum(free)
            others = free + [rest]
            values = [o * (1 - pi) for o in others]
            values.insert(j, mpf(pi))
            p.append(values)
        else:
            free = [x.pop(0) for _ in range(K - 1)]
            p.append(free + [1 - sum(free)])
    return lam, p


def maximise(d, x0, hold_lambda=None, held=None):
    f = lambda *x: d.log_likelihood(*unpack(x, d.alleles, hold_lambda, held))
    x = [mpf(v) for v in x0]
    n = len(x)
    value = f(*x)
    for _ in range(40):
        if n == 0:
            return x, value
        g = [diff(f, x, tuple(1 if i == k else 0 for i in range(n))) for k in range(n)]
        H = matrix(n, n)
        for a in range(n):
            for b in range(a, n):
                H[a, b] = H[b, a] = diff(f, x, tuple((1 if i == a else 0) + (1 if i == b else 0)
                                                     for i in range(n)))
        step = lu_solve(H, matrix(g))
        t = mpf(1)
        while True:
            trial = [x[i] - t * step[i] for i in range(n)]
            try:
                tv = f(*trial)
                ok = all(v > 0 for v in unpack(trial, d.alleles, hold_lambda, held)[1][0]) and tv >= value - mpf(10) ** -40
            except (ValueError, ZeroDivisionError):
                ok = False
            if ok or t < mpf(10) ** -10:
                break
            t /= 2
        moved = max(abs(trial[i] - x[i]) for i in range(n))
        x, value = trial, tv
        if moved < mpf(10) ** -22:  # the log-likelihood then sits within 10^-40 of its peak
            break
    return x, value


def fit(d, start, level=0.95):
    x, best = maximise(d, start)
    lam, p = unpack(x, d.alleles)
    two = cutoff(level, False)
    print('  Lambda', mp.nstr(lam, 25), ' loglik', mp.nstr(best, 25))
    for l, ps in enumerate(p):
        print('  p', l, [mp.nstr(v, 25) for v in ps])
    free = x[1:]

    def lambda_drop(L):
        y, v = maximise(d, free, hold_lambda=mpf(L))
        return best - v

    lo = solve(lambda L: lambda_drop(L) - two, lam / 4, lam, bits=100)
    hi = solve(lambda L: lambda_drop(L) - two, lam, lam * 3, bits=100)
    print('  Lambda ends', mp.nstr(lo, 25), mp.nstr(hi, 25))
    for l, ps in enumerate(p):
        if len(ps) < 2:
            continue
        for j, pj in enumerate(ps[:1]):  # the first allele's, to keep the run short
            def freq_drop(pi, l=l, j=j):
                others = [v for k, v in enumerate(ps) if k != j]
                s = sum(others)
                start_x = [lam]
                for l2, ps2 in enumerate(p):
                    if l2 == l:
                        start_x += [v / s for v in others[:-1]]
                    else:
                        start_x += ps2[:-1]
                y, v = maximise(d, start_x, held=(l, j, mpf(pi)))
                return best - v
            ends = []
            for bound in (0, 1):
                ends.append(end_towards(freq_drop, pj, bound, two, bits=100))
            print('  p', l, j, 'ends', mp.nstr(ends[0], 25), mp.nstr(ends[1], 25))


A = (0,)
B = (1,)
AB = (0, 1)
C = (2,)

# complete: two markers, uninfected hosts, a sample not typed at one marker
COMPLETE = Data('complete', [2, 3], [
    ((), ()), ((), ()), (A, A), (A, B), (AB, (0, 2)), (B, A), (A, None), (AB, (0, 1, 2)),
    (A, C), (None, B), (B, B), (A, A)])
# partial: three alleles at one marker, two at the other
PARTIAL = Data('partial', [3, 2], [
    (A, A), (A, B), ((0, 2), AB), (B, A), (C, None), ((0, 1, 2), AB), (A, A), (B, B),
    (AB, A), (A, B)])

if __name__ == '__main__':
    import sys
    which = sys.argv[1:] or ['complete', 'partial']
    if 'complete' in which:
        print('complete')
        fit(COMPLETE, [1, mpf('0.6'), mpf('0.5'), mpf('0.3')])
    if 'partial' in which:
        print('partial')
        fit(PARTIAL, [1, mpf('0.5'), mpf('0.3'), mpf('0.6')])
