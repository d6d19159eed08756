// The fit's series: the partial-sample Lambda where it is small, whose
// equation loses its digits to cancellation unless taken in powers of
// 1 - exp(-Lambda).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include <boost/math/tools/roots.hpp>

#include "fit_numerics.h"

namespace allele_mle::fit_detail {

// The root of g again, for a small Lambda, where g loses its digits: Lambda
// and every count's term are all near x = 1 - exp(-Lambda), while g is of
// the order of x (1 - S / N). In powers of x, with r_j = z_j / N,
//   g / x = sum over k >= 1 of x^(k-1) c_k / k,   c_k = 1 - sum_j r_j^k,
// where c_1 = (N - S) / N is exact and c_k = c_1 + sum_j r_j (1 - r_j^(k-1))
// adds terms of one sign, so the series keeps every digit. Newton's method
// on it, from the first estimate.
double small_lambda_root(const std::int64_t N, std::span<const std::int64_t> counts,
                         const double lambda)
{
    constexpr std::size_t terms = 24;  // for x <= 0.1, x^24 is far below the last place
    const double n = static_cast<double>(N);
    std::int64_t excess = -N;  // S - N, stopped once far too large to matter
    for (const std::int64_t z : counts) {
        excess += z;
        if (excess > N) {
            return lambda;
        }
    }
    std::array<double, terms> c{};
    c[0] = -static_cast<double>(excess) / n;
    for (const std::int64_t count : counts) {
        const double z = static_cast<double>(count);
        if (count == 0) {
            continue;
        }
        const double log_r = std::log1p(-(n - z) / n);
        for (std::size_t k = 1; k < terms; ++k) {
            c[k] -= (z / n) * std::expm1(static_cast<double>(k) * log_r);  // r (1 - r^k)
        }
    }
    for (std::size_t k = 1; k < terms; ++k) {
        c[k] += c[0];
    }
    auto h = [&](const double x) {
        double value = 0.0;
        double slope = 0.0;
        for (std::size_t k = terms; k-- > 0;) {  // Horner's scheme
            const double kk = static_cast<double>(k);
            value = value * x + c[k] / (kk + 1.0);
            if (k > 0) {
                slope = slope * x + kk * c[k] / (kk + 1.0);
            }
        }
        return std::pair{value, slope};
    };
    std::uintmax_t iterations = max_iterations;
    const double x = boost::math::tools::newton_raphson_iterate(h, -std::expm1(-lambda), 0.0, 0.2,
                                                                newton_digits, iterations);
    return -std::log1p(-x);
}

}  // namespace allele_mle::fit_detail
