#!/usr/bin/env python3
"""The common Lambda of several populations at 50 digits, from the model's
formulas alone, for the table of tests/common_lambda_test.cpp.

A population's log-likelihood, with theta_j = Lambda p_j:
  complete (n = M):  l = sum_j z_j ln(1 - exp(-theta_j)) - (M - z_j) theta_j
  partial (n = N):   the same with N, less N ln(1 - exp(-Lambda)).
Its profile at Lambda maximises l over the theta_j adding up to Lambda: at
the maximum every allele seen has the same derivative mu, which gives
theta_j = ln((n + mu) / (n + mu - z_j)), and mu is found so that they add up
to Lambda. The common Lambda maximises the sum of the profiles (its
derivative taken numerically); each population's supremum is its own
maximum, or the profile's limit at 0 or infinity. Run it with mpmath to
print the table's rows.
"""
import mpmath as mp

mp.mp.dps = 80


def solve(f, a, b):
    """The zero of f between a and b, where f changes sign: regula falsi,
    with every third step a bisection, until the bracket is within 1e-70."""
    fa, fb = f(a), f(b)
    for step in range(2000):
        c = b - fb * (b - a) / (fb - fa) if step % 3 < 2 else (a + b) / 2
        if not min(a, b) < c < max(a, b):
            c = (a + b) / 2
        fc = f(c)
        if fc == 0:
            return c
        if (fc > 0) == (fa > 0):
            a, fa = c, fc
        else:
            b, fb = c, fc
        if abs(b - a) <= mp.mpf(10) ** -70 * abs(c):
            return c
    raise ArithmeticError('no convergence')


def profile(model, n, counts, lam):
    """The profile log-likelihood of Lambda: at its maximum every allele seen
    has theta_j = -ln(1 - z_j w) for one w, 1 / (n + mu) with mu the shared
    derivative, found where the theta_j add up to Lambda."""
    n = mp.mpf(n)
    seen = [mp.mpf(z) for z in counts if z > 0]
    if not seen:
        return -n * lam  # nothing seen in a complete sample
    top, total = max(seen), sum(seen)
    excess = lambda w: sum(-mp.log(1 - z * w) for z in seen) - lam
    # w S <= sum of theta_j <= w S / (1 - top w) brackets the root
    hi = min(lam / total, (1 - mp.mpf(10) ** -75) / top)
    w = solve(excess, lam / (total + top * lam), hi)
    value = mp.mpf(0)
    for z in counts:
        theta = -mp.log(1 - z * w)
        value += (z * mp.log(-mp.expm1(-theta)) if z > 0 else 0) - (n - z) * theta
    if model == 'partial':
        value -= n * mp.log(-mp.expm1(-lam))
    return value


def status(model, n, counts):
    seen = sum(1 for z in counts if z > 0)
    everywhere = any(z == n for z in counts)
    if model == 'complete':
        return 'lambda_zero' if seen == 0 else 'lambda_infinite' if everywhere else 'ok'
    if seen == 1:
        return 'unidentifiable'
    if everywhere:
        return 'lambda_infinite'
    return 'lambda_zero' if sum(counts) == n else 'ok'


def stationary(f, guess, sign):
    """The zero of f' near guess, where f' changes sign from sign to -sign,
    by a bracket found outwards from it."""
    d = lambda x: sign * mp.diff(f, x, h=mp.mpf(10) ** -20)  # error about 1e-40
    a, b = guess / 2, guess * 2
    while d(a) < 0:
        a /= 2
    while d(b) > 0:
        b *= 2
    return solve(d, a, b)


def supremum(model, n, counts):
    s = status(model, n, counts)
    f = lambda x: profile(model, n, counts, x)
    if s == 'lambda_zero':
        return f(mp.mpf(10) ** -40)
    if s == 'lambda_infinite':
        return f(mp.mpf(120))  # within 1e-40 of the limit
    return f(stationary(f, mp.mpf(1), 1))


def common(populations, level):
    informative = [p for p in populations if status(*p) != 'unidentifiable']
    tops = [supremum(*p) for p in informative]
    drops = lambda x: sum(t - profile(*p, x) for p, t in zip(informative, tops))
    statuses = {status(*p) for p in informative}
    two = mp.erfinv(level) ** 2
    one = mp.erfinv(2 * level - 1) ** 2
    if statuses == {'lambda_zero'}:
        f = lambda x: drops(x) - one
        a, b = mp.mpf(1), mp.mpf(1)
        while f(b) < 0:
            b *= 2
        while f(a) >= 0:
            a /= 2
        return 'lambda_zero', 0, 0, solve(f, a, b), 0, 1
    if statuses == {'lambda_infinite'}:
        f = lambda x: drops(x) - one
        a, b = mp.mpf(1), mp.mpf(1)
        while f(a) < 0:
            a /= 2
        while f(b) >= 0:
            b *= 2
        return 'lambda_infinite', mp.inf, solve(f, a, b), mp.inf, 0, 1
    lam = stationary(drops, mp.mpf(1), -1)
    least = drops(lam)
    f = lambda x: drops(x) - least - two
    a, b = lam / 2, lam * 2
    while f(a) < 0:
        a /= 2
    while f(b) < 0:
        b *= 2
    df = len(populations) - 1  # every population, informative or not
    p = mp.gammainc(mp.mpf(df) / 2, least, mp.inf, regularized=True)
    return 'ok', lam, solve(f, lam, a), solve(f, lam, b), 2 * least, p


CASES = [
    # every population interior, complete and partial mixed
    ([('complete', 100, [40, 30]), ('partial', 58, [40, 30]), ('complete', 80, [20, 15, 9])], 0.95),
    # one population's Lambda infinite, one interior
    ([('complete', 100, [40, 30]), ('complete', 40, [40, 12])], 0.95),
    # every Lambda infinite
    ([('complete', 40, [40, 12]), ('partial', 30, [30, 5, 2])], 0.95),
    # every Lambda zero, complete and partial
    ([('complete', 100, [0, 0]), ('partial', 10, [6, 4])], 0.95),
    # zero and infinite: an interior common optimum
    ([('complete', 100, [0, 0]), ('complete', 40, [40, 12])], 0.9),
    # a barely identified partial Lambda beside others, an unidentifiable one left out
    ([('partial', 20, [9, 7, 5, 2]), ('partial', 1000, [400, 300, 200, 100, 1]),
      ('complete', 500, [3, 1]), ('partial', 7, [7])], 0.95),
    # large samples
    ([('complete', 10**7, [5 * 10**6, 2 * 10**6]), ('partial', 10**6, [999999, 2])], 0.99),
    # Lambda infinite beside a Lambda of 41 at 10^9 hosts: a statistic of 4e-12
    ([('complete', 1000, [1000, 999]), ('complete', 10**9, [10**9 - 1, 10**9 - 2])], 0.95),
    # Lambda infinite at 2^33 hosts beside zero
    ([('complete', 2**33, [2**33, 1220139323, 2**33, 8053504, 7809998277]),
      ('partial', 2, [0, 1, 0, 0, 1])], 0.95),
]

if __name__ == '__main__':
    for populations, level in CASES:
        s, lam, lower, upper, stat, p = common(populations, level)
        fmt = lambda x: 'infinity' if x == mp.inf else mp.nstr(mp.mpf(x), 25, min_fixed=-5, max_fixed=5)
        print(populations, level)
        print(f'    {s} {fmt(lam)} {fmt(lower)} {fmt(upper)} {fmt(stat)} {fmt(p)}')
