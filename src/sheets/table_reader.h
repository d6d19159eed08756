// One CSV input of either form (see table_rows.h), read record by record
// with libcsv into the data sets.
#pragma once

#include <cstdint>
#include <cstdio>

#include "data_sets.h"
#include "diagnostics.h"
#include "table_rows.h"

namespace allele_mle::sheets {

// The delimiter for a header line when none is given: the first of comma,
// semicolon and tab whose columns make a valid header of either form
// (is_valid_header); when none does, the first that stands in the line
// outside quotes (choose_delimiter), and `note` says what each gave, where
// more than one of them stands in the line.
char delimiter_for_header(std::string_view header, const reading_rules& rules, std::string& note);

// Reads every row of `in`, the input registered as `file` in `sets`, whose
// fields are separated by rules.delimiter (',', ';', '\t', or
// CHOOSE_DELIMITER to choose it from the header), and reports each problem
// with its line. A problem with the header, a CSV syntax error or a read
// error ends the reading of this input. An input with a header but no row
// of data gets a warning.
void read_table(std::FILE* in, std::uint32_t file, data_set_builder& sets, diagnostics& errors,
                const reading_rules& rules);

}  // namespace allele_mle::sheets
