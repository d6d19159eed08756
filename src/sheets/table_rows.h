// The rows of one table of either form, turned into the data sets by the
// rules every front end shares: the batch program feeds it the records of a
// CSV input (table_reader.h), the R package the columns of a data frame. It
// needs no CSV library.
//
// The first record is the header, which names the form:
// - counts form: marker, allele, count, and exactly one of hosts (a complete
//   sample) or infected (only infected hosts); optionally population;
// - samples form: sample, marker, allele; optionally population. An allele
//   that is blank or one of the missing words (NA, N/A, -, ...) is missing:
//   the sample was not typed there and the row counts nowhere.
// Columns stand in any order, their names are matched exactly (the
// population column's name can be chosen), and other columns are ignored,
// with a warning for those that look like a grouping of the rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data_sets.h"
#include "diagnostics.h"

namespace allele_mle::sheets {

// The words that, besides a blank field, mean "not typed", matched ignoring
// letter case and white space at either end.
inline constexpr std::string_view DEFAULT_MISSING_WORDS[] = {"NA", "N/A", "#N/A", "-", "."};

// How the rows of a table are read, and how messages name the options that
// change it (the batch program's options, or the R functions' arguments).
struct reading_rules {
    std::string none_word = std::string(DEFAULT_NONE_WORD);
    std::vector<std::string> missing_words{std::begin(DEFAULT_MISSING_WORDS),
                                           std::end(DEFAULT_MISSING_WORDS)};
    // Characters that separate several alleles of one sample in one cell of
    // the samples form; empty: such a cell is an error.
    std::string split_alleles;
    std::string population_column = "population";
    // The input's field delimiter, when it has one: a ';' inside a cell of
    // a table delimited by ';' is no separator of alleles.
    char delimiter = '\0';

    std::string missing_words_option = "--missing-words";
    std::string split_alleles_option = "--split-alleles";
    std::string population_column_option = "--population-column";
};

// Settles the none word against the missing words: a blank word, or NA (how
// every sheet and R write a missing value), cannot be it, and the reason is
// returned; another missing word chosen as the none word is no longer read
// as missing.
std::optional<std::string> settle_none_word(reading_rules& rules);

// How a whole number of the input reads: digits only, no sign, no spaces, no
// decimal point; leading zeros are allowed.
struct whole_number {
    enum class status { ok, empty, not_whole, too_large };
    status state = status::ok;
    std::int64_t value = 0;  // when ok: 0 to MAX_HOSTS
};
whole_number parse_whole(std::string_view text);

// Whether a field of the input stands for no value: blank (empty or white
// space only) or one of `words`, ignoring letter case and white space at
// either end.
bool is_missing(std::string_view text, std::span<const std::string> words);
// The same with the default words.
bool is_missing(std::string_view text);

// Whether `names` make a header of either form under `rules`, with no
// problem: what the choice of a delimiter asks of each candidate.
bool is_valid_header(std::span<const std::string> names, const reading_rules& rules);

// `"locus", "allele", "n"`: the first columns of a header as messages list
// them, and how many more there are.
std::string listed_columns(std::span<const std::string> names);

// Reads one table, record by record, into `sets`, the table registered there
// as `file`, reporting each problem at its line.
class table_rows {
public:
    table_rows(std::uint32_t file, data_set_builder& sets, diagnostics& errors,
               const reading_rules& rules);
    ~table_rows();
    table_rows(const table_rows&) = delete;
    table_rows& operator=(const table_rows&) = delete;

    // The header first, then each row. Returns false once the rest of the
    // table cannot be read (a header with a problem).
    bool record(std::span<const std::string> fields, std::int64_t line);

    bool saw_header() const;
    // The line of the header, once seen.
    std::int64_t header_line() const;

    // A problem with the table at a line.
    void report(std::int64_t line, std::string_view message);

    // Ends the table. When it was read whole (no syntax or read error cut
    // it short), warns of a table without a row of data, and sums up the
    // spellings of missing values met.
    void finish(bool read_whole);

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace allele_mle::sheets
