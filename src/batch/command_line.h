// The batch program's command line: allele-mle-batch [OPTIONS] [FILE...].
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csv_records.h"
#include "data_sets.h"
#include "fit.h"
#include "results_writer.h"
#include "table_rows.h"

namespace allele_mle::batch {

// Exit statuses beyond 0.
inline constexpr int EXIT_BAD_INPUT = 1;
inline constexpr int EXIT_USAGE = 2;

struct options {
    double level = DEFAULT_LEVEL;
    output_format format = output_format::csv;
    // How rows are read: the delimiter (or CHOOSE_DELIMITER), the none word,
    // the missing words, the separators of alleles, the population column.
    sheets::reading_rules reading;
    bool bias_corrected = false;     // a column of bias-corrected estimates
    bool compare = false;            // one row per marker: one Lambda across its populations
    std::optional<int> digits;       // significant digits written; the format's own by default
    unsigned threads = 1;            // that fit at once; the results do not depend on it
    bool joint = false;              // one fit per population over all its markers
    std::string per_sample;          // with joint: each sample's MOI to this file
    std::string fit_check;           // with joint: the check of the model to this file
    std::size_t simulations = 200;   // the check's parametric bootstrap
    std::uint64_t seed = 20261212;   // and its seed
    std::vector<std::string> files;  // "-" for standard input, which stands in for none
};

// Reads the options into `chosen`. Returns the exit status when the program
// ends here: 0 after --help or --version (written to standard output), or
// EXIT_BAD_INPUT when that cannot be written; EXIT_USAGE after a wrong option
// (a usage message on standard error).
std::optional<int> parse_options(int argc, char** argv, options& chosen);

}  // namespace allele_mle::batch
