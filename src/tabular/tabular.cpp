#include "tabular.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace allele_mle::tabular {
namespace {

std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

// Tabs and line breaks cannot stand in a TSV field or a table cell.
std::string escaped_field(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (const std::string_view escape = backslash_escape(c); !escape.empty()) {
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// The width of a cell on a terminal: UTF-8 characters, not bytes.
std::size_t display_width(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

// The length of the UTF-8 character that `text` starts with, where it is a
// well-formed one of two to four bytes and not a C1 control character
// (U+0080 to U+009F); 0 otherwise.
std::size_t utf8_length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 0;
    if (length == 0 || text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) {
            return 0;
        }
    }
    if (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
        return 0;
    }
    return length;
}

}  // namespace

std::string table_cell(std::string_view text)
{
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    std::size_t width = 0;
    std::size_t kept = 0;  // the bytes of out that fit in a cut cell, before its "..."
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t character = byte >= 0x80 ? utf8_length(text.substr(i)) : 1;
        if (const std::string_view escape = backslash_escape(c); !escape.empty()) {
            out += escape;
            width += escape.size();
        } else if (character == 0 || byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += hex[byte >> 4U];
            out += hex[byte & 0xfU];
            width += 4;
        } else {
            out += text.substr(i, character);
            i += character - 1;
            ++width;
        }
        if (width > MAX_CELL_WIDTH) {
            out.resize(kept);
            return out + "...";
        }
        if (width <= MAX_CELL_WIDTH - 3) {
            kept = out.size();
        }
    }
    return out;
}

std::string format_number(double value, const int digits)
{
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    if (std::isnan(value)) {
        return "nan";
    }
    if (value == 0) {
        return "0";
    }
    std::array<char, 32> text{};
    const auto written =
        digits > 0 ? std::to_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::general, std::min(digits, MAX_DIGITS))
                   : std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), written.ptr);
}

table_writer::table_writer(output_format format, std::vector<column> columns)
    : format_(format), columns_(std::move(columns))
{
    std::vector<std::string> header;
    header.reserve(columns_.size());
    for (const column& c : columns_) {
        header.emplace_back(c.name);
    }
    add_row(std::move(header));
}

void table_writer::add_row(std::vector<std::string>&& cells)
{
    if (format_ == output_format::table) {
        for (std::string& cell : cells) {
            cell = table_cell(cell);
        }
        rows_.push_back(std::move(cells));
        return;
    }
    const char separator = format_ == output_format::csv ? ',' : '\t';
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            text_ += separator;
        }
        text_ += format_ == output_format::csv ? csv_field(cells[i]) : escaped_field(cells[i]);
    }
    text_ += '\n';
}

std::string table_writer::finish()
{
    if (format_ != output_format::table) {
        return std::move(text_);
    }
    std::vector<std::size_t> widths(columns_.size());
    for (const auto& cells : rows_) {
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], display_width(cells[i]));
        }
    }
    std::string text;
    for (const auto& cells : rows_) {
        std::string line;
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
            const std::size_t pad = widths[i] - display_width(cells[i]);
            if (i > 0) {
                line += "  ";
            }
            if (columns_[i].numeric) {
                line.append(pad, ' ');
                line += cells[i];
            } else {
                line += cells[i];
                line.append(pad, ' ');
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    rows_.clear();
    return text;
}

}  // namespace allele_mle::tabular
