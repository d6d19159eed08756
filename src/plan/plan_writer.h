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

// The whole table, header first. `chosen` marks the size a search found.
std::string write_plan(tabular::output_format format, sample_model model,
                       std::span<const size_summary> sizes,
                       std::optional<std::int64_t> chosen = std::nullopt);

}  // namespace allele_mle::plan
