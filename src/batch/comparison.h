// --compare: the data sets gathered by marker, and for every marker typed in
// two or more populations the test of one Lambda shared by all of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data_sets.h"
#include "diagnostics.h"
#include "tabular.h"

namespace allele_mle::batch {

// The comparison table of the markers in the order first met; a marker met
// in one population only gets no row. A marker that cannot be compared is
// reported at its first data set, and the text is then of no use. Numbers
// are written to `digits` significant digits, or as the format writes them.
// The markers are tested on `threads` threads; the text does not depend on it.
std::string compare_markers(const std::vector<sheets::data_set>& sets, double level,
                            tabular::output_format format, const sheets::data_set_builder& names,
                            sheets::diagnostics& errors, std::optional<int> digits = std::nullopt,
                            unsigned threads = 1);

}  // namespace allele_mle::batch
