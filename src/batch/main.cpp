// allele-mle-batch: reads the allele counts or typed samples of every marker
// and population from CSV files and writes the exact maximum-likelihood
// estimates of Lambda, psi and every allele frequency, with intervals (and,
// with --bias-corrected, their first-order bias-corrected values), or with
// --compare the test of one Lambda across the populations of each marker.
// Nothing reaches standard output unless every input was read and every data
// set fitted without a problem.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bias_correction.h"
#include "command_line.h"
#include "comparison.h"
#include "data_sets.h"
#include "diagnostics.h"
#include "fit.h"
#include "in_order.h"
#include "joint_run.h"
#include "results_writer.h"
#include "sample_sets.h"
#include "table_reader.h"

using namespace allele_mle;
using namespace allele_mle::batch;
using namespace allele_mle::sheets;

namespace {

void read_input(const std::string& name, const reading_rules& rules, data_set_builder& sets,
                diagnostics& errors)
{
    const bool standard_input = name == "-";
    const std::string shown = standard_input ? std::string(STDIN_NAME) : name;
    std::FILE* in = standard_input ? stdin : std::fopen(name.c_str(), "rb");
    if (in == nullptr) {
        errors.report(shown, std::string("cannot open: ") + std::strerror(errno));
        sets.lose_rows();
        return;
    }
    read_table(in, sets.add_file(shown), sets, errors, rules);
    if (!standard_input) {
        std::fclose(in);
    }
}

// A data set's rows, or why it could not be fitted.
struct fitted {
    std::string rows;
    std::optional<std::string> failure;
};

// Fits every data set into `out`.
void fit_all(const std::vector<data_set>& sets, const options& chosen,
             const data_set_builder& names, diagnostics& errors, results_writer& out)
{
    const auto work = [&](const std::size_t i) {
        const data_set& set = sets[i];
        fitted done;
        try {
            const fit_result result = fit(set.model, set.n, set.counts, chosen.level);
            done.rows =
                chosen.bias_corrected
                    ? out.rows(set, result, bias_corrected(set.model, set.n, set.counts, result))
                    : out.rows(set, result);
        } catch (const std::exception& failure) {
            done.failure = failure.what();
        }
        return done;
    };
    // In the data sets' order, as every problem is reported.
    const auto take = [&](const std::size_t i, fitted&& done) {
        if (!done.failure) {
            out.add_rows(done.rows);
            return;
        }
        const data_set& set = sets[i];
        errors.report(names.file_name(set.first.file), set.first.line,
                      describe(names.names()[set.population], names.names()[set.marker]) + ": " +
                          *done.failure);
    };
    in_order<fitted>(sets.size(), chosen.threads, work, take);
}

// --joint needs each sample's alleles: a data set of the counts form has
// lost them. Says which, or nothing.
std::optional<std::string> joint_refuses_counts(const std::vector<data_set>& ready,
                                                const sample_set_collector& samples,
                                                const data_set_builder& names)
{
    for (const data_set& set : ready) {
        const std::string_view population = names.names()[set.population];
        const std::string_view marker = names.names()[set.marker];
        if (!samples.has(population, marker)) {
            return "--joint takes the samples form only (sample, marker, allele), since counts "
                   "lose which alleles each sample shows at each marker; " +
                   names.where(set.first) + ": " + describe(population, marker) +
                   " is given as counts";
        }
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
    data_set_builder sets(errors, chosen.reading.none_word);
    sample_set_collector samples(chosen.reading.none_word);
    if (chosen.joint) {
        sets.collect_samples(&samples);
    }
    for (const std::string& name : chosen.files) {
        read_input(name, chosen.reading, sets, errors);
    }
    const std::vector<data_set> ready = sets.finish();
    if (chosen.joint) {
        if (const auto counts = joint_refuses_counts(ready, samples, sets)) {
            errors.finish();
            std::cerr << "allele-mle-batch: " << *counts << '\n';
            return EXIT_USAGE;
        }
    }
    // The results wait, in memory or in a temporary file, until every data
    // set is fitted; the comparison's and the joint fit's are short.
    std::string text;
    joint_texts joint;
    results_writer results(chosen.format, sets.names(), chosen.bias_corrected, chosen.digits);
    if (errors.count() == 0) {
        if (chosen.joint) {
            joint = fit_jointly(samples.finish(), chosen, sets, errors);
            text = joint.results;
        } else if (chosen.compare) {
            text = compare_markers(ready, chosen.level, chosen.format, sets, errors, chosen.digits,
                                   chosen.threads);
        } else {
            fit_all(ready, chosen, sets, errors, results);
        }
    }
    errors.finish();  // warnings too, which do not stop the results
    if (errors.count() > 0) {
        return EXIT_BAD_INPUT;
    }
    for (const auto& [file, content] : {std::pair{&chosen.per_sample, &joint.per_sample},
                                        {&chosen.fit_check, &joint.fit_check}}) {
        if (file->empty()) {
            continue;
        }
        if (*file == "-") {  // after the results, on standard output
            text += *content;
            continue;
        }
        if (const auto why = write_whole_file(*file, *content)) {
            std::cerr << "allele-mle-batch: cannot write " << *file << ": " << *why << '\n';
            return EXIT_BAD_INPUT;
        }
    }
    const bool written = chosen.compare || chosen.joint
                             ? std::fwrite(text.data(), 1, text.size(), stdout) == text.size()
                             : results.finish(stdout);
    if (!written || std::fflush(stdout) != 0) {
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
    } catch (const std::bad_alloc&) {
        std::cerr << "allele-mle-batch: out of memory\n";
        return EXIT_BAD_INPUT;
    } catch (const std::exception& failure) {
        std::cerr << "allele-mle-batch: " << failure.what() << '\n';
        return EXIT_BAD_INPUT;
    }
}
