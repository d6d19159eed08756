// Names that differ only by letter case or by white space at either end, such
// as "Kisumu", "Kisumu " and "kisumu": the program keeps them apart, as
// written, and warns of each pair, since they are often one name mistyped.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// The names of one kind (populations, say) in the order met, grouped by
// folded form, so that meeting a name costs the same however many names
// fold alike: a group keeps every name for the check of whether one is new,
// but only the first MAX_KEPT with where they were met, since no more pairs
// are ever shown; the pairs past them are only counted.
class similar_names {
public:
    struct met {
        std::string name;
        source first;
    };
    // Of the names met before a new one that fold alike, the first (up to
    // MAX_KEPT), and how many there are in all.
    struct alike {
        std::span<const met> first;
        std::size_t total = 0;
    };
    static constexpr std::size_t MAX_KEPT = 100;

    // Registers `name`, met at `at`. When it is new, returns the names met
    // before that fold alike; otherwise, or when there are none, nothing.
    alike meet(std::string_view name, const source& at);

private:
    struct group {
        std::unordered_set<std::string> names;
        std::vector<met> kept;
    };
    // Folded name -> the names met that fold to it.
    std::unordered_map<std::string, group> by_folded_;
};

}  // namespace allele_mle::sheets
