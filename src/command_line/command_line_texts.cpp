/*
 * Parses decimal numbers from command-line text and picks the exit status after a CLI11 parse
 * failure.
 */
#include "command_line_texts.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

namespace allele_mle::command_line {

std::optional<double> decimal_of(std::string_view text)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses a partial parse ("1.5x"), an out-of-range value, and the infinity or NaN that
    // from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

int status_after(const CLI::App& app, const CLI::ParseError& failure, std::string_view program,
                 const int usage, const int unwritable)
{
    // An exit code of 0 means help or version output, which app.exit prints to standard output.
    if (failure.get_exit_code() == 0) {
        app.exit(failure);
        if (!std::cout.flush()) {
            std::cerr << program << ": cannot write to standard output: " << std::strerror(errno)
                      << '\n';
            return unwritable;
        }
        return 0;
    }
    std::cerr << program << ": " << failure.what() << "\n\n" << app.help();
    return usage;
}

}  // namespace allele_mle::command_line
