// allele-mle-batch: reads the allele counts or typed samples of every marker
// and population from CSV files and writes the exact maximum-likelihood
// estimates of Lambda, psi and every allele frequency, with intervals.
// Nothing reaches standard output unless every input was read and every data
// set fitted without a problem.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "data_sets.h"
#include "diagnostics.h"
#include "fit.h"
#include "results_writer.h"
#include "table_reader.h"

using namespace allele_mle;
using namespace allele_mle::batch;

namespace {

constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;

struct options {
    double level = DEFAULT_LEVEL;
    output_format format = output_format::csv;
    std::vector<std::string> files;
};

void read_input(const std::string& name, data_set_builder& sets, diagnostics& errors)
{
    const bool standard_input = name == "-";
    const std::string shown = standard_input ? std::string(STDIN_NAME) : name;
    std::FILE* in = standard_input ? stdin : std::fopen(name.c_str(), "rb");
    if (in == nullptr) {
        errors.report(shown, std::string("cannot open: ") + std::strerror(errno));
        sets.lose_rows();
        return;
    }
    read_table(in, sets.add_file(shown), sets, errors);
    if (!standard_input) {
        std::fclose(in);
    }
}

std::string fit_all(const std::vector<data_set>& sets, const options& chosen,
                    const data_set_builder& names, diagnostics& errors)
{
    results_writer out(chosen.format);
    for (const data_set& set : sets) {
        try {
            out.add(set, fit(set.model, set.n, set.counts, chosen.level));
        } catch (const std::exception& failure) {
            errors.report(names.file_name(set.first.file), set.first.line,
                          describe(set.population, set.marker) + ": " + failure.what());
        }
    }
    return out.finish();
}

// Reads the options into `chosen`; returns the exit status when the program
// ends here: 0 after --help or --version, EXIT_USAGE after a wrong option.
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

int run(int argc, char** argv)
{
    options chosen;
    if (const auto status = parse_options(argc, argv, chosen)) {
        return *status;
    }
    diagnostics errors(std::cerr);
    data_set_builder sets(errors);
    for (const std::string& name : chosen.files) {
        read_input(name, sets, errors);
    }
    const std::vector<data_set> ready = sets.finish();
    const std::string text = errors.count() == 0 ? fit_all(ready, chosen, sets, errors) : "";
    if (errors.count() > 0) {
        errors.finish();
        return EXIT_BAD_INPUT;
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::cerr << "allele-mle-batch: cannot write the results: " << std::strerror(errno) << '\n';
        return EXIT_BAD_INPUT;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {  // out of memory, say
        std::cerr << "allele-mle-batch: " << failure.what() << '\n';
        return EXIT_BAD_INPUT;
    }
}
