// The results: one row per estimate, under the header
// population,marker,model,n,alleles,parameter,allele,estimate,lower,upper,status
// with lambda, then psi, then one frequency per allele for each data set.
// Asked for, a column `corrected` after `estimate` holds the bias-corrected
// estimates.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "bias_correction.h"
#include "data_sets.h"
#include "fit.h"
#include "tabular.h"

namespace allele_mle::batch {

using tabular::format_number;
using tabular::output_format;

class results_writer {
public:
    // The data sets' names are in `names`. Numbers to `digits` significant
    // digits; by default as the format writes them (tabular::default_digits).
    results_writer(output_format format, const sheets::name_pool& names,
                   bool with_corrected = false, std::optional<int> digits = std::nullopt);

    // The corrected estimates fill the column `corrected`, where there is one;
    // without it they are ignored.
    void add(const sheets::data_set& set, const fit_result& result,
             const corrected_estimates& corrected = {});

    // The rows add() would write for a data set, prepared apart: it changes
    // nothing, so threads can prepare the rows of different data sets at
    // once, to be added in their order by add_rows.
    std::string rows(const sheets::data_set& set, const fit_result& result,
                     const corrected_estimates& corrected = {}) const;
    void add_rows(std::string_view rows);

    // The whole text, header first.
    std::string finish();
    // Writes the whole text to `out`; false when it cannot be written.
    bool finish(std::FILE* out);

private:
    output_format format_;
    const sheets::name_pool& names_;
    bool with_corrected_;
    int digits_;
    tabular::table_writer table_;
};

}  // namespace allele_mle::batch
