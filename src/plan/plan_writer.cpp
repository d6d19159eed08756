/*
 * Builds the planner's results as one string. Column names are worked out from the format and the
 * width quantile, each size_summary is turned into one row whose cells are pushed in the same
 * order as the column list, and tabular::table_writer assembles the header and rows. For the
 * aligned table the model and simulations columns are dropped, and the row loop skips the same two
 * cells; both move to a title line written above the table.
 */
#include "plan_writer.h"

#include <cmath>
#include <utility>
#include <vector>

namespace allele_mle::plan {
namespace {

// The name of a quantile's column: p90 for 0.9.
std::string percentile_name(const double q)
{
    std::string name = "p";
    name += tabular::format_number(100.0 * q, 6);
    return name;
}

}  // namespace

std::string write_plan(const tabular::output_format format, const sample_model model,
                       std::span<const size_summary> sizes,
                       const std::optional<std::int64_t> chosen, const std::optional<int> digits,
                       const double width_quantile)
{
    // When no digit count is given, the format's own default is used, and every number cell, the
    // status shares included, is written with that one count.
    const int shown = digits.value_or(tabular::default_digits(format));
    const auto number = [&](const double value) { return tabular::format_number(value, shown); };
    // An optional figure is empty when a size had no ok data sets, and it is written as a blank
    // cell rather than as zero or NaN.
    const auto cell = [&](const std::optional<double>& value) {
        return value ? number(*value) : std::string();
    };
    // The upper quantile of the Lambda widths is the 90th percentile unless
    // the search holds another one (not the median) to the width, and the
    // frequency widths' column is at the search's quantile.
    const bool upper_searched = width_quantile != 0.5;
    const std::string upper = percentile_name(upper_searched ? width_quantile : 0.9);
    const std::string frequency =
        width_quantile == 0.5 ? "median" : percentile_name(width_quantile);
    // A table is read on a terminal, within 120 columns: shorter names
    // there, which the manual page spells out, and what is the same on every
    // row (the model, the simulations) on a line above it.
    const bool table = format == tabular::output_format::table;
    const std::string upper_width = upper + (table ? "_w" : "_width");
    const std::string frequency_width = table
                                            ? (width_quantile == 0.5 ? "freq_w" : upper + "_freq_w")
                                            : frequency + "_frequency_width";
    // This order must match the order in which the row loop pushes its cells. The four status
    // columns line up with the four entries of size.statuses, in fit_status order.
    std::vector<tabular::column> columns = {{"model"},
                                            {"n", true},
                                            {"simulations", true},
                                            {"ok", true},
                                            {table ? "zero" : "lambda_zero", true},
                                            {table ? "infinite" : "lambda_infinite", true},
                                            {table ? "unident" : "unidentifiable", true},
                                            {table ? "median_w" : "median_width", true},
                                            {upper_width, true},
                                            {table ? "fisher_w" : "fisher_width", true},
                                            {"coverage", true},
                                            {"bias", true},
                                            {table ? "corr_bias" : "corrected_bias", true},
                                            {frequency_width, true},
                                            {table ? "*" : "chosen", true}};
    // Index 2 is erased before index 0, because erasing model first would shift simulations down
    // to index 1.
    if (table) {
        columns.erase(columns.begin() + 2);
        columns.erase(columns.begin());
    }
    tabular::table_writer out(format, columns);
    for (const size_summary& size : sizes) {
        std::vector<std::string> cells;
        if (!table) {
            cells.emplace_back(name_of(model));
        }
        cells.push_back(std::to_string(size.n));
        if (!table) {
            cells.push_back(std::to_string(size.simulations));
        }
        // Each status is written as a share of the simulations rather than a count: 1980 ok data
        // sets out of 2000 are written as 0.99.
        for (const std::int64_t count : size.statuses) {
            cells.push_back(
                number(static_cast<double>(count) / static_cast<double>(size.simulations)));
        }
        cells.push_back(cell(size.median_width));
        cells.push_back(cell(upper_searched ? size.quantile_width : size.p90_width));
        cells.push_back(number(size.fisher_width));
        cells.push_back(cell(size.coverage));
        cells.push_back(cell(size.bias));
        cells.push_back(cell(size.corrected_bias));
        cells.push_back(cell(width_quantile == 0.5 ? size.median_frequency_width
                                                   : size.quantile_frequency_width));
        // Only the row whose n equals the chosen size is marked. A table marks it with *, while
        // csv and tsv write 1 there and leave the other rows blank.
        cells.emplace_back(chosen && *chosen == size.n ? (table ? "*" : "1") : "");
        out.add_row(std::move(cells));
    }
    // The simulation count is taken from the first row. Every summary of one study carries the
    // same planned.simulations.
    if (table) {
        std::string title = std::string(name_of(model)) + " samples of n " +
                            (model == sample_model::partial ? "infected hosts" : "hosts");
        if (!sizes.empty()) {
            title += ", " + std::to_string(sizes.front().simulations) + " simulations per size";
        }
        if (chosen) {
            title += "; * marks the size chosen";
        }
        return title + '\n' + out.finish();
    }
    return out.finish();
}

}  // namespace allele_mle::plan
