// allele-mle-batch --joint: one fit per population over every marker typed
// there (src/joint), its rows under the header
// population,model,n,markers,parameter,marker,allele,estimate,lower,upper,status
// (lambda, psi, then each marker's frequencies in the order first met), and,
// asked for, each sample's number of infections and the check of the model
// as files of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "data_sets.h"
#include "diagnostics.h"
#include "sample_sets.h"

namespace allele_mle::batch {

struct joint_texts {
    std::string results;
    std::string per_sample;
    std::string fit_check;
};

// The texts of every population; problems go to `errors`, at the
// population's first row.
joint_texts fit_jointly(const std::vector<sheets::population_samples>& populations,
                        const options& chosen, const sheets::data_set_builder& names,
                        sheets::diagnostics& errors);

// Writes `text` to the file `name` whole or not at all: into a new file
// beside it, renamed to the name once written (a link, a device or a
// pipe is written through as it is). Returns why it could not.
std::optional<std::string> write_whole_file(const std::string& name, const std::string& text);

}  // namespace allele_mle::batch
