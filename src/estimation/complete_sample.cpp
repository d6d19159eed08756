#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "estimation.h"
#include "shares.h"

namespace allele_mle {

void complete_sample_mles(std::span<double> p, double& Lambda, const std::int32_t M,
                          std::span<const std::int32_t> z)
{
    // ln of the fraction of sampled hosts that lack each allele; the
    // difference is taken in 64 bits so that no count can overflow it.
    double S = 0.0;
    for (std::size_t j = 0; j < z.size(); ++j) {
        const std::int64_t lacking = std::int64_t{M} - z[j];
        p[j] = std::log(static_cast<double>(lacking) / static_cast<double>(M));
        S += p[j];
    }
    divide_all(p, S);
    Lambda = -S;
}

}  // namespace allele_mle
