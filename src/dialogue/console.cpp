#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dialogue.h"

namespace allele_mle {
namespace {

// The white space of the C locale, which the program never leaves.
bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

[[noreturn]] void quit(const char* message)
{
    std::fputs(message, stdout);
    std::exit(EXIT_FAILURE);
}

// Returns c to the stream unless it marks the end of the input.
void put_back(int c, std::FILE* in)
{
    if (c != EOF) {
        std::ungetc(c, in);
    }
}

}  // namespace

read_result scan_number(std::FILE* in)
{
    int c = std::getc(in);
    while (is_space(c)) {
        c = std::getc(in);
    }
    if (c == EOF) {
        return {read_status::ended, 0};
    }

    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        c = std::getc(in);
    }
    if (!is_digit(c)) {
        put_back(c, in);
        return {read_status::not_a_number, 0};
    }

    // Every digit is consumed. Once the magnitude is past 2147483648, the
    // largest a 32-bit number can have, it is out of range for either sign
    // and stops growing, so it can never overflow.
    constexpr std::int64_t out_of_range = std::int64_t{INT32_MAX} + 2;
    std::int64_t magnitude = 0;
    for (; is_digit(c); c = std::getc(in)) {
        if (magnitude < out_of_range) {
            magnitude = magnitude * 10 + (c - '0');
        }
    }
    put_back(c, in);

    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) {
        return {read_status::not_a_number, 0};
    }
    return {read_status::number, static_cast<std::int32_t>(value)};
}

std::int32_t read_number()
{
    std::fflush(stdout);
    const read_result read = scan_number(stdin);
    switch (read.status) {
    case read_status::number:
        break;
    case read_status::not_a_number:
        quit(
            "\n\nError!  That is not a whole number from -2147483648 to 2147483647."
            "\n...Exiting to System...\n\n");
    case read_status::ended:
        quit(
            "\n\nError!  The input ended before all numbers were read."
            "\n...Exiting to System...\n\n");
    }
    return read.value;
}

void closing_pause()
{
    std::fputs("\nPress Enter to terminate program\n", stdout);
    std::fflush(stdout);
    std::getchar();
    std::getchar();
}

}  // namespace allele_mle
