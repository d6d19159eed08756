/*
 * Checks, counts and groups samples typed at several markers for the joint fit. check_joint_data
 * returns the first reason the data cannot be fitted, or nothing. counts_of gives one marker's
 * number of typed samples and how many show each allele. group merges equal allele sets at each
 * marker, then merges samples with equal per-marker set ids into weighted patterns; uninfected
 * samples are only counted and get no pattern. counts_of and group index by allele without bounds
 * checks, so they need data that check_joint_data accepts.
 */
#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "joint_data.h"
#include "joint_groups.h"

namespace allele_mle::joint {

std::optional<std::string> check_joint_data(const joint_data& data)
{
    const std::size_t markers = data.alleles.size();
    if (markers == 0) {
        return "no marker";
    }
    if (data.samples.empty()) {
        return "no sample";
    }
    for (std::size_t l = 0; l < markers; ++l) {
        if (data.alleles[l] > MAX_MARKER_ALLELES) {
            return "marker " + std::to_string(l + 1) + " has " + std::to_string(data.alleles[l]) +
                   " alleles; a marker has at most " + std::to_string(MAX_MARKER_ALLELES);
        }
    }
    // Shared across markers and reset to K_l zeros at each marker with alleles, so a repeat is
    // caught only within one marker.
    std::vector<char> seen;
    for (std::size_t i = 0; i < data.samples.size(); ++i) {
        const sample_sets& sample = data.samples[i];
        const std::string which = "sample " + std::to_string(i + 1);
        if (sample.markers.size() != markers) {
            return which + " is given at " + std::to_string(sample.markers.size()) +
                   " markers, not " + std::to_string(markers);
        }
        std::size_t typed = 0;
        std::size_t empty = 0;
        for (std::size_t l = 0; l < markers; ++l) {
            if (!sample.markers[l]) {
                continue;
            }
            ++typed;
            const std::vector<std::uint32_t>& found = *sample.markers[l];
            if (found.empty()) {
                ++empty;
                continue;
            }
            if (found.size() > MAX_ALLELES_FOUND) {
                return which + " shows " + std::to_string(found.size()) +
                       " alleles at one marker; the joint fit takes up to " +
                       std::to_string(MAX_ALLELES_FOUND);
            }
            seen.assign(data.alleles[l], 0);
            for (const std::uint32_t a : found) {
                // Example at a marker with 3 alleles: {2, 0, 2} marks 2, then 0, then finds 2
                // already seen and is rejected; {3} is out of range.
                if (a >= data.alleles[l] || seen[a] != 0) {
                    return which + " has an allele index out of range or repeated";
                }
                seen[a] = 1;
            }
        }
        if (typed == 0) {
            return which + " is typed at no marker";
        }
        // An empty set means nothing was found there. Such a sample is valid only when it is empty
        // at every marker it was typed at, which makes it an uninfected host. Example: typed at 3
        // markers, empty at 1 gives 0 < 1 < 3, so it is rejected.
        if (empty > 0 && empty < typed) {
            return which + " has nothing found at one marker but alleles at another";
        }
        if (empty > 0 && data.model == sample_model::partial) {
            return which + " has nothing found, which a partial sample of infected hosts cannot";
        }
    }
    return std::nullopt;
}

marker_counts counts_of(const joint_data& data, const std::size_t marker)
{
    marker_counts out;
    out.counts.assign(data.alleles.at(marker), 0);
    for (const sample_sets& sample : data.samples) {
        if (const auto& found = sample.markers.at(marker)) {
            ++out.n;
            for (const std::uint32_t a : *found) {
                ++out.counts[a];
            }
        }
    }
    return out;
}

grouped_data group(const joint_data& data)
{
    grouped_data out;
    const std::size_t markers = data.alleles.size();
    out.partial = data.model == sample_model::partial;
    out.alleles = data.alleles;
    out.typed.assign(markers, 0.0);
    out.samples = static_cast<double>(data.samples.size());
    // Every set and pattern ordered by its contents, never by where it was
    // first met: the sums over them do not depend on the samples' order.
    std::vector<std::map<std::vector<std::uint32_t>, std::int32_t>> set_ids(markers);
    // Stays empty for uninfected samples, and the last loop uses that to leave them without a
    // pattern.
    std::vector<std::vector<std::int32_t>> keys(data.samples.size());
    for (std::size_t i = 0; i < data.samples.size(); ++i) {
        for (std::size_t l = 0; l < markers; ++l) {
            if (const auto& found = data.samples[i].markers[l]; found && !found->empty()) {
                std::vector<std::uint32_t> sorted = *found;
                std::sort(sorted.begin(), sorted.end());
                set_ids[l].emplace(std::move(sorted), 0);
            }
        }
    }
    out.sets.resize(markers);
    // Ids follow the map's lexicographic order of the sorted sets, so {0, 2} gets id 0 and {1}
    // gets id 1, whatever order the samples came in.
    for (std::size_t l = 0; l < markers; ++l) {
        for (auto& [set, id] : set_ids[l]) {
            id = static_cast<std::int32_t>(out.sets[l].size());
            out.sets[l].push_back(set);
        }
    }
    std::map<std::vector<std::int32_t>, std::size_t> pattern_ids;
    // The maximum marks a sample without a pattern, that is, an uninfected host.
    out.pattern_of.assign(data.samples.size(), std::numeric_limits<std::size_t>::max());
    std::vector<std::int32_t> key(markers);
    for (std::size_t i = 0; i < data.samples.size(); ++i) {
        bool infected = false;
        for (std::size_t l = 0; l < markers; ++l) {
            const auto& found = data.samples[i].markers[l];
            // Also NOT_TYPED for an empty set. Checked data have empty sets only in samples empty
            // at every typed marker, and those are dropped below.
            key[l] = NOT_TYPED;
            if (found) {
                // Counts every sample typed at the marker, uninfected ones included.
                out.typed[l] += 1.0;
            }
            if (found && !found->empty()) {
                std::vector<std::uint32_t> sorted = *found;
                std::sort(sorted.begin(), sorted.end());
                key[l] = set_ids[l].at(sorted);
                infected = true;
            }
        }
        if (!infected) {
            out.uninfected += 1.0;
            continue;
        }
        keys[i] = key;
        pattern_ids.emplace(key, 0);
    }
    // Example: a pattern whose sets have sizes 2 and 3, with a third marker untyped, gets largest
    // 3.
    for (auto& [pattern_key, id] : pattern_ids) {
        id = out.patterns.size();
        grouped_data::pattern p;
        p.set = pattern_key;
        for (std::size_t l = 0; l < markers; ++l) {
            if (pattern_key[l] != NOT_TYPED) {
                p.largest = std::max(p.largest,
                                     out.sets[l][static_cast<std::size_t>(pattern_key[l])].size());
            }
        }
        out.patterns.push_back(std::move(p));
    }
    // A second pass is needed because a pattern's id is known only after all keys are in the map.
    // weight counts the samples sharing the pattern.
    for (std::size_t i = 0; i < data.samples.size(); ++i) {
        if (!keys[i].empty()) {
            const std::size_t id = pattern_ids.at(keys[i]);
            out.pattern_of[i] = id;
            out.patterns[id].weight += 1.0;
        }
    }
    return out;
}

}  // namespace allele_mle::joint
