/*
 * Declares every option of the batch program with CLI11, each with its own validator, then parses
 * argv into `chosen`. Options kept as text (level, format, delimiter, digits, missing words) are
 * turned into their typed fields only after the parse and the joint checks succeed, so an option
 * not given leaves its field's default untouched. CLI11's excludes and needs refuse clashing
 * options during the parse; the checks that span several options run after it. A returned status
 * ends the program; nullopt means run on, with at least one file named.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "command_line_texts.h"
#include "in_order.h"
#include "table_reader.h"

namespace allele_mle::batch {
namespace {

using command_line::decimal_of;
using command_line::whole_number_check;

// The words of a comma-separated list; an empty text gives none.
std::vector<std::string> words_of(std::string_view text)
{
    // Example: "NA,,-" gives NA, an empty word and -; "a," gives only a, since the text is empty
    // after the last comma; "" gives no words at all.
    std::vector<std::string> words;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        words.emplace_back(text.substr(0, comma));
        // Without a comma, substr(0, npos) took the rest, and emptying the text ends the loop.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return words;
}

}  // namespace

std::optional<int> parse_options(int argc, char** argv, options& chosen)
{
    CLI::App app{
        "Exact maximum-likelihood estimates of Lambda, psi and the allele frequencies,\n"
        "with intervals, for every marker and population of CSV files.",
        "allele-mle-batch"};
    app.set_version_flag("--version", "allele-mle-batch 1.0.0");
    // At 0.5 or below the one-sided intervals' cut-off would be 0.
    // Read as a double (0.99999999999 is no float), in decimal only.
    std::string level;
    // Held as text so that an unset level leaves chosen.level at its default; it is read into the
    // double only after the parse.
    app.add_option("--level", level, "Confidence level of the intervals, 0.5 < X < 1")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const auto value = decimal_of(text);
                // Both bounds are excluded: 0.5 and 1 are refused, as is any text for which
                // decimal_of yields no value.
                return value && *value > 0.5 && *value < 1.0
                           ? ""
                           : "the level must be a decimal number above 0.5 and below 1";
            },
            "0.5<X<1", "level"))
        ->type_name("FLOAT")
        ->default_str("0.95");
    sheets::reading_rules& reading = chosen.reading;
    // Its keys are the ones IsMember allows, so formats.at after the parse always finds the text.
    const std::map<std::string, output_format> formats = {
        {"csv", output_format::csv}, {"tsv", output_format::tsv}, {"table", output_format::table}};
    std::string format = "csv";
    app.add_option("--format", format, "Output format: csv, tsv or table (aligned columns)")
        ->check(CLI::IsMember({"csv", "tsv", "table"}))
        ->capture_default_str();
    // The words spare a shell's quotes.
    const std::map<std::string, char> delimiters = {
        {",", ','}, {";", ';'}, {"\t", '\t'}, {"comma", ','}, {"semicolon", ';'}, {"tab", '\t'}};
    // Empty when not given, which leaves reading.delimiter as it was.
    std::string delimiter;
    app.add_option("--delimiter", delimiter,
                   "Field delimiter: , ; or tab (default: from each header)")
        ->check(CLI::Validator(
            [&delimiters](std::string& text) -> std::string {
                // Only the six keys pass, so delimiters.at after the parse finds every accepted
                // text.
                return delimiters.contains(text)
                           ? ""
                           : "the delimiter must be , ; tab comma or semicolon";
            },
            "{,|;|tab}", "delimiter"));
    app.add_option("--none-word", reading.none_word,
                   "Samples form: the allele of a sample in which nothing was found (any letter "
                   "case)")
        ->type_name("WORD")
        ->capture_default_str();
    std::string missing_words = "NA,N/A,#N/A,-,.";
    app.add_option("--missing-words", missing_words,
                   "Words that, like a blank field, mean not typed (any letter case), separated by "
                   "commas; \"\" for blank alone")
        ->type_name("LIST")
        ->capture_default_str();
    app.add_option("--split-alleles", reading.split_alleles,
                   "Samples form: characters that separate several alleles in one cell, such as "
                   "/+ (default: such a cell is an error)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // Accepted: a non-empty set of characters none of which is a letter, a digit, a
                // space, a double quote or a byte below 0x20; "/+" passes, "a/" and "" do not.
                const bool fine =
                    !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ' ||
                               c == '"' || static_cast<unsigned char>(c) < 0x20;
                    });
                return fine ? "" : "the separators must be punctuation, such as / or +";
            },
            "", "separators"))
        ->type_name("CHARS");
    app.add_option("--population-column", reading.population_column,
                   "The column that names each row's population")
        ->check(CLI::Validator(
            [](std::string& name) -> std::string {
                return name.empty() ? "the column's name must not be empty" : "";
            },
            "", "column"))
        ->type_name("NAME")
        ->capture_default_str();
    CLI::Option* corrected = app.add_flag("--bias-corrected", chosen.bias_corrected,
                                          "Also write first-order bias-corrected estimates");
    // The comparison writes no estimates to correct.
    CLI::Option* compare =
        app.add_flag("--compare", chosen.compare,
                     "One row per marker: the test of one Lambda across its populations")
            ->excludes(corrected);
    // CLI11 rejects these pairs during the parse: --compare with --bias-corrected, and --joint
    // with either of them.
    CLI::Option* joint =
        app.add_flag("--joint", chosen.joint,
                     "Samples form: one fit per population over all its markers (one Lambda)")
            ->excludes(corrected)
            ->excludes(compare);
    // These two need --joint, and --simulations and --seed need --fit-check, kept in `check`; any
    // of them given alone is a parse error.
    app.add_option(
           "--per-sample", chosen.per_sample,
           "With --joint: write each sample's number of infections to FILE (- for standard output)")
        ->type_name("FILE")
        ->needs(joint);
    CLI::Option* check =
        app.add_option(
               "--fit-check", chosen.fit_check,
               "With --joint: write the check of the Poisson model to FILE (- for standard output)")
            ->type_name("FILE")
            ->needs(joint);
    app.add_option("--simulations", chosen.simulations,
                   "With --fit-check: the parametric bootstrap's simulations, 1 to 1000000")
        ->check(whole_number_check(std::size_t{1}, std::size_t{1000000},
                                   "the number of simulations must be a whole number from 1 to "
                                   "1000000"))
        ->capture_default_str()
        ->needs(check);
    app.add_option("--seed", chosen.seed, "With --fit-check: the bootstrap's seed")
        ->check(whole_number_check(std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max(),
                                   "the seed must be a whole number from 0 to 2^64 - 1"))
        ->capture_default_str()
        ->needs(check);
    // Text so that an unset --digits leaves chosen.digits empty and the format picks; std::stoi
    // reads it only after its check has passed.
    std::string digits;
    app.add_option(
           "--digits", digits,
           "Significant digits written, 1 to 17 (default: all in csv and tsv, 6 in a table)")
        ->check(whole_number_check(1, 17, "the digits must be a whole number from 1 to 17"))
        ->type_name("N");
    // Set before the option is declared so the core count stays unless --threads is given;
    // default_str shows words in the help instead of that number.
    chosen.threads = default_threads();
    app.add_option("--threads", chosen.threads,
                   "Threads that fit at once; the results do not depend on it")
        ->check(whole_number_check(1U, 256U, "the number of threads must be from 1 to 256"))
        ->type_name("T")
        ->default_str("the cores");
    app.add_option("FILE", chosen.files, "CSV inputs; standard input when none is given or for -");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // Help, version and every wrong option arrive as a ParseError; status_after turns it into
        // the returned status, given the usage and bad-input codes.
        return command_line::status_after(app, failure, "allele-mle-batch", EXIT_USAGE,
                                          EXIT_BAD_INPUT);
    }
    // Split after the parse and before settle_none_word, which receives the whole reading rules,
    // missing words included.
    reading.missing_words = words_of(missing_words);
    // Checks of options taken together.
    std::string wrong;
    // A reason returned by settle_none_word makes the none word a usage error.
    if (const auto why = sheets::settle_none_word(reading)) {
        wrong = "--none-word: " + *why;
    } else if (std::count(chosen.files.begin(), chosen.files.end(), "-") > 1) {
        wrong = "FILE: standard input (-) is given more than once; it can be read only once";
    }
    if (!wrong.empty()) {
        // These checks fail like a parse error: the message, a blank line and the help on standard
        // error.
        std::cerr << "allele-mle-batch: " << wrong << "\n\n" << app.help();
        return EXIT_USAGE;
    }
    if (!level.empty()) {
        // The validator accepted this same text, so decimal_of yields a value here.
        chosen.level = *decimal_of(level);
    }
    chosen.format = formats.at(format);
    if (!digits.empty()) {
        chosen.digits = std::stoi(digits);
    }
    if (!delimiter.empty()) {
        reading.delimiter = delimiters.at(delimiter);
    }
    // With no FILE, standard input is read, written as one "-" so later code sees a single kind of
    // list.
    if (chosen.files.empty()) {
        chosen.files.emplace_back("-");
    }
    return std::nullopt;
}

}  // namespace allele_mle::batch
