/*
 * Turns the records of one table, header first, into counts or samples added to a
 * data_set_builder, and reports each problem through diagnostics at its line. read_header matches
 * the header's column names exactly against the two forms and yields a layout of column positions,
 * or problems that stop the table. table_rows::record keeps that layout in its state and sends
 * each later row through row to counts_row or samples_row. Those check the fields and either add
 * them to the sets or spoil the row's data set. Missing values are judged by is_missing against
 * the rules' words, and the less usual spellings met are tallied so that finish can sum them up
 * once the table was read whole.
 */
#include "table_rows.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "similar_names.h"

namespace allele_mle::sheets {

// Reads the digits left to right and stops as soon as the value passes MAX_HOSTS, so a long run of
// digits cannot overflow. Because of that early stop, "99999999999999999999x" reports too_large
// rather than not_whole. "007" reads as 7, while "+7", " 7" and "7.0" are not_whole.
whole_number parse_whole(std::string_view text)
{
    using enum whole_number::status;
    if (text.empty()) {
        return {empty};
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return {not_whole};
        }
        // MAX_HOSTS * 10 + 9 stays far inside 64 bits.
        value = value * 10 + (c - '0');
        if (value > MAX_HOSTS) {
            return {too_large};
        }
    }
    return {ok, value};
}

namespace {

constexpr std::string_view SPACES = " \t\n\r\v\f";

// Empty or white space only.
bool is_blank(std::string_view text)
{
    // The empty string counts as blank too, since find_first_not_of then finds nothing.
    return text.find_first_not_of(SPACES) == std::string_view::npos;
}

std::string_view trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(SPACES);
    if (first == std::string_view::npos) {
        return {};
    }
    // The length runs from the first to the last character that is not white space, both included:
    // for "  ab " first is 2 and last is 3, so two characters are kept.
    return text.substr(first, text.find_last_not_of(SPACES) - first + 1);
}

