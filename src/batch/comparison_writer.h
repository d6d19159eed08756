// The comparison of Lambda across populations: one row per marker, under the
// header marker,populations,lambda,lower,upper,statistic,df,p_value,status.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common_lambda.h"
#include "tabular.h"

namespace allele_mle::batch {

class comparison_writer {
public:
    // Numbers to `digits` significant digits; by default as the format
    // writes them (tabular::default_digits).
    explicit comparison_writer(tabular::output_format format,
                               std::optional<int> digits = std::nullopt);

    // A marker typed in `populations` populations, and their common Lambda.
    void add(std::string_view marker, std::size_t populations, const common_lambda_result& result);

    // The whole text, header first.
    std::string finish();

private:
    int digits_;
    tabular::table_writer table_;
};

}  // namespace allele_mle::batch
