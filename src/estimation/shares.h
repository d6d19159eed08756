// Inside the estimation library: turning terms into their shares of a sum.
#pragma once

#include <span>

namespace allele_mle {

// Divides every entry of p by divisor, in place.
inline void divide_all(std::span<double> p, double divisor)
{
    for (double& term : p) {
        term /= divisor;
    }
}

}  // namespace allele_mle
