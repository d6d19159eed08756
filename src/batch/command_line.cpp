#include "command_line.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace allele_mle::batch {

std::optional<int> parse_options(int argc, char** argv, options& chosen)
{
    CLI::App app{
        "Exact maximum-likelihood estimates of Lambda, psi and the allele frequencies,\n"
        "with intervals, for every marker and population of CSV files.",
        "allele-mle-batch"};
    app.set_version_flag("--version", "allele-mle-batch 1.0.0");
    app.add_option("--level", chosen.level, "Confidence level of the intervals, 0 < X < 1")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const double level = std::strtod(text.c_str(), nullptr);
                return level > 0.0 && level < 1.0 ? "" : "the level must lie between 0 and 1";
            },
            "0<X<1", "level"))
        ->default_str("0.95");
    const std::map<std::string, output_format> formats = {
        {"csv", output_format::csv}, {"tsv", output_format::tsv}, {"table", output_format::table}};
    std::string format = "csv";
    app.add_option("--format", format, "Output format: csv, tsv or table (aligned columns)")
        ->check(CLI::IsMember({"csv", "tsv", "table"}))
        ->capture_default_str();
    app.add_flag("--bias-corrected", chosen.bias_corrected,
                 "Also write first-order bias-corrected estimates");
    app.add_option("FILE", chosen.files, "CSV inputs; standard input when none is given or for -");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        if (failure.get_exit_code() == 0) {
            return app.exit(failure);  // --help or --version, on standard output
        }
        std::cerr << "allele-mle-batch: " << failure.what() << "\n\n" << app.help();
        return EXIT_USAGE;
    }
    chosen.format = formats.at(format);
    if (chosen.files.empty()) {
        chosen.files.emplace_back("-");
    }
    return std::nullopt;
}

}  // namespace allele_mle::batch
