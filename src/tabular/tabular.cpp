#include "tabular.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace allele_mle::tabular {
namespace {

void append_csv_field(std::string_view text, std::string& out)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// Tabs and line breaks cannot stand in a TSV field or a table cell.
void append_escaped_field(std::string_view text, std::string& out)
{
    for (const char c : text) {
        if (const std::string_view escape = backslash_escape(c); !escape.empty()) {
            out += escape;
        } else {
            out += c;
        }
    }
}

// The width of a cell on a terminal: UTF-8 characters, not bytes.
std::size_t display_width(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

}  // namespace

std::string format_number(double value)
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
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), written.ptr);
}

void append_row(const output_format format, const std::vector<std::string>& cells,
                std::string& rows)
{
    const char separator = format == output_format::csv ? ',' : '\t';
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            rows += separator;
        }
        if (format == output_format::csv) {
            append_csv_field(cells[i], rows);
        } else {
            append_escaped_field(cells[i], rows);
        }
    }
    rows += '\n';
}

table_writer::table_writer(output_format format, std::vector<column> columns)
    : format_(format), columns_(std::move(columns)), widths_(columns_.size())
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
    std::string rows;
    append_row(format_, cells, rows);
    add_rows(rows);
}

void table_writer::add_rows(std::string_view rows)
{
    if (format_ == output_format::table) {
        // Every cell's width, cells ending at a tab or a line's end.
        std::size_t column = 0;
        std::size_t width = 0;
        for (const char c : rows) {
            if (c == '\t' || c == '\n') {
                if (column < widths_.size()) {
                    widths_[column] = std::max(widths_[column], width);
                }
                column = c == '\t' ? column + 1 : 0;
                width = 0;
            } else if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) {
                ++width;
            }
        }
    }
    text_ += rows;
}

std::string table_writer::finish()
{
    if (format_ != output_format::table) {
        return std::move(text_);
    }
    std::string text;
    std::string_view rows = text_;
    while (!rows.empty()) {
        const std::size_t end = rows.find('\n');
        std::string_view cells = rows.substr(0, end);
        rows.remove_prefix(end + 1);
        std::string line;
        for (std::size_t i = 0; i < widths_.size(); ++i) {
            const std::size_t stop = cells.find('\t');
            const std::string_view cell = cells.substr(0, stop);
            cells.remove_prefix(stop == std::string_view::npos ? cells.size() : stop + 1);
            const std::size_t pad = widths_[i] - display_width(cell);
            if (i > 0) {
                line += "  ";
            }
            if (columns_[i].numeric) {
                line.append(pad, ' ');
                line += cell;
            } else {
                line += cell;
                line.append(pad, ' ');
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    text_.clear();
    return text;
}

}  // namespace allele_mle::tabular
