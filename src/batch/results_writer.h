// The results: one row per estimate, under the header
// population,marker,model,n,alleles,parameter,allele,estimate,lower,upper,status
// with lambda, then psi, then one frequency per allele for each data set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data_sets.h"
#include "fit.h"

namespace allele_mle::batch {

enum class output_format {
    csv,    // quoted where CSV needs it
    tsv,    // tab, line feed, carriage return and backslash written \t \n \r \\.
    table,  // columns aligned with spaces, for reading on a terminal
};

// The shortest decimal text that reads back as the same double; "inf" for
// infinity, and "0" for either zero.
std::string format_number(double value);

class results_writer {
public:
    explicit results_writer(output_format format);

    void add(const data_set& set, const fit_result& result);

    // The whole text, header first.
    std::string finish();

private:
    void add_row(std::vector<std::string>&& cells);

    output_format format_;
    std::string text_;                            // csv and tsv: written as rows come
    std::vector<std::vector<std::string>> rows_;  // table: kept to size the columns
};

}  // namespace allele_mle::batch
