// CSV records of one input with the line each starts on, read in chunks with
// libcsv, so memory does not grow with the size of the input.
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

namespace allele_mle::batch {

struct csv_problem {
    std::int64_t line = 0;
    std::string message;
};

// Called once per record with its fields and the line it starts on. Blank
// lines are no records.
using record_handler = std::function<void(std::span<const std::string> fields, std::int64_t line)>;

// Reads every record of `in` up to its end, or up to the first syntax error
// or read error, which it returns. A UTF-8 byte-order mark at the start is
// skipped; fields are taken exactly as written, spaces included.
std::optional<csv_problem> read_csv_records(std::FILE* in, const record_handler& on_record);

}  // namespace allele_mle::batch
