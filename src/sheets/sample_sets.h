// The samples form kept sample by sample, for the joint fit of several
// markers: per population, each sample's set of alleles at every marker
// typed for it. The data set builder hands every row of the samples form
// here as well (data_set_builder::collect_samples); what it checks and
// reports is not checked again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data_sets.h"

namespace allele_mle::sheets {

struct population_samples {
    std::string population;
    std::vector<std::string> markers;               // in the order first met
    std::vector<std::vector<std::string>> alleles;  // per marker, in the order first met
    std::vector<std::string> samples;               // in the order first met
    std::vector<source> first;                      // each sample's first row
    // Per sample and marker: no set where the sample was not typed there,
    // an empty one where nothing was found, else the alleles found (indices
    // into the marker's alleles, each once).
    std::vector<std::vector<std::optional<std::vector<std::uint32_t>>>> sets;
    // A sample with nothing found at every marker typed for it: an
    // uninfected host, so the population is a complete sample.
    bool uninfected = false;
};

class sample_set_collector {
public:
    explicit sample_set_collector(std::string none_word = std::string(DEFAULT_NONE_WORD))
        : none_word_(std::move(none_word))
    {
    }

    // A row of a sample typed at the marker: an allele, or the none word.
    void add(const source& at, std::string_view population, std::string_view marker,
             std::string_view sample, std::string_view allele);

    // Whether any row came here for the population and marker.
    bool has(std::string_view population, std::string_view marker) const;

    // Every population in the order first met. A sample with nothing found
    // at one marker but alleles at another is taken as not typed at the
    // former (the reader warns of it).
    std::vector<population_samples> finish();

private:
    struct gathering {
        population_samples out;
        std::map<std::string, std::uint32_t, std::less<>> marker_index;
        std::vector<std::map<std::string, std::uint32_t, std::less<>>> allele_index;
        std::unordered_map<std::string, std::uint32_t> sample_index;
    };
    std::string none_word_;
    std::vector<gathering> populations_;
    std::map<std::string, std::size_t, std::less<>> population_index_;
};

}  // namespace allele_mle::sheets
