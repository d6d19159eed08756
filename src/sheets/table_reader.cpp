#include "table_reader.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "csv_records.h"
#include "similar_names.h"

namespace allele_mle::sheets {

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

// Empty or white space only.
bool is_blank(std::string_view text)
{
    return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

}  // namespace

bool is_missing(std::string_view text)
{
    return text == "NA" || is_blank(text);
}

namespace {

constexpr std::size_t ABSENT = static_cast<std::size_t>(-1);

enum class table_form { counts, samples };

// Where each column of interest stands in a row.
struct layout {
    table_form form = table_form::counts;
    sample_model model = sample_model::complete;  // counts form: hosts or infected
    std::size_t width = 0;
    std::size_t population = ABSENT;
    std::size_t marker = ABSENT;
    std::size_t allele = ABSENT;
    std::size_t count = ABSENT;
    std::size_t n = ABSENT;  // hosts or infected
    std::size_t sample = ABSENT;
};

constexpr std::string_view COUNTS_COLUMNS = "marker, allele, count, and hosts or infected";
constexpr std::string_view SAMPLES_COLUMNS = "sample, marker, allele";
constexpr std::array<std::string_view, 7> KNOWN_COLUMNS = {
    "population", "marker", "allele", "count", "hosts", "infected", "sample"};
// How many of the columns read a message lists.
constexpr std::size_t MAX_LISTED = 20;

// A name that is missing, as messages say it: `marker is empty`, `marker " "
// is blank`, `marker is NA`.
std::string missing_text(std::string_view column, std::string_view text)
{
    const std::string name(column);
    if (text.empty()) {
        return name + " is empty";
    }
    return text == "NA" ? name + " is NA" : name + " " + quoted(text) + " is blank";
}

// The header's columns as read, and for each that is no known column, the
// known column it differs from only by case or surrounding white space.
struct header_names {
    std::span<const std::string> names;
    std::vector<std::string_view> near;

    explicit header_names(std::span<const std::string> read) : names(read), near(read.size())
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto& known = KNOWN_COLUMNS;
            if (std::find(known.begin(), known.end(), names[i]) != known.end()) {
                continue;
            }
            const std::string key = folded(names[i]);
            if (const auto* match = std::find(known.begin(), known.end(), key);
                match != known.end()) {
                near[i] = *match;
            }
        }
    }

    // `; column " count" would be "count"` for each column near `wanted`
    // (any known column when `wanted` is empty).
    std::string hints(std::initializer_list<std::string_view> wanted) const
    {
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!near[i].empty() && (wanted.size() == 0 || std::find(wanted.begin(), wanted.end(),
                                                                     near[i]) != wanted.end())) {
                text += "; column " + quoted(names[i]) + " would be " + quoted(near[i]);
            }
        }
        return text;
    }

    // `"locus", "allele", "n"`, up to MAX_LISTED of them.
    std::string listed() const
    {
        std::string text;
        for (std::size_t i = 0; i < names.size() && i < MAX_LISTED; ++i) {
            text += (i > 0 ? ", " : "") + quoted(names[i]);
        }
        if (names.size() > MAX_LISTED) {
            text += " and " + std::to_string(names.size() - MAX_LISTED) + " more";
        }
        return text;
    }
};

class table_reader {
public:
    table_reader(std::uint32_t file, data_set_builder& sets, diagnostics& errors)
        : file_(file), sets_(sets), errors_(errors)
    {
    }

    // Returns false once the rest of the input cannot be read.
    bool record(std::span<const std::string> fields, std::int64_t line)
    {
        if (!header_done_) {
            header_done_ = true;
            columns_ = read_header(fields, line);
            if (!columns_) {
                sets_.lose_rows();
            }
            return columns_.has_value();
        }
        row(fields, line);
        return true;
    }

    bool saw_header() const
    {
        return header_done_;
    }

    void report(std::int64_t line, std::string_view message)
    {
        errors_.report(sets_.file_name(file_), line, message);
    }

