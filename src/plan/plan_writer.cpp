#include "plan_writer.h"

#include <utility>
#include <vector>

namespace allele_mle::plan {
namespace {

std::string cell(const std::optional<double>& value)
{
    return value ? tabular::format_number(*value) : std::string();
}

}  // namespace

std::string write_plan(const tabular::output_format format, const sample_model model,
                       std::span<const size_summary> sizes,
                       const std::optional<std::int64_t> chosen)
{
    tabular::table_writer out(format, {{"model"},
                                       {"n", true},
                                       {"simulations", true},
                                       {"ok", true},
                                       {"lambda_zero", true},
                                       {"lambda_infinite", true},
                                       {"unidentifiable", true},
                                       {"median_width", true},
                                       {"p90_width", true},
                                       {"fisher_width", true},
                                       {"coverage", true},
                                       {"bias", true},
                                       {"corrected_bias", true},
                                       {"median_frequency_width", true},
                                       {"chosen", true}});
    for (const size_summary& size : sizes) {
        std::vector<std::string> cells;
        cells.emplace_back(name_of(model));
        cells.push_back(std::to_string(size.n));
        cells.push_back(std::to_string(size.simulations));
        for (const std::int64_t count : size.statuses) {
            cells.push_back(tabular::format_number(static_cast<double>(count) /
                                                   static_cast<double>(size.simulations)));
        }
        cells.push_back(cell(size.median_width));
        cells.push_back(cell(size.p90_width));
        cells.push_back(tabular::format_number(size.fisher_width));
        cells.push_back(cell(size.coverage));
        cells.push_back(cell(size.bias));
        cells.push_back(cell(size.corrected_bias));
        cells.push_back(cell(size.median_frequency_width));
        cells.emplace_back(chosen && *chosen == size.n ? "1" : "");
        out.add_row(std::move(cells));
    }
    return out.finish();
}

}  // namespace allele_mle::plan