// Equal ignoring ASCII letter case.
bool same_letters(std::string_view a, std::string_view b)
{
    // Only the ASCII capitals are lowered, by adding 32; any other byte, such as one of a UTF-8
    // letter, must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool is_missing(std::string_view text, std::span<const std::string> words)
{
    // Both the field and each word are trimmed before the comparison, so " n/a " matches the word
    // "N/A". An empty or all-white field is missing whatever the words are.
    const std::string_view core = trim(text);
    return core.empty() || std::any_of(words.begin(), words.end(), [&](const std::string& word) {
               return same_letters(core, trim(word));
           });
}

bool is_missing(std::string_view text)
{
    // Built once, on the first call, from DEFAULT_MISSING_WORDS and kept for later calls, since
    // the span form takes std::string elements.
    static const std::vector<std::string> words(std::begin(DEFAULT_MISSING_WORDS),
                                                std::end(DEFAULT_MISSING_WORDS));
    return is_missing(text, words);
}

std::optional<std::string> settle_none_word(reading_rules& rules)
{
    // Both checks work on the trimmed word, so " na " is refused like "NA". The string returned is
    // the reason, and rules is left unchanged in that case.
    if (is_blank(rules.none_word) || same_letters(trim(rules.none_word), "NA")) {
        return "the word for nothing found must not be blank or NA, which mark a sample not "
               "typed";
    }
    // Removes every missing word equal to the none word, ignoring case and end spaces. With the
    // none word "-", the default word "-" is dropped, so a cell "-" is no longer read as not
    // typed.
    std::erase_if(rules.missing_words, [&](const std::string& word) {
        return same_letters(trim(word), trim(rules.none_word));
    });
    return std::nullopt;
}

namespace {

// The largest size_t is never a valid column index, so it marks a column the header lacks.
constexpr std::size_t ABSENT = static_cast<std::size_t>(-1);

enum class table_form { counts, samples };

// Where each column of interest stands in a row.
struct layout {
    table_form form = table_form::counts;
    sample_model model = sample_model::complete;  // counts form: hosts or infected
    // The header's column count; every data row must have exactly this many fields.
    std::size_t width = 0;
    std::size_t population = ABSENT;
    std::size_t marker = ABSENT;
    std::size_t allele = ABSENT;
    std::size_t count = ABSENT;
    // The hosts column and the infected column both land here; model tells which one it was.
    std::size_t n = ABSENT;  // hosts or infected
    std::size_t sample = ABSENT;
};

constexpr std::string_view COUNTS_COLUMNS = "marker, allele, count, and hosts or infected";
constexpr std::string_view SAMPLES_COLUMNS = "sample, marker, allele";
// The names reserved for the forms' own columns; header_names also offers them as near matches for
// columns whose names are slightly off.
constexpr std::array<std::string_view, 6> FORM_COLUMNS = {"marker", "allele",   "count",
                                                          "hosts",  "infected", "sample"};
// Columns that, unused, most likely group the rows into populations.
constexpr std::array<std::string_view, 9> GROUPING_COLUMNS = {
    "population", "site", "village", "region", "district", "country", "location", "study", "year"};
// How many of the columns read a message lists.
constexpr std::size_t MAX_LISTED = 20;
// What separates several alleles written in one cell.
constexpr std::string_view ALLELE_SEPARATORS = "/+;|";

// A name that is missing, as messages say it: `marker is empty`, `marker " "
// is blank`, `marker is NA`, `marker "N/A" is read as missing`.
std::string missing_text(std::string_view column, std::string_view text)
{
    // Three cases: an empty field; the exact text NA; and any other field, which is quoted and
    // called blank when it is only white space, or else read as missing (such as "na" or "N/A").
    const std::string name(column);
    if (text.empty()) {
        return name + " is empty";
    }
    if (text == "NA") {
        return name + " is NA";
    }
    return name + " " + quoted(text) + (is_blank(text) ? " is blank" : " is read as missing");
}

// The header's columns as read, and for each that is no known column, the
// known column it differs from only by case or surrounding white space.
struct header_names {
    // A view of the caller's names, so a header_names must not outlive them.
    std::span<const std::string> names;
    std::vector<std::string> known;
    std::vector<std::string_view> near;

    // The population column's chosen name joins the known names, so a near miss of it is hinted as
    // well. A name found exactly among the known ones keeps an empty near entry; otherwise the
    // first known name with the same folded form is kept.
    header_names(std::span<const std::string> read, const reading_rules& rules)
        : names(read), known(FORM_COLUMNS.begin(), FORM_COLUMNS.end()), near(read.size())
    {
        known.push_back(rules.population_column);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (std::find(known.begin(), known.end(), names[i]) != known.end()) {
                continue;
            }
            const std::string key = folded(names[i]);
            for (const std::string& name : known) {
                if (folded(name) == key) {
                    near[i] = name;
                    break;
                }
            }
        }
    }

    // `; column " count" would be "count"` for each column near `wanted`
    // (any known column when `wanted` is empty).
    std::string hints(std::initializer_list<std::string_view> wanted) const
    {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // An empty wanted list keeps every near match; otherwise only those whose known name
            // is listed, so a missing "count" gets hints about near misses of "count" alone.
            if (!near[i].empty() && (wanted.size() == 0 || std::find(wanted.begin(), wanted.end(),
                                                                     near[i]) != wanted.end())) {
                text += "; column " + quoted(names[i]) + " would be " + quoted(near[i]);
            }
        }
        return text;
    }
};

}  // namespace

// `"locus", "allele", "n"`, up to MAX_LISTED of them.
std::string listed_columns(std::span<const std::string> names)
{
    std::string text;
    // With 25 names, the first 20 are quoted and " and 5 more" is added.
    for (std::size_t i = 0; i < names.size() && i < MAX_LISTED; ++i) {
        text += (i > 0 ? ", " : "") + quoted(names[i]);
    }
    if (names.size() > MAX_LISTED) {
        text += " and " + std::to_string(names.size() - MAX_LISTED) + " more";
    }
    return text;
}

