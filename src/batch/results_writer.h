// The results: one row per estimate, under the header
// population,marker,model,n,alleles,parameter,allele,estimate,lower,upper,status
// with lambda, then psi, then one frequency per allele for each data set.
#pragma once

#include <string>

#include "data_sets.h"
#include "fit.h"
#include "tabular.h"

namespace allele_mle::batch {

using tabular::format_number;
using tabular::output_format;

class results_writer {
public:
    explicit results_writer(output_format format);

    void add(const data_set& set, const fit_result& result);

    // The whole text, header first.
    std::string finish();

private:
    tabular::table_writer table_;
};

}  // namespace allele_mle::batch
