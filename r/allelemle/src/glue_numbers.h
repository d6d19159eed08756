// Numbers handed over from R to the library and back: R's doubles as whole
// numbers within 64 bits, and the library's missing values as R's NA.
#pragma once

#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace allele_mle_glue {

// A count or n as a whole number; anything else is refused by name.
inline std::int64_t whole(double value, const char* what)
{
    // 2^53: every whole number up to it is exact, and its conversion defined.
    constexpr double largest = 9007199254740992.0;
    if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > largest) {
        Rcpp::stop(std::string(what) + " must be a whole number of at most 2^53");
    }
    return static_cast<std::int64_t>(value);
}

inline double or_na(const std::optional<double>& value)
{
    return value ? *value : NA_REAL;
}

}  // namespace allele_mle_glue