namespace {

// What a header says: where the columns stand, or its problems; and the
// warnings of a header that is used.
struct header_reading {
    std::optional<layout> columns;
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
};

// The order of checks matters. A reserved population name, or a header that mixes both forms or
// has neither, returns at once, since nothing else can be judged. The checks for each form's
// columns are all made, so every missing column is reported. Warnings are worked out only when no
// problem was found, and columns is set only then.
header_reading read_header(std::span<const std::string> names, const reading_rules& rules)
{
    header_reading out;
    layout at;
    at.width = names.size();
    const std::string& population = rules.population_column;
    // Exact names mapped to the layout field each fills; hosts and infected share at.n.
    const std::array<std::pair<std::string_view, std::size_t*>, 7> known = {{
        {population, &at.population},
        {"marker", &at.marker},
        {"allele", &at.allele},
        {"count", &at.count},
        {"hosts", &at.n},
        {"infected", &at.n},
        {"sample", &at.sample},
    }};
    // A form's own column cannot name the populations as well: it would be
    // read as one or the other, and reported missing as the other.
    if (std::find(FORM_COLUMNS.begin(), FORM_COLUMNS.end(), population) != FORM_COLUMNS.end()) {
        std::string reserved;
        for (const std::string_view name : FORM_COLUMNS) {
            reserved += (reserved.empty() ? "" : ", ") + std::string(name);
        }
        out.problems.push_back("column " + quoted(population) + ", given by " +
                               rules.population_column_option +
                               " as the population column, is a name the forms reserve for their "
                               "own columns (" +
                               reserved + "); the population column must be another");
        return out;
    }
    const header_names read(names, rules);
    std::size_t hosts = ABSENT;
    std::size_t infected = ABSENT;
    bool fine = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (const auto& [name, column] : known) {
            if (names[i] != name) {
                continue;
            }
            // Since hosts and infected both point at at.n, each gets its own tracker here. That
            // way a header with one of each is not taken as a repeat, and the case of both can be
            // reported later.
            std::size_t& seen = name == "hosts" ? hosts : name == "infected" ? infected : *column;
            // A repeated column is reported and its later position is kept; the loop goes on, so
            // every repeat is named.
            if (seen != ABSENT) {
                out.problems.push_back("column " + quoted(name) + " is repeated in the header");
                fine = false;
            }
            seen = i;
            break;  // a population column named "marker" is the marker
        }
    }
    // Any one of count, hosts or infected makes the counts form, so a header with "hosts" but no
    // "count" is a counts header reported as lacking count.
    const bool counts = at.count != ABSENT || hosts != ABSENT || infected != ABSENT;
    const bool samples = at.sample != ABSENT;
    if (counts && samples) {
        out.problems.emplace_back(
            "the header has both \"sample\" (samples form) and \"count\", \"hosts\" or "
            "\"infected\" (counts form); a file has one form");
        return out;
    }
    if (!counts && !samples) {
        out.problems.push_back("the header is of neither form: the counts form has columns " +
                               std::string(COUNTS_COLUMNS) + "; the samples form has " +
                               std::string(SAMPLES_COLUMNS) + "; the columns read are " +
                               listed_columns(names) + read.hints({}));
        return out;
    }
    at.form = counts ? table_form::counts : table_form::samples;
    const std::string columns = counts ? " (counts form: " + std::string(COUNTS_COLUMNS) + ")"
                                       : " (samples form: " + std::string(SAMPLES_COLUMNS) + ")";
    // The pairs hold copies of the positions, taken after the loop above filled them.
    for (const auto& [name, column] : {std::pair{"marker", at.marker}, {"allele", at.allele}}) {
        if (column == ABSENT) {
            out.problems.push_back("column " + quoted(name) + " is missing" + columns +
                                   read.hints({name}));
            fine = false;
        }
    }
    if (counts) {
        if (at.count == ABSENT) {
            out.problems.push_back("column \"count\" is missing" + columns + read.hints({"count"}));
            fine = false;
        }
        if (hosts != ABSENT && infected != ABSENT) {
            out.problems.emplace_back(
                "the header has both \"hosts\" and \"infected\"; the counts form has exactly one "
                "of them");
            fine = false;
        } else if (hosts == ABSENT && infected == ABSENT) {
            out.problems.push_back("column \"hosts\" or \"infected\" is missing" + columns +
                                   read.hints({"hosts", "infected"}));
            fine = false;
        }
        // hosts means a complete sample and infected a partial one; when both stand or neither
        // does, fine is already false and these values go unused.
        at.model = hosts != ABSENT ? sample_model::complete : sample_model::partial;
        at.n = hosts != ABSENT ? hosts : infected;
    }
    // The default population column may be absent, in which case every row is pooled into one
    // population; a name chosen through the option must stand in the header.
    if (population != "population" && at.population == ABSENT) {
        out.problems.push_back("column " + quoted(population) + ", given by " +
                               rules.population_column_option +
                               " as the population column, is missing" + read.hints({population}));
        fine = false;
    }
    if (!fine) {
        return out;
    }
    const auto pooled = [&](std::string_view name) {
        return "; all its values are pooled into one population: to keep them apart, rename it "
               "\"population\" or give " +
               rules.population_column_option + " " + quoted(name);
    };
    // Each column that is neither used nor a near miss is checked against GROUPING_COLUMNS, and
    // only while no population column is in use.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A column such as " population" would silently be ignored.
        if (!read.near[i].empty()) {
            // The advice on pooling is added only when the column is a near miss of the population
            // column and no population column was found.
            out.warnings.push_back(
                "column " + quoted(names[i]) + " is ignored, though it differs from " +
                quoted(read.near[i]) + " only by " +
                std::string(how_they_differ(names[i], read.near[i])) +
                (read.near[i] == population && at.population == ABSENT ? pooled(names[i]) : ""));
            continue;
        }
        // The folded name is what GROUPING_COLUMNS is searched for, while used compares the exact
        // name with the known columns; a column chosen as the population column is used, so it
        // draws no warning.
        const std::string key = folded(names[i]);
        const bool used = std::any_of(known.begin(), known.end(),
                                      [&](const auto& column) { return column.first == names[i]; });
        if (!used && at.population == ABSENT &&
            std::find(GROUPING_COLUMNS.begin(), GROUPING_COLUMNS.end(), key) !=
                GROUPING_COLUMNS.end()) {
            out.warnings.push_back("column " + quoted(names[i]) + " is not used" +
                                   pooled(names[i]));
        }
    }
    out.columns = at;
    return out;
}

}  // namespace