    // Warns of an input that was read whole, with its header, but gave no
    // row of data.
    void warn_if_no_data()
    {
        if (!columns_ || data_rows_ > 0) {
            return;
        }
        errors_.warn(sets_.file_name(file_),
                     missing_rows_ == 0
                         ? "no data: the header is followed by no row of data"
                         : "no data: every row's allele is blank or NA, so no sample was typed");
    }

private:
    std::optional<layout> read_header(std::span<const std::string> names, std::int64_t line);
    void row(std::span<const std::string> fields, std::int64_t line);
    void counts_row(std::span<const std::string> fields, const source& at);
    void samples_row(std::span<const std::string> fields, const source& at);
    // The row's population, empty when the input has none.
    std::string_view population_of(std::span<const std::string> fields) const
    {
        return columns_->population == ABSENT ? std::string_view()
                                              : std::string_view(fields[columns_->population]);
    }
    std::optional<std::int64_t> number(std::string_view column, std::string_view text,
                                       std::int64_t lowest, const source& at);

    std::uint32_t file_;
    data_set_builder& sets_;
    diagnostics& errors_;
    bool header_done_ = false;
    std::optional<layout> columns_;
    std::int64_t data_rows_ = 0;     // rows with data, refused ones included
    std::int64_t missing_rows_ = 0;  // samples form: rows of a sample not typed
};

std::optional<layout> table_reader::read_header(std::span<const std::string> names,
                                                std::int64_t line)
{
    layout at;
    at.width = names.size();
    const std::array<std::pair<std::string_view, std::size_t*>, 7> known = {{
        {"population", &at.population},
        {"marker", &at.marker},
        {"allele", &at.allele},
        {"count", &at.count},
        {"hosts", &at.n},
        {"infected", &at.n},
        {"sample", &at.sample},
    }};
    const header_names read(names);
    std::size_t hosts = ABSENT;
    std::size_t infected = ABSENT;
    bool fine = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (const auto& [name, column] : known) {
            if (names[i] != name) {
                continue;
            }
            std::size_t& seen = name == "hosts" ? hosts : name == "infected" ? infected : *column;
            if (seen != ABSENT) {
                report(line, "column " + quoted(name) + " is repeated in the header");
                fine = false;
            }
            seen = i;
        }
    }
    const bool counts = at.count != ABSENT || hosts != ABSENT || infected != ABSENT;
    const bool samples = at.sample != ABSENT;
    if (counts && samples) {
        report(line,
               "the header has both \"sample\" (samples form) and \"count\", \"hosts\" or "
               "\"infected\" (counts form); a file has one form");
        return std::nullopt;
    }
    if (!counts && !samples) {
        report(line, "the header is of neither form: the counts form has columns " +
                         std::string(COUNTS_COLUMNS) + "; the samples form has " +
                         std::string(SAMPLES_COLUMNS) + "; the columns read are " + read.listed() +
                         read.hints({}));
        return std::nullopt;
    }
    at.form = counts ? table_form::counts : table_form::samples;
    const std::string columns = counts ? " (counts form: " + std::string(COUNTS_COLUMNS) + ")"
                                       : " (samples form: " + std::string(SAMPLES_COLUMNS) + ")";
    for (const auto& [name, column] : {std::pair{"marker", at.marker}, {"allele", at.allele}}) {
        if (column == ABSENT) {
            report(line, "column " + quoted(name) + " is missing" + columns + read.hints({name}));
            fine = false;
        }
    }
    if (counts) {
        if (at.count == ABSENT) {
            report(line, "column \"count\" is missing" + columns + read.hints({"count"}));
            fine = false;
        }
        if (hosts != ABSENT && infected != ABSENT) {
            report(line,
                   "the header has both \"hosts\" and \"infected\"; the counts form has "
                   "exactly one of them");
            fine = false;
        } else if (hosts == ABSENT && infected == ABSENT) {
            report(line, "column \"hosts\" or \"infected\" is missing" + columns +
                             read.hints({"hosts", "infected"}));
            fine = false;
        }
        at.model = hosts != ABSENT ? sample_model::complete : sample_model::partial;
        at.n = hosts != ABSENT ? hosts : infected;
    }
    if (!fine) {
        return std::nullopt;
    }
    // A column such as " population" would silently be ignored.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!read.near[i].empty()) {
            errors_.warn(sets_.file_name(file_), line,
                         "column " + quoted(names[i]) + " is ignored, though it differs from " +
                             quoted(read.near[i]) + " only by " +
                             std::string(how_they_differ(names[i], read.near[i])));
        }
    }
    return at;
}

