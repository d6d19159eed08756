#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "table_reader.h"

namespace allele_mle::batch {

std::optional<int> parse_options(int argc, char** argv, options& chosen)
{
    CLI::App app{
        "Exact maximum-likelihood estimates of Lambda, psi and the allele frequencies,\n"
        "with intervals, for every marker and population of CSV files.",
        "allele-mle-batch"};
    app.set_version_flag("--version", "allele-mle-batch 1.0.0");
    // At 0.5 or below the one-sided intervals' cut-off would be 0.
    app.add_option("--level", chosen.level, "Confidence level of the intervals, 0.5 < X < 1")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const double level = std::strtod(text.c_str(), nullptr);
                return level > 0.5 && level < 1.0 ? "" : "the level must lie above 0.5 and below 1";
            },
            "0.5<X<1", "level"))
        ->default_str("0.95");
    const std::map<std::string, output_format> formats = {
        {"csv", output_format::csv}, {"tsv", output_format::tsv}, {"table", output_format::table}};
    std::string format = "csv";
    app.add_option("--format", format, "Output format: csv, tsv or table (aligned columns)")
        ->check(CLI::IsMember({"csv", "tsv", "table"}))
        ->capture_default_str();
    // The words spare a shell's quotes.
    const std::map<std::string, char> delimiters = {
        {",", ','}, {";", ';'}, {"\t", '\t'}, {"comma", ','}, {"semicolon", ';'}, {"tab", '\t'}};
    std::string delimiter;
    app.add_option("--delimiter", delimiter,
                   "Field delimiter: , ; or tab (default: from each header)")
        ->check(CLI::Validator(
            [&delimiters](std::string& text) -> std::string {
                return delimiters.contains(text)
                           ? ""
                           : "the delimiter must be , ; tab comma or semicolon";
            },
            "{,|;|tab}", "delimiter"));
    app.add_option("--none-word", chosen.none_word,
                   "Samples form: the allele of a sample in which nothing was found")
        ->check(CLI::Validator(
            [](std::string& word) -> std::string {
                return sheets::is_missing(word) ? "the word must not be blank or NA, which mark a "
                                                  "sample not typed"
                                                : "";
            },
            "WORD", "word"))
        ->capture_default_str();
    CLI::Option* corrected = app.add_flag("--bias-corrected", chosen.bias_corrected,
                                          "Also write first-order bias-corrected estimates");
    // The comparison writes no estimates to correct.
    CLI::Option* compare =
        app.add_flag("--compare", chosen.compare,
                     "One row per marker: the test of one Lambda across its populations")
            ->excludes(corrected);
    CLI::Option* joint =
        app.add_flag("--joint", chosen.joint,
                     "Samples form: one fit per population over all its markers (one Lambda)")
            ->excludes(corrected)
            ->excludes(compare);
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
                   "With --fit-check: the parametric bootstrap's simulations")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}))
        ->capture_default_str()
        ->needs(check);
    app.add_option("--seed", chosen.seed, "With --fit-check: the bootstrap's seed")
        ->capture_default_str()
        ->needs(check);
    app.add_option("FILE", chosen.files, "CSV inputs; standard input when none is given or for -");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        if (failure.get_exit_code() == 0) {
            app.exit(failure);  // --help or --version, on standard output
            if (!std::cout.flush()) {
                std::cerr << "allele-mle-batch: cannot write to standard output: "
                          << std::strerror(errno) << '\n';
                return EXIT_BAD_INPUT;
            }
            return 0;
        }
        std::cerr << "allele-mle-batch: " << failure.what() << "\n\n" << app.help();
        return EXIT_USAGE;
    }
    chosen.format = formats.at(format);
    if (!delimiter.empty()) {
        chosen.delimiter = delimiters.at(delimiter);
    }
    if (chosen.files.empty()) {
        chosen.files.emplace_back("-");
    }
    return std::nullopt;
}

}  // namespace allele_mle::batch
