// One CSV input of either form, read row by row into the data sets.
//
// The header row names the form:
// - counts form: marker, allele, count, and exactly one of hosts (a complete
//   sample) or infected (only infected hosts); optionally population;
// - samples form: sample, marker, allele; optionally population. An allele
//   that is blank or NA is missing (the sample was not typed there) and the
//   row counts nowhere.
// Columns stand in any order, their names are matched exactly, and other
// columns are ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "data_sets.h"
#include "diagnostics.h"

namespace allele_mle::sheets {

// How a whole number of the input reads: digits only, no sign, no spaces, no
// decimal point; leading zeros are allowed.
struct whole_number {
    enum class status { ok, empty, not_whole, too_large };
    status state = status::ok;
    std::int64_t value = 0;  // when ok: 0 to MAX_HOSTS
};
whole_number parse_whole(std::string_view text);

// Whether a field of the input stands for no value: blank (empty or white
// space only) or NA, as R writes a missing value.
bool is_missing(std::string_view text);

// Reads every row of `in`, the input registered as `file` in `sets`, whose
// fields are separated by `delimiter` (',', ';', '\t' or CHOOSE_DELIMITER),
// and reports each problem with its line. A problem with the header, a CSV
// syntax error or a read error ends the reading of this input. An input with
// a header but no row of data gets a warning.
void read_table(std::FILE* in, char delimiter, std::uint32_t file, data_set_builder& sets,
                diagnostics& errors);

}  // namespace allele_mle::sheets
