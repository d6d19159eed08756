// Numbers as a user types them on a command line, and what a program says
// when its command line cannot be parsed. Shared by every front end that
// takes options.
#ifndef ALLELE_MLE_COMMAND_LINE_TEXTS_H
#define ALLELE_MLE_COMMAND_LINE_TEXTS_H

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

namespace allele_mle::command_line {

// A finite decimal number taking up the whole text: no hexadecimal, no
// spaces, no infinity or NaN.
std::optional<double> decimal_of(std::string_view text);

// Decimal digits taking up the whole text, within Whole's range: no sign,
// no prefix such as 0x, no spaces.
template <std::integral Whole>
std::optional<Whole> whole_of(std::string_view text)
{
    Whole value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || error != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// An option's check that refuses, with `refusal`, all but a whole number
// from `least` to `largest` written in decimal digits alone. It adds nothing
// to the option's line in the help.
template <std::integral Whole>
CLI::Validator whole_number_check(const Whole least, const Whole largest, std::string refusal)
{
    return {[least, largest, refusal = std::move(refusal)](const std::string& text) {
                const auto value = whole_of<Whole>(text);
                return value && *value >= least && *value <= largest ? std::string() : refusal;
            },
            ""};
}

// The exit status after `failure` ended the parse of `app`'s command line.
// --help and --version have then been asked for: their text goes to standard
// output, and the status is 0, or `unwritable` with a message on standard
// error when standard output cannot take it. Any other failure is a usage
// error: "PROGRAM: what\n\n" and the help go to standard error, and the
// status is `usage`.
int status_after(const CLI::App& app, const CLI::ParseError& failure, std::string_view program,
                 int usage, int unwritable);

}  // namespace allele_mle::command_line

#endif
