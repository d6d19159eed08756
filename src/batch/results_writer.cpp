/*
 * Turns each fitted data set into result rows and collects them into one table. rows() formats a
 * data set's rows into its own string without touching the table, add_rows() appends such text to
 * table_, and add() does both in one call. finish() then hands over the whole table, header first,
 * as a string or by writing it to a file. The header comes from columns(), so the cells rows()
 * writes must follow the same order and count.
 */
#include "results_writer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace allele_mle::batch {
namespace {

std::vector<tabular::column> columns(const bool with_corrected)
{
    std::vector<tabular::column> all = {{"population"},  {"marker"},         {"model"},
                                        {"n", true},     {"alleles", true},  {"parameter"},
                                        {"allele"},      {"estimate", true}, {"lower", true},
                                        {"upper", true}, {"status"}};
    if (with_corrected) {
        // Positions 0 to 7 run from population to estimate, so corrected becomes column 8, and
        // lower, upper and status shift to 9, 10 and 11.
        all.insert(all.begin() + 8, {"corrected", true});
    }
    return all;
}

}  // namespace

// With no digits given, the format's own default from tabular::default_digits is used.
results_writer::results_writer(output_format format, const sheets::name_pool& names,
                               const bool with_corrected, const std::optional<int> digits)
    : format_(format),
      names_(names),
      with_corrected_(with_corrected),
      digits_(digits.value_or(tabular::default_digits(format))),
      table_(format, columns(with_corrected))
{
}

void results_writer::add(const sheets::data_set& set, const fit_result& result,
                         const corrected_estimates& corrected)
{
    add_rows(rows(set, result, corrected));
}

void results_writer::add_rows(std::string_view rows)
{
    table_.add_rows(rows);
}

std::string results_writer::rows(const sheets::data_set& set, const fit_result& result,
                                 const corrected_estimates& corrected) const
{
    std::string text;
    const std::string_view model = name_of(set.model);
    const std::string n = std::to_string(set.n);
    const std::string alleles = std::to_string(set.alleles.size());
    const std::string_view status = name_of(result.status);
    const auto row = [&](std::string_view parameter, std::string_view allele, const estimate& e,
                         const std::optional<double>& corrected_value) {
        const tabular::number_text value(e.value, digits_);
        const tabular::number_text lower(e.lower, digits_);
        const tabular::number_text upper(e.upper, digits_);
        const tabular::number_text corrected_text(corrected_value, digits_);
        // Only 11 cells are filled; the twelfth stays empty until the corrected column makes room
        // for it.
        std::array<std::string_view, 12> cells = {names_[set.population],
                                                  names_[set.marker],
                                                  model,
                                                  n,
                                                  alleles,
                                                  parameter,
                                                  allele,
                                                  value.view(),
                                                  lower.view(),
                                                  upper.view(),
                                                  status};
        std::size_t size = 11;
        if (with_corrected_) {
            // After the estimate.
            std::move_backward(cells.begin() + 8, cells.begin() + 11, cells.begin() + 12);
            cells[8] = corrected_text.view();
            size = 12;
        }
        tabular::append_row(format_, std::span<const std::string_view>(cells.data(), size), text);
    };
    // The lambda and psi rows leave the allele cell empty.
    row("lambda", "", result.lambda, corrected.lambda);
    row("psi", "", result.psi, corrected.psi);
    // Stops at the shorter of the allele names and the fitted frequencies, so a mismatch between
    // them never reads past either one.
    for (std::size_t j = 0; j < set.alleles.size() && j < result.frequencies.size(); ++j) {
        // A corrected list that is shorter or empty, as the default argument is, gives these rows
        // no corrected value.
        const std::optional<double> corrected_p =
            j < corrected.frequencies.size() ? corrected.frequencies[j] : std::nullopt;
        row("frequency", names_[set.alleles[j]], result.frequencies[j], corrected_p);
    }
    return text;
}

std::string results_writer::finish()
{
    return table_.finish();
}

bool results_writer::finish(std::FILE* out)
{
    return table_.finish(out);
}

}  // namespace allele_mle::batch
