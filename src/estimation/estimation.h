// Maximum-likelihood estimates of allele frequencies and of Lambda, the mean
// number of infections per host, from the number of infected hosts that carry
// each allele of one marker.
//
// A count table holds z_1 ... z_K in entries 0 ... K-1; an estimate array
// holds p_1 ... p_K in the same places. Both are passed as spans of K entries
// (the span's size is K), and the estimate array is filled in place.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace allele_mle {

// Capacity of the count table: the largest number of alleles one run holds.
inline constexpr int MAX_ALLELES = 1000;

// The partial-sample iteration stops once a pass moves Lambda by no more
// than this.
inline constexpr double CONVERGENCE_TOLERANCE = 0.0001;

// The dialogue's fixed table of counts, of which the first K are used.
using count_table = std::array<std::int32_t, MAX_ALLELES>;

// Complete-sample mode: M, the total number of hosts sampled, is known.
// For each allele, Lambda * p_j = -ln((M - z_j) / M); Lambda is the sum of
// these terms and p_j each term's share of it. The caller sees to it that
// M != 0 and z_j < M; nothing is checked here, so nonsensical data give
// nonsensical numbers (a negative count a negative p_j, a negative M NaNs),
// and all-zero counts give 0/0.
// Requires p.size() == z.size().
void complete_sample_mles(std::span<double> p, double& Lambda, std::int32_t M,
                          std::span<const std::int32_t> z);

// Partial-sample mode: only N, the number of infected hosts, is known.
// Fixed-point iteration from the complete-sample estimates with M = N:
// each pass estimates the number of hosts sampled as
// M_hat = N / (1 - exp(-Lambda)) and recomputes the terms
// -ln((M_hat - z_j) / M_hat), until a pass moves Lambda by no more than
// CONVERGENCE_TOLERANCE.
//
// Data that cannot be right end the process with exit status 1 after a
// message on standard output: a count that is not below N, or counts that
// add up to less than N.
// Requires p.size() == z.size().
void find_constrained_maxes(std::span<double> p, double& Lambda, std::int32_t N,
                            std::span<const std::int32_t> z);

// The two steps of find_constrained_maxes, for tests and benchmarks.
//
// The start: checks the counts against N as find_constrained_maxes does
// (ending the process on bad data), fills p with the complete-sample
// estimates for M = N and returns their Lambda, the iteration's first value.
double partial_sample_start(std::span<double> p, std::int32_t N, std::span<const std::int32_t> z);

// One pass of the iteration: from the previous Lambda, the number of hosts
// sampled is estimated as M_hat = N / (1 - exp(-lambda_prev)); p is filled
// with the terms -ln((M_hat - z_j) / M_hat), each divided by their sum, and
// the sum, the next Lambda, is returned.
double partial_sample_pass(std::span<double> p, double lambda_prev, std::int32_t N,
                           std::span<const std::int32_t> z);

}  // namespace allele_mle