// A header counts as valid only when read_header found no problem; warnings play no part here.
bool is_valid_header(std::span<const std::string> names, const reading_rules& rules)
{
    return read_header(names, rules).columns.has_value();
}

// How often one spelling of a missing value was met, and where first.
struct missing_spelling {
    std::string text;
    std::int64_t rows = 0;
    std::int64_t first_line = 0;
};

// Holds the references given to table_rows and everything learnt while reading: whether the header
// was seen, the layout it gave, and the counts that finish reports from.
struct table_rows::state {
    std::uint32_t file = 0;
    data_set_builder& sets;
    diagnostics& errors;
    const reading_rules& rules;
    // A copy of the rules' missing words, taken when the state is made.
    std::vector<std::string> missing_words;
    std::string separators;  // that make a cell of several alleles an error
    bool header_done = false;
    std::int64_t header_line = 0;
    std::optional<layout> columns;
    std::int64_t data_rows = 0;     // rows with data, refused ones included
    std::int64_t missing_rows = 0;  // samples form: rows of a sample not typed
    std::vector<missing_spelling> spellings;
    std::int64_t other_spelling_rows = 0;  // of spellings past the first few
    std::vector<std::string> parts;        // of a cell split into alleles

    // The separators that make a cell an error are ALLELE_SEPARATORS, less ';' when ';' is the
    // delimiter and less any character that split_alleles already splits on. With delimiter ';'
    // and split_alleles "/", they are "+|".
    state(std::uint32_t at, data_set_builder& builder, diagnostics& report,
          const reading_rules& chosen)
        : file(at),
          sets(builder),
          errors(report),
          rules(chosen),
          missing_words(chosen.missing_words)
    {
        for (const char c : ALLELE_SEPARATORS) {
            if (!(c == ';' && rules.delimiter == ';') &&
                rules.split_alleles.find(c) == std::string::npos) {
                separators += c;
            }
        }
    }

