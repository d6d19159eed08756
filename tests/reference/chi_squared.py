#!/usr/bin/env python3
"""The upper tail of chi-squared at 50 digits, for the table of
tests/common_lambda_test.cpp: Q(df / 2, statistic / 2), the regularised upper
incomplete gamma function, at degrees of freedom up to 10^5 and statistics
from near 0 (where it is 1 less a vanishing amount) to far into the upper tail
(down to the least doubles). Run it with mpmath to print the table's rows.
"""
import mpmath as mp

mp.mp.dps = 50

DF = [1, 2, 3, 7, 30, 100, 999, 3999, 10000, 100000]


def statistics(df):
    root = mp.sqrt(2 * df)
    return [mp.mpf('1e-300'), mp.mpf('1e-8') * df, mp.mpf(df) / 2, df - 3 * root, mp.mpf(df),
            df + 3 * root, df + 20 * root, df + 35 * root, 4 * df + 100, 10 * df + 1400]


def upper_tail(df, statistic):
    return mp.gammainc(mp.mpf(df) / 2, mp.mpf(statistic) / 2, mp.inf, regularized=True)


if __name__ == '__main__':
    for df in DF:
        for x in statistics(df):
            if x <= 0:
                continue
            x = mp.mpf(float(x))  # the double the test passes
            q = upper_tail(df, x)
            if q < mp.mpf('2.2250738585072014e-308'):
                continue  # below the normal doubles
            print(f'    {{{df}, {float(x)!r}, {mp.nstr(q, 20)}}},')
