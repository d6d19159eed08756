// The entry point R calls to turn tables into data sets: each data frame's
// columns are handed, row by row, to the same C++ that reads the batch
// program's CSV inputs (src/sheets), so that the rules for rows and every
// warning and error exist once. Rows are named as R users count them: the
// header is line 0 and data row r is line r, shown as "row r" (or
// "data[[i]] row r" among several tables).
#include <Rcpp.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "data_sets.h"
#include "diagnostics.h"
#include "sample_sets.h"
#include "table_rows.h"

namespace {

using allele_mle::sample_model;
namespace sheets = allele_mle::sheets;

// A cell of a column as the text a CSV file would hold: NA as "NA", a whole
// number in full (152, not 1.52e+02), any other number as its shortest text.
std::string cell_text(SEXP column, R_xlen_t row)
{
    switch (TYPEOF(column)) {
    case STRSXP: {
        const SEXP text = STRING_ELT(column, row);
        return text == NA_STRING ? std::string("NA") : std::string(Rf_translateCharUTF8(text));
    }
    case INTSXP: {
        const int value = INTEGER(column)[row];
        return value == NA_INTEGER ? std::string("NA") : std::to_string(value);
    }
    case LGLSXP: {
        const int value = LOGICAL(column)[row];
        return value == NA_LOGICAL ? std::string("NA") : value != 0 ? "TRUE" : "FALSE";
    }
    case REALSXP: {
        const double value = REAL(column)[row];
        if (std::isnan(value)) {
            return "NA";
        }
        // Past 1e18 no count or n is meant: the shortest text (1e+20) is
        // refused as no whole number.
        std::array<char, 64> text{};
        const bool whole = value == std::floor(value) && std::fabs(value) < 1e18;
        const auto written = whole ? std::to_chars(text.data(), text.data() + text.size(), value,
                                                   std::chars_format::fixed, 0)
                                   : std::to_chars(text.data(), text.data() + text.size(), value);
        return written.ec == std::errc() ? std::string(text.data(), written.ptr) : "NaN";
    }
    default:
        return {};
    }
}

// Names as an R character vector in UTF-8.
Rcpp::CharacterVector utf8(const std::vector<std::string>& names)
{
    Rcpp::CharacterVector out(names.size());
    for (std::size_t j = 0; j < names.size(); ++j) {
        out[static_cast<R_xlen_t>(j)] = Rcpp::String(names[j], CE_UTF8);
    }
    return out;
}

}  // namespace

