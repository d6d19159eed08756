// A population's samples typed at several markers, as the joint fit takes
// them: for each sample and marker, the set of alleles found there, or
// nothing where the sample was not typed at the marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fit.h"

namespace allele_mle::joint {

// One sample: per marker, the indices of the alleles found there (in any
// order, each once), an empty set where nothing was found, or no set where
// the sample was not typed at the marker.
struct sample_sets {
    std::vector<std::optional<std::vector<std::uint32_t>>> markers;
};

struct joint_data {
    // complete: the samples are hosts, infected or not (a sample with
    // nothing found at every marker typed for it is an uninfected host);
    // partial: only infected hosts, each showing an allele at every typed
    // marker.
    sample_model model = sample_model::partial;
    std::vector<std::size_t> alleles;  // K_l, the number of alleles of each marker
    std::vector<sample_sets> samples;
};

// The most alleles one sample may show at one marker, and the most alleles a
// marker may have: the sums over the number of infections stay bounded.
inline constexpr std::size_t MAX_ALLELES_FOUND = 100;
inline constexpr std::size_t MAX_MARKER_ALLELES = 100000;

// Why the data cannot be fitted, in one sentence without a full stop, or
// nothing when they can: no marker or no sample; a sample typed at no
// marker, with a set of the wrong number of markers, an allele index out of
// range or repeated, more than MAX_ALLELES_FOUND alleles at a marker, or
// nothing found at one typed marker but alleles at another; a marker with
// more than MAX_MARKER_ALLELES; a partial population with a sample in which
// nothing was found. A marker where nothing was found, with no allele, is
// fitted: every sample typed there is uninfected.
std::optional<std::string> check_joint_data(const joint_data& data);

// The data as one marker's counts: the number of samples typed there, and
// the number of them that show each allele.
struct marker_counts {
    std::int64_t n = 0;
    std::vector<std::int64_t> counts;
};
marker_counts counts_of(const joint_data& data, std::size_t marker);

}  // namespace allele_mle::joint
