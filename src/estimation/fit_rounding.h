// How the fit settles the last bit of a result: values worked out in more
// precision than double together with a bound on their error, so that the
// double nearest the exact value is known for sure, or known to be unsure.
// Internal to the fit; the public header is fit.h.
#pragma once

#include <cmath>
#include <limits>
#include <optional>

#include "fit_numerics.h"

namespace allele_mle::fit_detail {

// The working precisions of the last bit: extended precision first, and
// forty digits where extended precision leaves the sign of a test unsure.
template <class Real>
Real epsilon_of()
{
    return std::numeric_limits<Real>::epsilon();
}

// How many units of its precision's last place the fit allows each term of
// a sum for the rounding of the arithmetic and the library functions that
// make it: a generous bound (the functions are good to one or two).
constexpr double term_units = 16.0;
// The same for each part of a sum taken without loss (by exact_sum), whose
// own rounding then adds nothing that shows.
constexpr double sum_units = 8.0;

// ln(1 - exp(-theta)) to the last bits of Real, theta > 0 (0 at infinity).
template <class Real>
Real ln_carried(const Real& theta)
{
    using std::exp;
    using std::expm1;
    using std::log;
    using std::log1p;
    if (theta > Real{0.6931471805599453}) {
        return log1p(-exp(-theta));
    }
    return log(-expm1(-theta));
}

// A value and a bound on how far the exact value lies from it.
template <class Real>
struct bounded {
    Real value;
    Real error;
};

// The double nearest the exact value, if the bound leaves no doubt.
template <class Real>
std::optional<double> nearest_double_of(const bounded<Real>& x)
{
    const auto low = static_cast<double>(x.value - x.error);
    const auto high = static_cast<double>(x.value + x.error);
    if (low == high) {
        return low;
    }
    return std::nullopt;
}

// The point halfway between a double and its neighbour towards direction,
// exactly (both precisions hold the 54 bits it needs).
template <class Real>
Real midpoint_toward(const double x, const double direction)
{
    return (Real{x} + Real{std::nextafter(x, direction * infinity)}) / 2;
}

// likelihood_cutoff in the precision Real, to its last bits.
template <class Real>
Real exact_cutoff(double level, bool one_sided);
template <>
precise exact_cutoff<precise>(double level, bool one_sided);
template <>
wide exact_cutoff<wide>(double level, bool one_sided);

}  // namespace allele_mle::fit_detail