    // Every problem is reported under the file name the sets hold for this table.
    void report(std::int64_t line, std::string_view message)
    {
        errors.report(sets.file_name(file), line, message);
    }

    bool missing(std::string_view text) const
    {
        return is_missing(text, missing_words);
    }

    // The row's population, empty when the input has none.
    std::string_view population_of(std::span<const std::string> fields) const
    {
        // Needs columns to be set, which holds for every row that record passes on after a usable
        // header.
        return columns->population == ABSENT ? std::string_view()
                                             : std::string_view(fields[columns->population]);
    }

    void header(std::span<const std::string> names, std::int64_t line);
    void row(std::span<const std::string> fields, std::int64_t line);
    void counts_row(std::span<const std::string> fields, const source& at);
    void samples_row(std::span<const std::string> fields, const source& at);
    void note_missing(std::string_view text, std::int64_t line);
    // The separator of `text` that stands between two names, if any.
    std::optional<char> several(std::string_view text) const;
    std::optional<std::int64_t> number(std::string_view column, std::string_view text,
                                       std::int64_t lowest, const source& at);
};

table_rows::table_rows(std::uint32_t file, data_set_builder& sets, diagnostics& errors,
                       const reading_rules& rules)
    : state_(std::make_unique<state>(file, sets, errors, rules))
{
}

table_rows::~table_rows() = default;

// The first record, whatever it holds, is taken as the header. When the header gives no layout,
// lose_rows is called on the sets, and this call and every later one return false, with the later
// records ignored.
bool table_rows::record(std::span<const std::string> fields, std::int64_t line)
{
    state& s = *state_;
    if (!s.header_done) {
        s.header_done = true;
        s.header_line = line;
        s.header(fields, line);
        if (!s.columns) {
            s.sets.lose_rows();
        }
        return s.columns.has_value();
    }
    if (s.columns) {
        s.row(fields, line);
    }
    return s.columns.has_value();
}

bool table_rows::saw_header() const
{
    return state_->header_done;
}

std::int64_t table_rows::header_line() const
{
    return state_->header_line;
}

void table_rows::report(std::int64_t line, std::string_view message)
{
    state_->report(line, message);
}

// Says nothing for a table cut short or whose header failed. The summary of missing spellings
// comes first. The no-data warning follows only when no row with data was met, and it tells a
// table with no rows apart from one where every allele was missing.
void table_rows::finish(bool read_whole)
{
    state& s = *state_;
    if (!read_whole || !s.columns) {
        return;
    }
    const std::string& name = s.sets.file_name(s.file);
    if (!s.spellings.empty()) {
        // The total starts from the rows of spellings past the tally limit, so it covers every
        // tallied missing allele.
        std::int64_t rows = s.other_spelling_rows;
        std::string listed;
        for (const missing_spelling& spelling : s.spellings) {
            rows += spelling.rows;
            listed += (listed.empty() ? "" : ", ") + quoted(spelling.text) + " (" +
                      std::to_string(spelling.rows) + (spelling.rows == 1 ? " row" : " rows") +
                      ", first at " + s.errors.place(name, spelling.first_line) + ")";
        }
        if (s.other_spelling_rows > 0) {
            listed += " and " + std::to_string(s.other_spelling_rows) + " more of other spellings";
        }
        s.errors.warn(
            name, std::to_string(rows) + (rows == 1 ? " row has" : " rows have") +
                      " an allele read as missing, the sample not typed there: " + listed + "; " +
                      s.rules.missing_words_option + " sets the words read so");
    }
    // data_rows counts refused rows too, so a table whose rows all had errors gets no no-data
    // warning; rows of all empty fields, or of the wrong width, are not counted.
    if (s.data_rows > 0) {
        return;
    }
    s.errors.warn(name, s.missing_rows == 0
                            ? "no data: the header is followed by no row of data"
                            : "no data: every row's allele is missing, so no sample was typed");
}

void table_rows::state::header(std::span<const std::string> names, std::int64_t line)
{
    // Problems are reported as errors and warnings as warnings, both at the header's line; columns
    // stays empty when any problem was found.
    header_reading read = read_header(names, rules);
    for (const std::string& problem : read.problems) {
        report(line, problem);
    }
    for (const std::string& warning : read.warnings) {
        errors.warn(sets.file_name(file), line, warning);
    }
    columns = read.columns;
}

