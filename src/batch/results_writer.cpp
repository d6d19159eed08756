#include "results_writer.h"

#include <optional>
#include <string_view>
#include <vector>

namespace allele_mle::batch {
namespace {

std::vector<tabular::column> columns()
{
    return {{"population"},    {"marker"},      {"model"},  {"n", true},
            {"alleles", true}, {"parameter"},   {"allele"}, {"estimate", true},
            {"lower", true},   {"upper", true}, {"status"}};
}

std::string optional_number(const std::optional<double>& value)
{
    return value ? format_number(*value) : std::string();
}

}  // namespace

results_writer::results_writer(output_format format) : table_(format, columns())
{
}

void results_writer::add(const data_set& set, const fit_result& result)
{
    const std::string model(name_of(set.model));
    const std::string n = std::to_string(set.n);
    const std::string alleles = std::to_string(set.alleles.size());
    const std::string status(name_of(result.status));
    const auto row = [&](std::string_view parameter, std::string_view allele, const estimate& e) {
        table_.add_row({set.population, set.marker, model, n, alleles, std::string(parameter),
                        std::string(allele), optional_number(e.value), optional_number(e.lower),
                        optional_number(e.upper), status});
    };
    row("lambda", "", result.lambda);
    row("psi", "", result.psi);
    for (std::size_t j = 0; j < set.alleles.size() && j < result.frequencies.size(); ++j) {
        row("frequency", set.alleles[j], result.frequencies[j]);
    }
}

std::string results_writer::finish()
{
    return table_.finish();
}

}  // namespace allele_mle::batch
