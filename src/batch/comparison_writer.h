// The comparison of Lambda across populations: one row per marker, under the
// header marker,populations,lambda,lower,upper,statistic,df,p_value,status.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common_lambda.h"
#include "tabular.h"

namespace allele_mle::batch {

class comparison_writer {
public:
    explicit comparison_writer(tabular::output_format format);

    // A marker typed in `populations` populations, and their common Lambda.
    void add(std::string_view marker, std::size_t populations, const common_lambda_result& result);

    // The whole text, header first.
    std::string finish();

private:
    tabular::table_writer table_;
};

}  // namespace allele_mle::batch