void table_reader::row(std::span<const std::string> fields, std::int64_t line)
{
    // Rows of empty fields, as spreadsheets write below a table, carry nothing.
    if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); })) {
        return;
    }
    const layout& at = *columns_;
    if (fields.size() != at.width) {
        report(line, "the row has " + std::to_string(fields.size()) +
                         (fields.size() == 1 ? " field" : " fields") + " but the header has " +
                         std::to_string(at.width));
        sets_.lose_rows();
        return;
    }
    const source here{file_, line};
    if (const std::string& marker = fields[at.marker]; is_missing(marker)) {
        // The row may belong to any data set.
        report(line, missing_text("marker", marker) + "; every row names its marker");
        sets_.lose_rows();
        ++data_rows_;
        return;
    }
    if (at.form == table_form::samples) {
        samples_row(fields, here);
    } else {
        counts_row(fields, here);
    }
}

void table_reader::samples_row(std::span<const std::string> fields, const source& at)
{
    const layout& columns = *columns_;
    const std::string_view population = population_of(fields);
    const std::string& marker = fields[columns.marker];
    const std::string& sample = fields[columns.sample];
    const std::string& allele = fields[columns.allele];
    if (is_missing(sample)) {
        report(at.line,
               missing_text("sample", sample) + "; every row of the samples form names its sample");
        sets_.spoil(at, population, marker);
        ++data_rows_;
        return;
    }
    if (is_missing(allele)) {
        ++missing_rows_;
        return;
    }
    ++data_rows_;
    sets_.add_sample(at, population, marker, sample, allele);
}

void table_reader::counts_row(std::span<const std::string> fields, const source& at)
{
    const layout& columns = *columns_;
    const std::string_view population = population_of(fields);
    const std::string& marker = fields[columns.marker];
    const std::string& allele = fields[columns.allele];
    const std::string_view n_name = columns.model == sample_model::complete ? "hosts" : "infected";
    ++data_rows_;

    const auto n = number(n_name, fields[columns.n], 1, at);
    const auto count = number("count", fields[columns.count], 0, at);
    bool fine = n && count;
    if (is_blank(allele)) {
        report(at.line,
               missing_text("allele", allele) + "; every row of the counts form names an allele");
        fine = false;
    }
    if (n && count && *count > *n) {
        report(at.line, "count " + std::to_string(*count) + " is above " + std::string(n_name) +
                            " " + std::to_string(*n));
        fine = false;
    }
    if (fine) {
        sets_.add_count(at, population, marker, allele, columns.model, *n, *count);
    } else {
        sets_.spoil(at, population, marker);
    }
}

std::optional<std::int64_t> table_reader::number(std::string_view column, std::string_view text,
                                                 std::int64_t lowest, const source& at)
{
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

}  // namespace

void read_table(std::FILE* in, char delimiter, std::uint32_t file, data_set_builder& sets,
                diagnostics& errors)
{
    table_reader reader(file, sets, errors);
    bool reading = true;
    const auto problem = read_csv_records(
        in, delimiter, [&](std::span<const std::string> fields, std::int64_t line) {
            if (reading) {
                reading = reader.record(fields, line);
            }
        });
    if (problem && reading) {  // past a bad header the input is not read
        reader.report(problem->line, problem->message);
        sets.lose_rows();
    } else if (!reader.saw_header()) {
        reader.report(1, "the input is empty; a header row is expected");
    } else if (!problem) {
        reader.warn_if_no_data();
    }
}

}  // namespace allele_mle::sheets
