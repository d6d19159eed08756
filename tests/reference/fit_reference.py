#!/usr/bin/python3
"""Exact estimates and profile-likelihood interval ends of the fit, at 50
digits, worked out from the model's formulas alone (not from the fit's code),
for the data sets whose values tests/fit_test.cpp stores.

The model: theta_j = Lambda p_j; a host carries allele j with probability
1 - exp(-theta_j).
  complete sample (n = M):  l = sum_j z_j ln(1 - e^-theta_j) - (M - z_j) theta_j
  partial sample (n = N):   the same, minus N ln(1 - e^-Lambda)
For a fixed sum of the theta the best are theta_j = -ln(1 - c z_j); a
frequency p_j = pi is profiled over Lambda with theta_j = pi Lambda and the
others on that path. An interval end is where the profile has dropped below
its maximum (its supremum at Lambda = 0 or infinity) by half the chi-squared
quantile (one-sided, 2 level - 1, for Lambda's ends when the estimate is on a
boundary).

Run by hand: tests/reference/fit_reference.py  (needs python3-mpmath; takes
a few minutes). Not run by CI. One data set: fit_reference.py [--digits D]
MODEL N Z1 Z2 ... [LEVEL], in D digits where 50 do not serve (a Lambda end
near 1e-34 needs some 60).
"""
from collections import Counter

from mpmath import mp, mpf, log, log1p, expm1, inf, sqrt, erfinv

mp.dps = 50


def cutoff(level, one_sided):
    # half the chi-squared(1) quantile at probability q: (Phi^-1((1 + q) / 2))^2 / 2
    q = 2 * mpf(level) - 1 if one_sided else mpf(level)
    return erfinv(q) ** 2  # z^2 / 2 with z = sqrt(2) erfinv(q)


class Data:
    def __init__(self, model, n, counts):
        self.partial = model == 'partial'
        self.n = mpf(n)
        self.counts = [int(z) for z in counts]
        self.groups = sorted(Counter(self.counts).items())  # (z, how many)

    def term(self, z, theta):
        z = mpf(z)
        if theta == 0:
            return mpf(0) if z == 0 else -inf
        if theta == inf:
            return mpf(0) if z == self.n else -inf
        return z * log(-expm1(-theta)) - (self.n - z) * theta

    def host_term(self, lam):
        return -self.n * log(-expm1(-lam)) if self.partial else mpf(0)

    def path(self, t, groups):
        """theta per count on the path whose largest count has theta t."""
        zmax = max(z for z, m in groups)
        x = -expm1(-t)
        return {z: (t if z == zmax else -log1p(-mpf(z) / zmax * x)) for z, m in groups}

    def lambda_profile(self, lam):
        groups = [(z, m) for z, m in self.groups if z > 0]
        zmax = groups[-1][0]
        def excess(t):
            th = self.path(t, groups)
            return sum(m * th[z] for z, m in groups) - lam
        seen = sum(m for z, m in groups)
        # One count among the seen alleles: each takes an equal share. Else
        # the path's t lies above that share, below lam.
        t = lam / seen if len(groups) == 1 else solve(excess, lam / seen, lam)
        th = self.path(t, groups)
        total = sum(m * self.term(z, th[z]) for z, m in groups)
        zeros = sum(m for z, m in self.groups if z == 0)
        return total + self.host_term(lam) + (0 if zeros == 0 else 0)

    def optimum(self):
        n = self.n
        if not self.partial:
            lam = sum(-m * log1p(-mpf(z) / n) for z, m in self.groups)
        else:
            def g(L):
                x = -expm1(-L)
                return L + sum(m * log1p(-mpf(z) / n * x) for z, m in self.groups)
            upper = sum(-m * log1p(-mpf(z) / n) for z, m in self.groups)
            lam = solve(lambda L: g(L) / L, upper * mpf('1e-30'), upper)
        x = -expm1(-lam) if self.partial else mpf(1)
        theta = {z: -log1p(-mpf(z) / n * x) for z, m in self.groups}
        best = sum(m * self.term(z, theta[z]) for z, m in self.groups) + self.host_term(lam)
        return lam, {z: theta[z] / lam for z, m in self.groups}, best

    def limit_at_zero(self):
        s = sum(m * z for z, m in self.groups)
        return sum(m * z * log(mpf(z) / s) for z, m in self.groups if z > 0)

    def frequency_profile(self, z_j, pi, touches_zero):
        """max over Lambda of l with theta_j = pi Lambda, for an allele of count z_j."""
        others = Counter(self.counts)
        others[z_j] -= 1
        groups = sorted((z, m) for z, m in others.items() if m > 0 and z > 0)
        zeros = sum(m for z, m in others.items() if z == 0 and m > 0)
        pi = mpf(pi)
        n = self.n
        if not groups:  # only alleles without a count beside it: a complete sample
            def h(L):
                return pi * z_j / -expm1(-pi * L) - n if z_j else -n
            L = solve(h, mpf('1e-40'), mpf(1e6))
            return self.term(z_j, pi * L) - n * (1 - pi) * L
        zmax = groups[-1][0]
        def lam_of(t):
            th = self.path(t, groups)
            return sum(m * th[z] for z, m in groups) / (1 - pi), th
        def h(t):
            L, th = lam_of(t)
            c = -expm1(-t) / zmax
            mu = z_j / -expm1(-pi * L) if z_j else 0
            beta = n / -expm1(-L) if self.partial else n
            return pi * mu + (1 - pi) / c - beta
        lo, hi = mpf('1e-60'), mpf(1)
        while h(hi) > 0:
            hi *= 2
        if touches_zero and h(lo) <= 0:
            # the best Lambda is 0: the multinomial limit
            s_others = sum(m * z for z, m in groups)
            value = (z_j * log(pi) if z_j else 0) + sum(
                m * z * log((1 - pi) * z / s_others) for z, m in groups)
            return value
        t = solve(h, lo, hi)
        L, th = lam_of(t)
        value = sum(m * self.term(z, th[z]) for z, m in groups) - n * zeros * 0
        value += self.term(z_j, pi * L) + self.host_term(L)
        return value


