// A population's samples put in an order of their own before they are
// fitted: markers by name, and each marker's alleles by name. The fit's sums
// then do not depend on the order of the rows they were read from, and every
// front end that fits the same samples gets the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "joint_data.h"

namespace allele_mle::joint {

// Per sample and marker: no set where the sample was not typed there, else
// the indices of the alleles found.
using sets_by_sample = std::vector<std::vector<std::optional<std::vector<std::uint32_t>>>>;

struct named_data {
    joint_data data;                                    // markers and alleles by name
    std::vector<std::size_t> marker_at;                 // a marker as given -> as fitted
    std::vector<std::vector<std::uint32_t>> allele_at;  // per marker as given: allele -> as fitted
};

// The samples' `sets`, whose markers and allele indices are those of
// `markers` and `alleles` (any order, as first met, say), in name order.
named_data in_name_order(sample_model model, const std::vector<std::string>& markers,
                         const std::vector<std::vector<std::string>>& alleles,
                         const sets_by_sample& sets);

}  // namespace allele_mle::joint
