#include "fit.h"

#include <stdexcept>

namespace allele_mle {

fit_result fit(sample_model, std::int64_t, std::span<const std::int64_t>, double)
{
    throw std::logic_error("fit: not built yet");
}

}  // namespace allele_mle