void table_rows::state::row(std::span<const std::string> fields, std::int64_t line)
{
    // Rows of empty fields, as spreadsheets write below a table, carry nothing.
    if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); })) {
        return;
    }
    const layout& at = *columns;
    // A row of the wrong width is refused before any field is read, since the layout's positions
    // may not stand in it.
    if (fields.size() != at.width) {
        report(line, "the row has " + std::to_string(fields.size()) +
                         (fields.size() == 1 ? " field" : " fields") + " but the header has " +
                         std::to_string(at.width));
        sets.lose_rows();
        return;
    }
    const source here{file, line};
    // A row without a marker cannot be tied to one data set, so lose_rows is called on the sets
    // instead of spoiling a single set.
    if (const std::string& marker = fields[at.marker]; missing(marker)) {
        // The row may belong to any data set.
        report(line, missing_text("marker", marker) + "; every row names its marker");
        sets.lose_rows();
        ++data_rows;
        return;
    }
    if (at.form == table_form::samples) {
        samples_row(fields, here);
    } else {
        counts_row(fields, here);
    }
}

// Called for an allele cell in which nothing was typed. The exact text is kept, so "n/a" and "N/A"
// are tallied apart.
void table_rows::state::note_missing(std::string_view text, std::int64_t line)
{
    // Blank and NA are how sheets and R write a missing value; the other
    // words are summed up, since one may be an allele's real name.
    if (is_blank(text) || text == "NA") {
        return;
    }
    // Each spelling keeps the line where it was first met; later rows only raise its count.
    for (missing_spelling& spelling : spellings) {
        if (spelling.text == text) {
            ++spelling.rows;
            return;
        }
    }
    // Few spellings stand in one sheet; past a handful, the rest are only
    // counted.
    constexpr std::size_t MAX_SPELLINGS = 10;
    if (spellings.size() < MAX_SPELLINGS) {
        spellings.push_back({std::string(text), 1, line});
    } else {
        ++other_spelling_rows;
    }
}

std::optional<char> table_rows::state::several(std::string_view text) const
{
    // Works on the text between its first and last characters that are not white space.
    const std::size_t first = text.find_first_not_of(SPACES);
    const std::size_t last = text.find_last_not_of(SPACES);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    // A separator with a name on either side.
    const std::size_t at = text.find_first_of(separators, first);
    // A separator at the last non-white position has no name after it, so it does not count.
    if (at == std::string_view::npos || at >= last) {
        return std::nullopt;
    }
    const std::string_view before = text.substr(first, at - first);
    const std::string_view after = text.substr(at + 1, last - at);
    // "A/" and "/A" hold no several names, nor does "A/ /", whose part after the separator has
    // only spaces and separators; "A/B" returns '/'.
    if (is_blank(before) ||
        after.find_first_not_of(std::string(SPACES) + separators) == std::string_view::npos) {
        return std::nullopt;
    }
    return text[at];
}

