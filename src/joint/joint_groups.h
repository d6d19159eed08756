// The joint fit's working form of a population: identical samples counted
// once with a weight, and each marker's distinct sets of alleles found, so
// that the work per evaluation grows with the distinct data, not with the
// number of samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "joint_data.h"

namespace allele_mle::joint {

inline constexpr std::int32_t NOT_TYPED = -1;

struct grouped_data {
    bool partial = true;
    std::vector<std::size_t> alleles;                           // K_l
    std::vector<std::vector<std::vector<std::uint32_t>>> sets;  // per marker: distinct sets, sorted
    struct pattern {
        std::vector<std::int32_t> set;  // per marker: an index into sets[l], or NOT_TYPED
        double weight = 0.0;            // how many samples show it
        std::size_t largest = 0;        // the most alleles found at one marker
    };
    std::vector<pattern> patterns;        // infected samples
    double uninfected = 0.0;              // samples with nothing found
    double samples = 0.0;                 // n: every sample
    std::vector<double> typed;            // per marker: the samples typed there
    std::vector<std::size_t> pattern_of;  // per sample: its pattern, or SIZE_MAX if uninfected
};

// Groups checked data (check_joint_data).
grouped_data group(const joint_data& data);

}  // namespace allele_mle::joint
