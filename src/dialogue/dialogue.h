// The console dialogue: reading the user's numbers, the refusals that end a
// run, and the results report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

namespace allele_mle {

// Complete-sample mode when the total number of hosts sampled, M, is known;
// partial-sample mode when only the number of infected hosts, N, is.
enum class sample_mode { complete, partial };

// What reading one whole number from a stream found.
enum class read_status {
    number,        // a number that fits 32 bits; it is in `value`
    not_a_number,  // something else, or a number outside the 32-bit range
    ended,         // the input ended (or failed) before anything but white space
};

struct read_result {
    read_status status;
    std::int32_t value;
};

// Reads one number the way the %d input conversion does: white space, line
// feeds included, is skipped, then an optional sign and decimal digits are
// taken. The character after the digits stays in the stream.
read_result scan_number(std::FILE* in);

// Flushes standard output, then reads a number from standard input. Text
// that is not a whole number, or the end of the input, ends the process with
// a message on standard output and exit status 1.
std::int32_t read_number();

// Writes the report: one row per allele with its count and estimate, then
// Lambda. The heading names the mode's estimator.
void print_results(sample_mode mode, std::span<const std::int32_t> z, std::span<const double> p,
                   double Lambda);

// Writes the closing prompt and consumes two characters: the line feed that
// ended the last number, then the user's Enter. End of input ends it at once.
void closing_pause();

}  // namespace allele_mle
