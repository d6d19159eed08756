// Tables of results as the front ends write them: csv, tsv or columns aligned
// for a terminal, with numbers as the shortest decimal text that reads back
// as the same double.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace allele_mle::tabular {

enum class output_format {
    csv,    // quoted where CSV needs it
    tsv,    // tab, line feed, carriage return and backslash written \t \n \r \\.
    table,  // columns aligned with spaces, for reading on a terminal
};

// The most significant digits a double needs to read back as itself.
inline constexpr int MAX_DIGITS = 17;

// The significant digits a format writes unless told otherwise: all a number
// needs (0) in csv and tsv, which are data; 6 in a table, which is read.
inline constexpr int TABLE_DIGITS = 6;
inline int default_digits(const output_format format)
{
    return format == output_format::table ? TABLE_DIGITS : 0;
}

// The shortest decimal text that reads back as the same double, or with
// `digits` > 0 the number rounded to that many significant digits (as
// printf's %g: 0.510826, 1.23457e+08); "inf" for infinity, and "0" for either
// zero.
std::string format_number(double value, int digits = 0);

// The same for a number that may be absent (an interval's missing end): an
// empty cell where it is.
std::string format_number(const std::optional<double>& value, int digits = 0);

// The same text held without an allocation, for rows written by the
// thousand: a cell of append_row as it stands.
class number_text {
public:
    explicit number_text(double value, int digits = 0);
    explicit number_text(const std::optional<double>& value, int digits = 0);

    [[nodiscard]] std::string_view view() const
    {
        return {text_.data(), size_};
    }

private:
    std::array<char, 32> text_{};
    std::size_t size_ = 0;
};

// The backslash escape of a tab, line feed, carriage return or backslash,
// or nothing for any other character: what neither a TSV field, a table cell
// nor a one-line message can hold as it is.
inline std::string_view backslash_escape(const char c)
{
    switch (c) {
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\\':
        return "\\\\";
    default:
        return {};
    }
}

// Appends the character of `text` that starts at byte `at` as a terminal may
// safely show it: tab, line feed, carriage return and backslash as their
// backslash escapes, every other control character (C0, DEL and the C1
// characters U+0080 to U+009F) and every byte that is not UTF-8 as \xHH,
// anything else as it is. Returns how many bytes of `text` it took.
std::size_t append_shown(std::string_view text, std::size_t at, std::string& out);

// The widest cell of a table, in characters.
inline constexpr std::size_t MAX_CELL_WIDTH = 40;

// A cell as a table shows it on a terminal: tab, line feed, carriage return
// and backslash as in TSV, every other control character (C0, DEL and the
// C1 characters U+0080 to U+009F) and every byte that is not UTF-8 as \xHH,
// so that nothing in it moves the cursor or starts an escape sequence; cut
// to MAX_CELL_WIDTH characters, the last three "...", where it is wider.
std::string table_cell(std::string_view text);

// A column of the table: its name in the header, and whether it holds
// numbers, which a table aligns to the right.
struct column {
    std::string_view name;
    bool numeric = false;
};

// Appends one row of cells to `rows` as a table_writer of that format keeps
// it, ready for add_rows: a line of csv or tsv, or for a table the cells
// escaped and joined by tabs (which an escaped cell cannot hold). It touches
// nothing else, so threads can prepare rows at once.
void append_row(output_format format, const std::vector<std::string>& cells, std::string& rows);
void append_row(output_format format, std::span<const std::string_view> cells, std::string& rows);

// Rows under a header, written in one of the formats. Every row has one cell
// per column. Past SPOOLED bytes the rows wait in a temporary file rather
// than in memory, so that a table of millions of rows takes little memory.
class table_writer {
public:
    static constexpr std::size_t SPOOLED = std::size_t{8} << 20U;

    table_writer(output_format format, std::vector<column> columns);

    void add_row(std::vector<std::string>&& cells);
    // Rows prepared by append_row with this writer's format.
    void add_rows(std::string_view rows);

    // The whole text, header first.
    std::string finish();
    // Writes the whole text to `out`; false when it cannot be written.
    bool finish(std::FILE* out);

private:
    // Passes the whole text to `write` piece by piece, until it returns false.
    bool write_all(const std::function<bool(std::string_view)>& write);
    void spool();

    output_format format_;
    std::vector<column> columns_;
    // csv and tsv: the text as written; table: the rows as append_row keeps
    // them, to be padded once every column's width is known. The first part
    // of it, past SPOOLED bytes, is in spooled_.
    std::string text_;
    std::vector<std::size_t> widths_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> spooled_{nullptr, std::fclose};
};

}  // namespace allele_mle::tabular
