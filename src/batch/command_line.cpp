#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "in_order.h"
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
    app.add_flag("--compare", chosen.compare,
                 "One row per marker: the test of one Lambda across its populations")
        ->excludes(corrected);
    chosen.threads = default_threads();
    app.add_option("--threads", chosen.threads,
                   "Threads that fit at once; the results do not depend on it")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const bool digits = !text.empty() && text.size() <= 3 &&
                                    text.find_first_not_of("0123456789") == std::string::npos;
                const long threads = digits ? std::strtol(text.c_str(), nullptr, 10) : 0;
                return threads >= 1 && threads <= 256
                           ? ""
                           : "the number of threads must be from 1 to 256";
            },
            "", "threads"))
        ->type_name("T")
        ->default_str("the cores");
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