// Reads the tables (a list of data frames, their factors already made
// character) named `names` ("data", or "data[[1]]", ...) into data sets,
// with the rules given. Returns the data sets (population, marker, complete,
// n, and every allele and count, those of data set i from starts[i] up to
// starts[i + 1]), and every finding shown: warning (TRUE) or error, and its
// text with its place.
//
// With `joint`, the samples are also kept apart for the joint fit: the list
// then holds `populations`, one entry per population (its name, whether it
// is complete, its markers and each marker's alleles in the order first met,
// its samples, the place of its first row, and every sample's alleles as
// three columns sample, marker and allele, 1-based, allele 0 for a marker
// typed with nothing found; a marker not typed for a sample has no entry),
// and `counts`, why the tables cannot be fitted jointly (a data set given as
// counts) or "".
// [[Rcpp::export(.read_tables)]]
Rcpp::List read_tables(const Rcpp::List& tables, const Rcpp::CharacterVector& names,
                       const std::string& none, const Rcpp::CharacterVector& missing_words,
                       const std::string& split_alleles, const std::string& population_column,
                       bool joint = false)
{
    if (names.size() != tables.size()) {
        Rcpp::stop("the tables and their names do not match");
    }
    std::vector<int> warning;
    std::vector<std::string> message;
    const bool several = tables.size() > 1 || (names.size() == 1 && names[0] != "data");
    const auto place = [several](std::string_view table, std::int64_t line) {
        const std::string name(table);
        if (line == 0) {
            return name;
        }
        return (several ? name + " row " : std::string("row ")) + std::to_string(line);
    };
    sheets::diagnostics errors(
        [&](const sheets::finding& found) {
            warning.push_back(found.warning ? 1 : 0);
            message.push_back(found.place.empty() ? found.message
                                                  : found.place + ": " + found.message);
        },
        place);
    sheets::reading_rules rules;
    rules.none_word = none;
    rules.missing_words.assign(missing_words.begin(), missing_words.end());
    rules.split_alleles = split_alleles;
    rules.population_column = population_column;
    rules.missing_words_option = "'missing_words'";
    rules.split_alleles_option = "split_alleles =";
    rules.population_column_option = "population_column =";
    if (const auto why = sheets::settle_none_word(rules)) {
        Rcpp::stop("'none': " + *why);
    }
    sheets::data_set_builder sets(errors, rules.none_word);
    sheets::sample_set_collector samples(rules.none_word);
    if (joint) {
        sets.collect_samples(&samples);
    }
    std::vector<std::string> fields;
    for (R_xlen_t t = 0; t < tables.size(); ++t) {
        const Rcpp::List table(tables[t]);
        const std::string name(names[t]);
        const Rcpp::CharacterVector columns = table.hasAttribute("names")
                                                  ? Rcpp::CharacterVector(table.names())
                                                  : Rcpp::CharacterVector(table.size());
        std::vector<std::string> header(columns.begin(), columns.end());
        R_xlen_t rows = 0;
        for (R_xlen_t c = 0; c < table.size(); ++c) {
            const SEXP column = table[c];
            const int type = TYPEOF(column);
            if (type != STRSXP && type != INTSXP && type != LGLSXP && type != REALSXP) {
                Rcpp::stop(name + ": column \"" + header[static_cast<std::size_t>(c)] +
                           "\" must be character, numeric or logical");
            }
            rows = c == 0 ? Rf_xlength(column) : rows;
        }
        sheets::table_rows reader(sets.add_file(name), sets, errors, rules);
        bool reading = reader.record(header, 0);
        for (R_xlen_t r = 0; reading && r < rows; ++r) {
            fields.clear();
            for (R_xlen_t c = 0; c < table.size(); ++c) {
                fields.push_back(cell_text(table[c], r));
            }
            reading = reader.record(fields, static_cast<std::int64_t>(r) + 1);
        }
        reader.finish(true);
        if (t % 16 == 0) {
            Rcpp::checkUserInterrupt();
        }
    }
    const std::vector<sheets::data_set> ready = sets.finish();
    errors.finish();
    std::string counts_form;
    if (joint) {
        for (const sheets::data_set& set : ready) {
            const std::string_view population = sets.names()[set.population];
            const std::string_view marker = sets.names()[set.marker];
            if (!samples.has(population, marker)) {
                counts_form = place(sets.file_name(set.first.file), set.first.line) + ": " +
                              sheets::describe(population, marker) + " is given as counts";
                break;
            }
        }
    }

    Rcpp::CharacterVector population(ready.size());
    Rcpp::CharacterVector marker(ready.size());
    Rcpp::LogicalVector complete(ready.size());
    Rcpp::NumericVector n(ready.size());
    std::vector<double> starts{0.0};
    const sheets::name_pool& names_of = sets.names();
    std::vector<std::string_view> alleles;
    std::vector<double> counts;
    for (std::size_t i = 0; i < ready.size(); ++i) {
        const sheets::data_set& set = ready[i];
        const auto at = static_cast<R_xlen_t>(i);
        population[at] = Rcpp::String(std::string(names_of[set.population]), CE_UTF8);
        marker[at] = Rcpp::String(std::string(names_of[set.marker]), CE_UTF8);
        complete[at] = set.model == sample_model::complete;
        n[at] = static_cast<double>(set.n);
        for (const sheets::name_id allele : set.alleles) {
            alleles.push_back(names_of[allele]);
        }
        for (const std::int64_t count : set.counts) {
            counts.push_back(static_cast<double>(count));
        }
        starts.push_back(static_cast<double>(counts.size()));
    }
    Rcpp::CharacterVector allele(alleles.size());
    for (std::size_t j = 0; j < alleles.size(); ++j) {
        allele[static_cast<R_xlen_t>(j)] = Rcpp::String(std::string(alleles[j]), CE_UTF8);
    }
    Rcpp::CharacterVector text(message.size());
    for (std::size_t j = 0; j < message.size(); ++j) {
        text[static_cast<R_xlen_t>(j)] = Rcpp::String(message[j], CE_UTF8);
    }
    Rcpp::List out = Rcpp::List::create(
        Rcpp::Named("population") = population, Rcpp::Named("marker") = marker,
        Rcpp::Named("complete") = complete, Rcpp::Named("n") = n,
        Rcpp::Named("starts") = Rcpp::wrap(starts), Rcpp::Named("allele") = allele,
        Rcpp::Named("count") = Rcpp::wrap(counts),
        Rcpp::Named("warning") = Rcpp::LogicalVector(warning.begin(), warning.end()),
        Rcpp::Named("message") = text);
    if (joint) {
        const std::vector<sheets::population_samples> gathered = samples.finish();
        Rcpp::List populations(gathered.size());
        R_xlen_t next = 0;
        for (const sheets::population_samples& p : gathered) {
            Rcpp::List alleles_of(p.alleles.size());
            for (std::size_t l = 0; l < p.alleles.size(); ++l) {
                alleles_of[static_cast<R_xlen_t>(l)] = utf8(p.alleles[l]);
            }
            std::vector<int> sample_at;
            std::vector<int> marker_at;
            std::vector<int> allele_at;
            for (std::size_t i = 0; i < p.sets.size(); ++i) {
                for (std::size_t l = 0; l < p.sets[i].size(); ++l) {
                    const auto& set = p.sets[i][l];
                    if (!set) {
                        continue;
                    }
                    const auto add = [&](int a) {
                        sample_at.push_back(static_cast<int>(i) + 1);
                        marker_at.push_back(static_cast<int>(l) + 1);
                        allele_at.push_back(a);
                    };
                    if (set->empty()) {
                        add(0);
                    }
                    for (const std::uint32_t a : *set) {
                        add(static_cast<int>(a) + 1);
                    }
                }
            }
            const sheets::source& first = p.first.front();
            populations[next++] = Rcpp::List::create(
                Rcpp::Named("population") = Rcpp::String(p.population, CE_UTF8),
                Rcpp::Named("complete") = p.uninfected, Rcpp::Named("markers") = utf8(p.markers),
                Rcpp::Named("alleles") = alleles_of, Rcpp::Named("samples") = utf8(p.samples),
                Rcpp::Named("place") =
                    Rcpp::String(place(sets.file_name(first.file), first.line), CE_UTF8),
                Rcpp::Named("sample") = Rcpp::wrap(sample_at),
                Rcpp::Named("marker") = Rcpp::wrap(marker_at),
                Rcpp::Named("allele") = Rcpp::wrap(allele_at));
        }
        out["populations"] = populations;
        out["counts"] = counts_form;
    }
    return out;
}
