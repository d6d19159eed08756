// CSV records of one input with the line each starts on, read in chunks with
// libcsv, so memory does not grow with the size of the input. Fields are
// separated by a comma, a semicolon or a tab: given, or chosen from the first
// line.
//
// libcsv (Debian libcsv-dev) reads quoted fields with commas, quotes and line
// breaks inside, and LF or CRLF line ends, and in strict mode refuses
// malformed quoting. The Fast C++ CSV Parser (libfccp-dev) was considered and
// rejected: it cannot read a line break inside a quoted field, and it fixes
// the number of columns at compile time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace allele_mle::sheets {

struct csv_problem {
    std::int64_t line = 0;
    std::string message;
};

// Called once per record with its fields and the line it starts on. Blank
// lines are no records.
using record_handler = std::function<void(std::span<const std::string> fields, std::int64_t line)>;

// Stands for a delimiter chosen from the input's first line.
inline constexpr char CHOOSE_DELIMITER = '\0';

// The delimiter of an input whose first line is `header`: the first of comma,
// semicolon and tab that stands in it outside double quotes, or a comma when
// none does.
char choose_delimiter(std::string_view header);

// "comma", "semicolon" or "tab": how messages name a delimiter.
std::string_view delimiter_name(char delimiter);

// Chooses the delimiter from the input's first line, line end included.
using delimiter_chooser = std::function<char(std::string_view first_line)>;

// Reads every record of `in` up to its end, or up to the first syntax error
// or read error, which it returns; running out of memory for a field is
// such an error too. `delimiter` is ',', ';', '\t' or CHOOSE_DELIMITER, for
// which `choose` is asked. A UTF-8 byte-order mark at the very start is
// skipped; fields are taken exactly as written, spaces included.
std::optional<csv_problem> read_csv_records(std::FILE* in, char delimiter,
                                            const record_handler& on_record,
                                            const delimiter_chooser& choose = choose_delimiter);

}  // namespace allele_mle::sheets