def solve(f, a, b, bits=150):
    """The root of f between a and b to `bits` bits: the Illinois method, with
    a bisection step (geometric while the bracket spans orders of magnitude)
    whenever it fails to halve the bracket. The other references import it."""
    a, b = mpf(a), mpf(b)
    fa, fb = f(a), f(b)
    if fa == 0:
        return a
    if fb == 0:
        return b
    assert (fa > 0) != (fb > 0), 'no sign change'
    side = 0
    for _ in range(2000):
        width = abs(b - a)
        m = (a * fb - b * fa) / (fb - fa)
        if not (min(a, b) < m < max(a, b)):
            m = sqrt(a * b) if a > 0 and b / a > 4 else (a + b) / 2
        fm = f(m)
        if fm == 0 or abs(b - a) <= abs(m) * mpf(2) ** -bits:
            return m
        if (fm > 0) == (fa > 0):
            a, fa = m, fm
            if side == -1:
                fb /= 2
            side = -1
        else:
            b, fb = m, fm
            if side == 1:
                fa /= 2
            side = 1
        if abs(b - a) > width / 2:  # slow progress: bisect
            m = sqrt(a * b) if a > 0 and b / a > 4 else (a + b) / 2
            fm = f(m)
            if fm == 0:
                return m
            if (fm > 0) == (fa > 0):
                a, fa = m, fm
            else:
                b, fb = m, fm
            side = 0
    raise ValueError('no convergence')


def end_towards(drop, estimate, bound, cutoff, bits=150):
    """Where drop, 0 at the estimate, reaches the cut-off between the estimate
    and bound (a frequency's 0 or 1): the distance to the bound halved until
    the drop passes the cut-off, then the root between the last two points.
    The other references import it."""
    k = 1
    inner = estimate
    while True:
        outer = bound - (bound - estimate) / mpf(2) ** k
        if drop(outer) >= cutoff:
            break
        inner = outer
        k += 1
    return solve(lambda x: drop(x) - cutoff, min(inner, outer), max(inner, outer), bits)


