/*
 * Gathers the samples form per population into population_samples, keeping name-to-index maps
 * beside each output so that markers, alleles and samples get dense indices in the order first
 * met. add() grows each population's grid of samples by markers as new ones appear. finish()
 * applies the rule that a sample with alleles elsewhere is not typed where nothing was found,
 * moves every population out and clears the collector.
 */
#include "sample_sets.h"

#include <algorithm>
#include <utility>

namespace allele_mle::sheets {

void sample_set_collector::add(const source& at, std::string_view population,
                               std::string_view marker, std::string_view sample,
                               std::string_view allele)
{
    auto [found, added] =
        population_index_.try_emplace(std::string(population), populations_.size());
    if (added) {
        // A new population's index is the size of populations_ before it was added.
        populations_.emplace_back().out.population = population;
    }
    gathering& g = populations_[found->second];
    population_samples& out = g.out;
    auto [m, new_marker] = g.marker_index.try_emplace(
        std::string(marker), static_cast<std::uint32_t>(out.markers.size()));
    if (new_marker) {
        out.markers.emplace_back(marker);
        out.alleles.emplace_back();
        g.allele_index.emplace_back();
        // A new marker adds a column to every sample already met, holding no set (not typed) until
        // a row for it arrives.
        for (auto& sets : out.sets) {
            sets.emplace_back();
        }
    }
    const std::uint32_t l = m->second;
    auto [s, new_sample] = g.sample_index.try_emplace(
        std::string(sample), static_cast<std::uint32_t>(out.samples.size()));
    if (new_sample) {
        out.samples.emplace_back(sample);
        out.first.push_back(at);
        // A new sample gets one not-typed entry for each marker met so far.
        out.sets.emplace_back(out.markers.size());
    }
    auto& set = out.sets[s->second][l];
    // Any row, the none word included, marks the sample as typed at this marker; an empty set
    // means nothing was found.
    if (!set) {
        set.emplace();
    }
    // The none word is compared here byte for byte.
    if (allele == none_word_) {
        return;
    }
    auto [a, new_allele] = g.allele_index[l].try_emplace(
        std::string(allele), static_cast<std::uint32_t>(out.alleles[l].size()));
    if (new_allele) {
        out.alleles[l].emplace_back(allele);
    }
    // An allele repeated for the same sample and marker is kept only once.
    if (std::find(set->begin(), set->end(), a->second) == set->end()) {
        set->push_back(a->second);
    }
}

bool sample_set_collector::has(std::string_view population, std::string_view marker) const
{
    const auto found = population_index_.find(population);
    return found != population_index_.end() &&
           populations_[found->second].marker_index.contains(marker);
}

std::vector<population_samples> sample_set_collector::finish()
{
    std::vector<population_samples> ready;
    for (gathering& g : populations_) {
        population_samples& out = g.out;
        for (auto& sample : out.sets) {
            const bool found_any = std::any_of(
                sample.begin(), sample.end(), [](const auto& set) { return set && !set->empty(); });
            for (auto& set : sample) {
                // A sample with {a} at m1 and {} at m2 has found_any true, so its m2 set is reset
                // to not typed. A sample with {} at both markers keeps both sets and marks the
                // population uninfected.
                if (found_any && set && set->empty()) {
                    set.reset();  // nothing here but alleles elsewhere: not typed here
                }
            }
            out.uninfected = out.uninfected || !found_any;
        }
        ready.push_back(std::move(out));
    }
    populations_.clear();
    population_index_.clear();
    return ready;
}

}  // namespace allele_mle::sheets
