/*
 * Turns each common-Lambda result into one row of a tabular table_writer and returns the finished
 * text.
 */
#include "comparison_writer.h"

#include <optional>
#include <vector>

namespace allele_mle::batch {
namespace {

std::vector<tabular::column> columns()
{
    // Nine columns, in the order add supplies its cells.
    return {{"marker"},      {"populations", true}, {"lambda", true},
            {"lower", true}, {"upper", true},       {"statistic", true},
            {"df", true},    {"p_value", true},     {"status"}};
}

}  // namespace

// Digits are resolved once: the given count, or the format's own default.
comparison_writer::comparison_writer(const tabular::output_format format,
                                     const std::optional<int> digits)
    : digits_(digits.value_or(tabular::default_digits(format))), table_(format, columns())
{
}

void comparison_writer::add(std::string_view marker, const std::size_t populations,
                            const common_lambda_result& result)
{
    // populations and df are written as whole numbers with to_string; every other number goes
    // through format_number to digits_ significant digits.
    table_.add_row({std::string(marker), std::to_string(populations),
                    tabular::format_number(result.lambda.value, digits_),
                    tabular::format_number(result.lambda.lower, digits_),
                    tabular::format_number(result.lambda.upper, digits_),
                    tabular::format_number(result.statistic, digits_), std::to_string(result.df),
                    tabular::format_number(result.p_value, digits_),
                    std::string(name_of(result.status))});
}

std::string comparison_writer::finish()
{
    return table_.finish();
}

}  // namespace allele_mle::batch
