// Escapes shared by the writer and the error report.
#pragma once

#include <string_view>

namespace allele_mle::batch {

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

}  // namespace allele_mle::batch
