// Names that differ only by letter case or by white space at either end, such
// as "Kisumu", "Kisumu " and "kisumu": the program keeps them apart, as
// written, and warns of each pair, since they are often one name mistyped.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data_sets.h"

namespace allele_mle::sheets {

// `text` without ASCII white space at either end and with ASCII letters in
// lower case: the names that fold alike differ only as above.
std::string folded(std::string_view text);

// How two different names that fold alike differ: "letter case", "white
// space at either end", or both.
std::string_view how_they_differ(std::string_view a, std::string_view b);

// The names of one kind (populations, say) in the order met.
class similar_names {
public:
    struct met {
        std::string name;
        source first;
    };

    // Registers `name`, met at `at`. When it is new, returns the names met
    // before that fold alike (each with where it was first met); otherwise,
    // or when there are none, nothing.
    std::vector<met> meet(std::string_view name, const source& at);

private:
    // Folded name -> every name met that folds to it, in the order met.
    std::unordered_map<std::string, std::vector<met>> by_folded_;
};

}  // namespace allele_mle::sheets
