// One CSV input of either form, read row by row into the data sets.
//
// The header row names the form:
// - counts form: marker, allele, count, and exactly one of hosts (a complete
//   sample) or infected (only infected hosts); optionally population;
// - samples form: sample, marker, allele; optionally population.
// Columns stand in any order, their names are matched exactly, and other
// columns are ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "data_sets.h"
#include "diagnostics.h"

namespace allele_mle::batch {

// How a whole number of the input reads: digits only, no sign, no spaces, no
// decimal point; leading zeros are allowed.
struct whole_number {
    enum class status { ok, empty, not_whole, too_large };
    status state = status::ok;
    std::int64_t value = 0;  // when ok: 0 to MAX_HOSTS
};
whole_number parse_whole(std::string_view text);

// Reads every row of `in`, the input registered as `file` in `sets`, and
// reports each problem with its line. A problem with the header, a CSV syntax
// error or a read error ends the reading of this input.
void read_table(std::FILE* in, std::uint32_t file, data_set_builder& sets, diagnostics& errors);

}  // namespace allele_mle::batch