def fit(model, n, counts, level=0.95):
    d = Data(model, n, counts)
    n_ = mpf(n)
    s = sum(d.counts)
    seen = sum(1 for z in d.counts if z > 0)
    everywhere = any(z == n for z in d.counts)
    zero = d.partial and s == n
    out = {}
    two = cutoff(level, False)
    if everywhere:
        # lambda_infinite: the supremum as Lambda -> infinity, the alleles
        # seen in every host at theta = infinity and the others at c = 1/n;
        # only Lambda's lower end, one-sided, and no frequencies.
        best = sum(m * d.term(z, -log1p(-mpf(z) / n_)) for z, m in d.groups if z < n)
        one = cutoff(level, True)
        if one == 0:  # level 1/2: only the supremum itself reaches a cut-off of 0
            out['lambda'] = (inf, inf, inf)
            return out
        drop = lambda L: best - d.lambda_profile(L)
        hi = mpf(1)
        while drop(hi) > one:
            hi *= 2
        lo = hi
        while drop(lo) < one:
            lo /= 2
        out['lambda'] = (inf, solve(lambda L: drop(L) - one, lo, hi) if lo < hi else lo, inf)
        return out
    if zero:
        best = d.limit_at_zero()
        lam_hat = mpf(0)
        p_hat = {z: mpf(z) / s for z, m in d.groups}
        one = cutoff(level, True)
        drop = lambda L: best - d.lambda_profile(L)
        hi = mpf('1e-40')
        while drop(hi) < one:
            hi *= 2
        out['lambda'] = (mpf(0), mpf(0), solve(lambda L: drop(L) - one, hi / 2, hi))
    else:
        lam_hat, p_hat, best = d.optimum()
        drop = lambda L: best - d.lambda_profile(L)
        lo = lam_hat
        while drop(lo) < two:
            lo /= 2
        hi = lam_hat
        while drop(hi) < two:
            hi *= 2
        out['lambda'] = (lam_hat, solve(lambda L: drop(L) - two, lo, lam_hat),
                         solve(lambda L: drop(L) - two, lam_hat, hi))
    for z, m in d.groups:
        p = p_hat[z]
        fdrop = lambda pi: best - d.frequency_profile(z, pi, zero)
        ends = []
        for bound in (0, 1):
            if len(d.counts) == 1:  # a lone allele's frequency is 1: no other takes a share
                ends.append(mpf(1))
                continue
            if (bound == 0 and z == 0) or (bound == 1 and p == 1):
                ends.append(mpf(bound))
                continue
            ends.append(end_towards(fdrop, p, bound, two))
        out[z] = (p, ends[0], ends[1])
    return out


def nearest_double(x):
    """The double nearest x, and how far x lies from the midpoint between
    that double and its neighbour on x's side, in units in its last place
    (near 0: a tie that only many more digits would settle)."""
    import math
    if x == 0 or x == inf:
        return float(x), 0.5
    d = float(mp.nstr(x, 40))  # Python rounds a decimal string to the nearest double
    unit = math.nextafter(d, math.inf) - d if x >= d else d - math.nextafter(d, -math.inf)
    return d, float(mpf(unit) / 2 - abs(x - mpf(d))) / unit


def psi(lam):
    return mpf(1) if lam == 0 else (inf if lam == inf else lam / -expm1(-lam))


def show(model, n, counts, level=0.95):
    print(f'{model} n={n} counts={counts if len(counts) < 8 else str(len(counts)) + " counts"} level={level}')
    r = fit(model, n, counts, level)
    for key, (v, lo, hi) in r.items():
        name = 'Lambda' if key == 'lambda' else f'p(z={key})'
        print(f'  {name}: {mp.nstr(v, 20)} [{mp.nstr(lo, 20)}, {mp.nstr(hi, 20)}]')
        rows = [(name, (v, lo, hi))]
        if key == 'lambda':
            rows.append(('psi', tuple(psi(x) for x in (v, lo, hi))))
        for label, values in rows:
            doubles = [nearest_double(x) for x in values]
            print(f'    nearest doubles of {label}: ' + ', '.join(repr(d) for d, _ in doubles) +
                  '  (margins ' + ', '.join(f'{m:.3f}' for _, m in doubles) + ' ulp)')


if __name__ == '__main__':
    import sys
    if len(sys.argv) > 1:  # [--digits D] model n z1 z2 ... [level]
        args = sys.argv[1:]
        if args[0] == '--digits':  # more than 50 where a test needs them
            mp.dps = int(args[1])
            args = args[2:]
        level = float(args.pop()) if '.' in args[-1] else 0.95
        show(args[0], int(args[1]), [int(a) for a in args[2:]], level)
        sys.exit()
    N53 = 2 ** 53
    show('complete', 441, [23, 138, 36])
    show('complete', 10 ** 9, [10 ** 9 - 1, 1])
    show('complete', N53, [N53 - 1, 1])
    show('partial', N53, [N53 - 1, 1, 1])
    show('complete', 10 ** 10, [5 * 10 ** 9])
    show('complete', N53, [1, 2])
    show('partial', 10 ** 12, [51 * 10 ** 10, 51 * 10 ** 10])
    show('partial', 10 ** 9, [966989253, 33010746, 1], 0.8)
    show('partial', 1000, [999] * 120)
    show('complete', 100, [99, 1])
    show('partial', 10, [9, 1])
    show('complete', 100, [40, 30, 3], 0.99999999999)
