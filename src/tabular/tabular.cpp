#include "tabular.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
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
    if (text_.size() >= SPOOLED) {
        spool();
    }
}

void table_writer::spool()
{
    if (!spooled_) {
        spooled_.reset(std::tmpfile());
        if (!spooled_) {
            return;  // no temporary file: the text stays in memory
        }
    }
    if (std::fwrite(text_.data(), 1, text_.size(), spooled_.get()) != text_.size()) {
        throw std::runtime_error(std::string("cannot write a temporary file: ") +
                                 std::strerror(errno));
    }
    text_.clear();
}

namespace {

// A table's line of cells, escaped and joined by tabs, padded to `widths`.
void pad_line(std::string_view cells, const std::vector<std::size_t>& widths,
              const std::vector<column>& columns, std::string& out)
{
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::size_t stop = cells.find('\t');
        const std::string_view cell = cells.substr(0, stop);
        cells.remove_prefix(stop == std::string_view::npos ? cells.size() : stop + 1);
        const std::size_t pad = widths[i] - display_width(cell);
        if (i > 0) {
            out += "  ";
        }
        if (columns[i].numeric) {
            out.append(pad, ' ');
            out += cell;
        } else {
            out += cell;
            out.append(pad, ' ');
        }
    }
    const std::size_t end = out.find_last_not_of(' ');
    out.resize(end == std::string::npos || end < start ? start : end + 1);
    out += '\n';
}

}  // namespace

bool table_writer::write_all(const std::function<bool(std::string_view)>& write)
{
    // The spooled text, then the rest, in pieces; a table's lines are padded
    // as they are met.
    std::string pending;  // a table's line not yet ended
    std::string padded;
    const auto pass = [&](std::string_view piece) {
        if (format_ != output_format::table) {
            return write(piece);
        }
        padded.clear();
        while (!piece.empty()) {
            const std::size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                pending += piece;
                break;
            }
            if (pending.empty()) {
                pad_line(piece.substr(0, end), widths_, columns_, padded);
            } else {
                pending += piece.substr(0, end);
                pad_line(pending, widths_, columns_, padded);
                pending.clear();
            }
            piece.remove_prefix(end + 1);
        }
        return write(padded);
    };
    if (spooled_) {
        std::rewind(spooled_.get());
        std::vector<char> buffer(std::size_t{1} << 20U);
        while (true) {
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), spooled_.get());
            if (got > 0 && !pass(std::string_view(buffer.data(), got))) {
                return false;
            }
            if (got < buffer.size()) {
                if (std::ferror(spooled_.get()) != 0) {
                    throw std::runtime_error(std::string("cannot read a temporary file: ") +
                                             std::strerror(errno));
                }
                break;
            }
        }
    }
    return pass(text_);
}

std::string table_writer::finish()
{
    std::string text;
    write_all([&](std::string_view piece) {
        text += piece;
        return true;
    });
    text_.clear();
    spooled_.reset();
    return text;
}

bool table_writer::finish(std::FILE* out)
{
    const bool written = write_all([&](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
    });
    text_.clear();
    spooled_.reset();
    return written;
}

}  // namespace allele_mle::tabular
