#include "comparison_writer.h"

#include <optional>
#include <vector>

namespace allele_mle::batch {
namespace {

std::vector<tabular::column> columns()
{
    return {{"marker"},      {"populations", true}, {"lambda", true},
            {"lower", true}, {"upper", true},       {"statistic", true},
            {"df", true},    {"p_value", true},     {"status"}};
}

std::string optional_number(const std::optional<double>& value)
{
    return value ? tabular::format_number(*value) : std::string();
}

}  // namespace

comparison_writer::comparison_writer(const tabular::output_format format)
    : table_(format, columns())
{
}

void comparison_writer::add(std::string_view marker, const std::size_t populations,
                            const common_lambda_result& result)
{
    table_.add_row({std::string(marker), std::to_string(populations),
                    optional_number(result.lambda.value), optional_number(result.lambda.lower),
                    optional_number(result.lambda.upper), tabular::format_number(result.statistic),
                    std::to_string(result.df), optional_number(result.p_value),
                    std::string(name_of(result.status))});
}

std::string comparison_writer::finish()
{
    return table_.finish();
}

}  // namespace allele_mle::batch
