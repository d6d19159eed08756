/*
 * Runs the --joint mode: for each population, fits one Lambda over all its markers and writes the
 * estimates into a results table and, when their files are named, the per-sample infection counts
 * and the bootstrap check of the model into two more tables. A population whose fit throws is
 * reported at its first source line and the loop goes on to the next. write_whole_file puts a text
 * into a named file, replacing a regular file through a temporary and rename, and writing through
 * anything else.
 */
#include "joint_run.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "fit_check.h"
#include "joint_fit.h"
#include "moi.h"
#include "name_order.h"
#include "tabular.h"

namespace allele_mle::batch {
namespace {

using tabular::format_number;

std::string population_name(const std::string& population)
{
    // An empty population name stands for the samples as a whole in messages.
    return population.empty() ? std::string("the samples")
                              : "population " + sheets::quoted(population);
}

}  // namespace

joint_texts fit_jointly(const std::vector<sheets::population_samples>& populations,
                        const options& chosen, const sheets::data_set_builder& names,
                        sheets::diagnostics& errors)
{
    // All three tables are built and finished on each call; the per-sample and check tables get
    // rows only when their files were named.
    tabular::table_writer results(chosen.format, {{"population"},
                                                  {"model"},
                                                  {"n", true},
                                                  {"markers", true},
                                                  {"parameter"},
                                                  {"marker"},
                                                  {"allele"},
                                                  {"estimate", true},
                                                  {"lower", true},
                                                  {"upper", true},
                                                  {"status"}});
    tabular::table_writer per_sample(chosen.format, {{"population"},
                                                     {"sample"},
                                                     {"markers", true},
                                                     {"alleles_max", true},
                                                     {"moi_mean", true},
                                                     {"moi_mode", true},
                                                     {"moi_lower", true},
                                                     {"moi_upper", true},
                                                     {"p_single", true}});
    tabular::table_writer check(chosen.format, {{"population"},
                                                {"marker"},
                                                {"alleles_found"},
                                                {"observed", true},
                                                {"expected", true},
                                                {"statistic", true},
                                                {"p_value", true}});
    // Numbers to --digits significant digits, or as the format writes them.
    const int digits = chosen.digits.value_or(tabular::default_digits(chosen.format));
    for (const sheets::population_samples& population : populations) {
        try {
            // A population with the uninfected flag set takes the complete model, others the
            // partial one. in_name_order returns the data in its own order, with marker_at and
            // allele_at mapping the population's indices into it.
            const joint::named_data c = joint::in_name_order(
                population.uninfected ? sample_model::complete : sample_model::partial,
                population.markers, population.alleles, population.sets);
            const joint::joint_result fitted =
                joint::fit_joint(c.data, chosen.level, true, joint::on_threads(chosen.threads));
            const std::string model(name_of(c.data.model));
            const std::string n = std::to_string(population.samples.size());
            const std::string markers = std::to_string(population.markers.size());
            const std::string status(name_of(fitted.status));
            // Every row of one population repeats its name, model, n, marker count and fit status;
            // only the parameter, marker, allele and estimate change.
            const auto row = [&](std::string_view parameter, const std::string& marker,
                                 const std::string& allele, const estimate& e) {
                results.add_row({population.population, model, n, markers, std::string(parameter),
                                 marker, allele, format_number(e.value, digits),
                                 format_number(e.lower, digits), format_number(e.upper, digits),
                                 status});
            };
            // Rows run lambda, psi, then every allele frequency in the population's own marker and
            // allele order, each looked up through the maps into name order.
            row("lambda", "", "", fitted.lambda);
            row("psi", "", "", fitted.psi);
            for (std::size_t l = 0; l < population.markers.size(); ++l) {
                const auto& estimates = fitted.frequencies[c.marker_at[l]];
                for (std::size_t a = 0; a < population.alleles[l].size(); ++a) {
                    row("frequency", population.markers[l], population.alleles[l][a],
                        estimates[c.allele_at[l][a]]);
                }
            }
            if (!chosen.per_sample.empty()) {
                const auto moi = joint::moi_per_sample(c.data, fitted, chosen.level);
                // moi[i] is written against population.samples[i], so the two lists share their
                // order.
                for (std::size_t i = 0; i < moi.size(); ++i) {
                    const joint::moi_summary& s = moi[i];
                    per_sample.add_row(
                        {population.population, population.samples[i], std::to_string(s.markers),
                         std::to_string(s.alleles_max), format_number(s.mean, digits),
                         format_number(s.mode, digits), format_number(s.lower, digits),
                         format_number(s.upper, digits), format_number(s.p_single, digits)});
                }
            }
            if (!chosen.fit_check.empty()) {
                const joint::fit_check_result result =
                    joint::check_fit(c.data, fitted, chosen.simulations, chosen.seed,
                                     joint::on_threads(chosen.threads));
                // Each marker scans every category and keeps those of that marker, so check rows
                // are grouped by marker in the population's order.
                for (std::size_t l = 0; l < population.markers.size(); ++l) {
                    for (const joint::check_category& category : result.categories) {
                        if (category.marker != c.marker_at[l]) {
                            continue;
                        }
                        // The expected cell is left empty when result.statistic tests false; the
                        // statistic and p-value repeat on every category row of the population.
                        check.add_row(
                            {population.population, population.markers[l],
                             joint::label_of(category), format_number(category.observed, digits),
                             result.statistic ? format_number(category.expected, digits) : "",
                             format_number(result.statistic, digits),
                             format_number(result.p_value, digits)});
                    }
                }
            }
        } catch (const std::exception& failure) {
            // Reported at the first source line of the population's data, named by
            // population_name.
            const sheets::source& at = population.first.front();
            errors.report(names.file_name(at.file), at.line,
                          population_name(population.population) + ": " + failure.what());
        }
    }
    return {results.finish(), per_sample.finish(), check.finish()};
}

std::optional<std::string> write_whole_file(const std::string& name, const std::string& text)
{
    struct stat about {};
    // lstat does not follow links, so a symbolic link counts as not regular; a name that does not
    // exist yet fails lstat and takes the temporary path.
    if (lstat(name.c_str(), &about) == 0 && !S_ISREG(about.st_mode)) {
        // A link, a device or a pipe (/dev/stdout, say) must not be
        // replaced: written through as it is.
        std::FILE* out = std::fopen(name.c_str(), "wb");
        if (out == nullptr) {
            return std::strerror(errno);
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        if (std::fclose(out) != 0 || !written) {
            return std::strerror(errno);
        }
        return std::nullopt;
    }
    // The temporary sits beside the target, so the rename stays on one file system; mkstemp
    // replaces the six X's, out.csv becoming out.csv. followed by six random characters.
    std::string temporary = name + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        return std::strerror(errno);
    }
    std::FILE* out = fdopen(descriptor, "wb");
    if (out == nullptr) {
        const std::string why = std::strerror(errno);
        close(descriptor);
        // On any failure the temporary is removed, leaving the target as it was.
        std::remove(temporary.c_str());
        return why;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Saved before fclose can change errno, so a failed write reports its own error.
    const int saved = errno;
    if (std::fclose(out) != 0 || !written) {
        const std::string why = std::strerror(written ? errno : saved);
        std::remove(temporary.c_str());
        return why;
    }
    // rename replaces the target in one step: a reader sees either the old file or the new one,
    // never part of it.
    if (std::rename(temporary.c_str(), name.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(temporary.c_str());
        return why;
    }
    return std::nullopt;
}

}  // namespace allele_mle::batch
