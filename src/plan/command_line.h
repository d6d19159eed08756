// The planner's command line: allele-mle-plan [OPTIONS].
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "study.h"
#include "tabular.h"
#include "width_search.h"

namespace allele_mle::plan {

// Exit statuses beyond 0.
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

struct options {
    study planned;
    std::vector<std::int64_t> sizes;  // --hosts, ascending without repeats; empty for a search
    width_targets targets;            // --width and --frequency-width
    tabular::output_format format = tabular::output_format::table;
    std::optional<int> digits;  // significant digits written; the format's own by default
    bool quiet = false;         // no progress on standard error
};

// Reads the options into `chosen`. Returns the exit status when the program
// ends here: 0 after --help or --version (written to standard output), or
// EXIT_FAILED when that cannot be written; EXIT_USAGE after a wrong option (a
// usage message on standard error).
std::optional<int> parse_options(int argc, char** argv, options& chosen);

}  // namespace allele_mle::plan
