// Tables of results as the front ends write them: csv, tsv or columns aligned
// for a terminal, with numbers as the shortest decimal text that reads back
// as the same double.
#pragma once

#include <cstddef>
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

// Rows under a header, written in one of the formats. Every row has one cell
// per column.
class table_writer {
public:
    table_writer(output_format format, std::vector<column> columns);

    void add_row(std::vector<std::string>&& cells);

    // The whole text, header first.
    std::string finish();

private:
    output_format format_;
    std::vector<column> columns_;
    std::string text_;                            // csv and tsv: written as rows come
    std::vector<std::vector<std::string>> rows_;  // table: kept to size the columns
};

}  // namespace allele_mle::tabular
