/*
 * Renumbers markers and alleles by sorting their names, then rewrites each sample's allele sets
 * with the new indices and moves each marker to its sorted position. positions_by_name builds the
 * rank maps that in_name_order both applies and returns.
 */
#include "name_order.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace allele_mle::joint {
namespace {

// Each name's position when the names are sorted.
std::vector<std::size_t> positions_by_name(const std::vector<std::string>& names)
{
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    // Inverts the sorted order: for names {b, a, c}, order is {1, 0, 2} and at becomes {1, 0, 2},
    // giving each original index its rank.
    std::vector<std::size_t> at(names.size());
    for (std::size_t c = 0; c < order.size(); ++c) {
        at[order[c]] = c;
    }
    return at;
}

}  // namespace

named_data in_name_order(const sample_model model, const std::vector<std::string>& markers,
                         const std::vector<std::vector<std::string>>& alleles,
                         const sets_by_sample& sets)
{
    named_data out;
    out.marker_at = positions_by_name(markers);
    out.data.model = model;
    out.data.alleles.resize(markers.size());
    out.allele_at.resize(markers.size());
    for (std::size_t l = 0; l < markers.size(); ++l) {
        // The allele count goes to the marker's sorted position, while allele_at stays indexed by
        // the marker as given.
        out.data.alleles[out.marker_at[l]] = alleles[l].size();
        for (const std::size_t a : positions_by_name(alleles[l])) {
            out.allele_at[l].push_back(static_cast<std::uint32_t>(a));
        }
    }
    out.data.samples.resize(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        auto& placed = out.data.samples[i].markers;
        placed.resize(markers.size());
        // A sample with fewer marker rows than markers stays untyped at the rest.
        for (std::size_t l = 0; l < markers.size() && l < sets[i].size(); ++l) {
            if (const auto& found = sets[i][l]) {
                std::vector<std::uint32_t> mapped;
                mapped.reserve(found->size());
                for (const std::uint32_t a : *found) {
                    // An index past the marker's names is kept unchanged; each set is sorted after
                    // mapping.
                    mapped.push_back(a < out.allele_at[l].size() ? out.allele_at[l][a] : a);
                }
                std::sort(mapped.begin(), mapped.end());
                placed[out.marker_at[l]] = std::move(mapped);
            }
        }
    }
    return out;
}

}  // namespace allele_mle::joint
