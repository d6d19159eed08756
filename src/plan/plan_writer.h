// The planner's table: one row per size, ascending, in csv, tsv or aligned
// columns, with the numbers written as the batch program writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fit.h"
#include "size_study.h"
#include "tabular.h"

namespace allele_mle::plan {

// The whole table, header first. `chosen` marks the size a search found;
// numbers have `digits` significant digits, by default as the format writes
// them. The widths at the study's width quantile, where it is not the
// median, stand in the columns named after it (p75_width, say). A table, for
// a terminal, names the model on a line above it instead of on every row,
// and shortens the longer column names.
std::string write_plan(tabular::output_format format, sample_model model,
                       std::span<const size_summary> sizes,
                       std::optional<std::int64_t> chosen = std::nullopt,
                       std::optional<int> digits = std::nullopt, double width_quantile = 0.5);

}  // namespace allele_mle::plan