void table_rows::state::samples_row(std::span<const std::string> fields, const source& at)
{
    const std::string_view population = population_of(fields);
    const std::string& marker = fields[columns->marker];
    const std::string& sample = fields[columns->sample];
    const std::string& allele = fields[columns->allele];
    // A row without a sample still names its data set, so only that set is spoiled.
    if (missing(sample)) {
        report(at.line,
               missing_text("sample", sample) + "; every row of the samples form names its sample");
        sets.spoil(at, population, marker);
        ++data_rows;
        return;
    }
    parts.clear();
    // Without split_alleles the cell is one part, left untrimmed. With it, the cell is cut at each
    // of its characters and each piece is trimmed: with split "/", the cell "A/ B/" gives "A", "B"
    // and "", the last of which is missing.
    if (rules.split_alleles.empty()) {
        parts.emplace_back(allele);
    } else {
        std::size_t from = 0;
        while (from <= allele.size()) {
            const std::size_t to =
                std::min(allele.find_first_of(rules.split_alleles, from), allele.size());
            parts.emplace_back(trim(std::string_view(allele).substr(from, to - from)));
            from = to + 1;
        }
    }
    // typed tells whether any part names an allele; fine turns false at the first part holding
    // several names, which ends the check.
    bool typed = false;
    bool fine = true;
    for (const std::string& part : parts) {
        if (missing(part)) {
            continue;
        }
        typed = true;
        if (const auto separator = several(part)) {
            report(at.line, "allele " + quoted(allele) + " holds several names, split by " +
                                quoted(std::string_view(&*separator, 1)) +
                                "; each allele goes on its own row (or give " +
                                rules.split_alleles_option + " " +
                                quoted(std::string_view(&*separator, 1)) +
                                " for a sheet kept this way)");
            fine = false;
            break;
        }
    }
    // A row with no allele typed is no data: it is tallied by spelling and counted in missing_rows
    // only.
    if (!typed) {
        note_missing(allele, at.line);
        ++missing_rows;
        return;
    }
    ++data_rows;
    if (!fine) {
        sets.spoil(at, population, marker);
        return;
    }
    // Missing parts are skipped, so with split "/" the cell "A/NA" adds the sample once, with
    // allele A.
    for (const std::string& part : parts) {
        if (!missing(part)) {
            sets.add_sample(at, population, marker, sample, part);
        }
    }
}

void table_rows::state::counts_row(std::span<const std::string> fields, const source& at)
{
    const std::string_view population = population_of(fields);
    const std::string& marker = fields[columns->marker];
    const std::string& allele = fields[columns->allele];
    // The messages name the column the header had, hosts or infected.
    const std::string_view n_name = columns->model == sample_model::complete ? "hosts" : "infected";
    // Counted before any check, so every counts row that names its marker is a data row, refused
    // or not.
    ++data_rows;

    // Both numbers are read before either is acted on, so a row with two bad numbers reports both.
    // Hosts or infected must be at least 1, while a count may be 0.
    const auto n = number(n_name, fields[columns->n], 1, at);
    const auto count = number("count", fields[columns->count], 0, at);
    bool fine = n && count;
    if (missing(allele)) {
        report(at.line,
               missing_text("allele", allele) + "; every row of the counts form names an allele");
        fine = false;
    } else if (const auto separator = several(allele)) {
        report(at.line, "allele " + quoted(allele) + " holds several names, split by " +
                            quoted(std::string_view(&*separator, 1)) +
                            "; each allele goes on its own row, with its own count");
        fine = false;
    }
    // Compared only when both numbers were read: a count of 5 against hosts 3 is refused.
    if (n && count && *count > *n) {
        report(at.line, "count " + std::to_string(*count) + " is above " + std::string(n_name) +
                            " " + std::to_string(*n));
        fine = false;
    }
    if (fine) {
        sets.add_count(at, population, marker, allele, columns->model, *n, *count);
    } else {
        sets.spoil(at, population, marker);
    }
}

std::optional<std::int64_t> table_rows::state::number(std::string_view column,
                                                      std::string_view text, std::int64_t lowest,
                                                      const source& at)
{
    // Each failure reports its own message and yields nullopt; a number below lowest is reported
    // with its value, such as "hosts is 0; it must be at least 1".
    const whole_number read = parse_whole(text);
    const std::string name(column);
    switch (read.state) {
    case whole_number::status::empty:
        report(at.line, name + " is empty; a whole number is expected");
        return std::nullopt;
    case whole_number::status::not_whole:
        report(at.line, name + " " + quoted(text) + " is not a whole number (digits 0-9 only)");
        return std::nullopt;
    case whole_number::status::too_large:
        report(at.line, name + " " + quoted(text) + " is above " + std::to_string(MAX_HOSTS) +
                            " (2^53), the largest allowed");
        return std::nullopt;
    case whole_number::status::ok:
        break;
    }
    if (read.value < lowest) {
        report(at.line, name + " is " + std::to_string(read.value) + "; it must be at least " +
                            std::to_string(lowest));
        return std::nullopt;
    }
    return read.value;
}

}  // namespace allele_mle::sheets
