// Which samples of a population are known to be infected: those with an
// allele at any marker. It decides the rule for "none" beside an infection:
// a sample with an allele at one marker and the none word (nothing found) at
// another carries at least one infection, so nothing found there is a typing
// that failed, not an uninfected host, and that marker is taken as not typed
// for that sample, with a warning. Every fit that reads samples (one marker
// at a time, or several together) takes the rule from here.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "data_sets.h"

namespace allele_mle::sheets {

class infected_samples {
public:
    // Where a sample was first seen with an allele.
    struct infection {
        std::string marker;
        source at;
    };

    // A row of sample `sample` of `population` with an allele at `marker`.
    void note(std::string_view population, std::string_view sample, std::string_view marker,
              const source& at);

    // The first row with an allele of the sample, or null when it has none at
    // any marker.
    const infection* find(std::string_view population, std::string_view sample) const;

private:
    static std::string key(std::string_view population, std::string_view sample);
    std::unordered_map<std::string, infection> first_;
};

}  // namespace allele_mle::sheets
