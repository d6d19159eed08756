/*
 * Reads one delimited table into the data set builder through table_rows, and chooses the
 * delimiter from the header line when none is given. read_csv_records drives the reading: it calls
 * the header callback, which fixes the delimiter, then the record callback for each row. The
 * record callback stops feeding rows once table_rows declines to go on. Afterwards the leftover
 * problem, an empty input or the delimiter note is reported, and table_rows is finished.
 */
#include "table_reader.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "csv_records.h"

namespace allele_mle::sheets {
namespace {

// The fields of one header line split at `delimiter` outside double quotes,
// quotes removed and doubled quotes read as one; the line end is no part of
// the last field.
std::vector<std::string> split_header(std::string_view line, char delimiter)
{
    // Both "\r\n" and "\n" line endings are dropped.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // Starting with one empty field makes an empty line give one empty field, and a trailing
    // delimiter give an empty last field.
    std::vector<std::string> fields(1);
    bool quoted_field = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Inside quotes, a doubled quote stands for one quote: the header `"a""b",c` split at
            // commas gives a"b and c.
            if (quoted_field && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted_field = !quoted_field;
            }
        } else if (c == delimiter && !quoted_field) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace

char delimiter_for_header(std::string_view header, const reading_rules& rules, std::string& note)
{
    constexpr std::array<char, 3> candidates = {',', ';', '\t'};
    std::array<std::vector<std::string>, 3> split;
    // The first candidate that splits the header into a valid one wins, tried in the order comma,
    // semicolon, tab.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        split[i] = split_header(header, candidates[i]);
        if (is_valid_header(split[i], rules)) {
            return candidates[i];
        }
    }
    std::size_t standing = 0;  // candidates that split the line
    for (const auto& fields : split) {
        standing += fields.size() > 1 ? 1 : 0;
    }
    // A note is written only when two or more candidates split the line yet none gives a valid
    // header; it lists what each candidate gives.
    if (standing > 1) {
        note = "none of comma, semicolon and tab splits the header into columns of either form:";
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            note += i > 0 ? "; a " : " a ";
            note += delimiter_name(candidates[i]);
            note += " gives ";
            note += listed_columns(split[i]);
        }
        note += "; give the delimiter with --delimiter";
    }
    // With no valid split, choose_delimiter decides from the header alone.
    return choose_delimiter(header);
}

void read_table(std::FILE* in, std::uint32_t file, data_set_builder& sets, diagnostics& errors,
                const reading_rules& rules)
{
    std::optional<table_rows> rows;
    reading_rules chosen = rules;
    std::string note;
    if (rules.delimiter != CHOOSE_DELIMITER) {
        // With a given delimiter, table_rows is made at once; otherwise the header callback makes
        // it once the delimiter is chosen.
        rows.emplace(file, sets, errors, chosen);
    }
    bool reading = true;
    const auto problem = read_csv_records(
        in, rules.delimiter,
        [&](std::span<const std::string> fields, std::int64_t line) {
            if (reading) {
                // Once record() returns false, no further row reaches table_rows.
                reading = rows->record(fields, line);
            }
        },
        [&](std::string_view header) {
            chosen.delimiter = delimiter_for_header(header, rules, note);
            rows.emplace(file, sets, errors, chosen);
            return chosen.delimiter;
        });
    // With no header line the callback never ran, so table_rows is made with the delimiter still
    // as given.
    if (!rows) {  // nothing read, not even a header line
        rows.emplace(file, sets, errors, chosen);
    }
    // The note is shown at the header's line, and only when table_rows stopped the reading.
    if (!reading && !note.empty()) {
        rows->report(rows->header_line(), note);
    }
    // A reading problem also means rows may be lost from any data set, so no data set is checked
    // as a whole.
    if (problem && reading) {  // past a bad header the input is not read
        rows->report(problem->line, problem->message);
        sets.lose_rows();
    } else if (!rows->saw_header()) {
        rows->report(1, "the input is empty; a header row is expected");
    }
    // finish() is told whether the input was read without a problem.
    rows->finish(!problem);
}

}  // namespace allele_mle::sheets
