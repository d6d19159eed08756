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
    // One pass over the field: find_first_of would search the set anew for
    // each of its characters.
    const bool plain = std::none_of(text.begin(), text.end(), [](const char c) {
        return c == ',' || c == '"' || c == '\r' || c == '\n';
    });
    if (plain) {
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

// The length of the UTF-8 character that `text` starts with, where it is a
// well-formed one of two to four bytes and not a C1 control character
// (U+0080 to U+009F); 0 otherwise. Well-formed excludes the overlong forms
// (a control character such as ESC written in three bytes, which a lenient
// terminal would still obey), the UTF-16 surrogates and what lies beyond
// U+10FFFF: each lead byte allows only part of the range for the byte after
// it.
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
    const auto second = static_cast<unsigned char>(text[1]);
    const bool allowed = lead == 0xC2   ? second >= 0xA0  // not a C1 control
                         : lead == 0xE0 ? second >= 0xA0  // not overlong
                         : lead == 0xED ? second < 0xA0   // not a surrogate
                         : lead == 0xF0 ? second >= 0x90  // not overlong
                         : lead == 0xF4 ? second < 0x90   // not beyond U+10FFFF
                                        : true;
    return allowed ? length : 0;
}

}  // namespace

std::size_t append_shown(std::string_view text, const std::size_t at, std::string& out)
{
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t character = byte >= 0x80 ? utf8_length(text.substr(at)) : 1;
    if (const std::string_view escape = backslash_escape(c); !escape.empty()) {
        out += escape;
    } else if (character == 0 || byte < 0x20 || byte == 0x7f) {
        out += "\\x";
        out += hex[byte >> 4U];
        out += hex[byte & 0xfU];
    } else {
        out += text.substr(at, character);
        return character;
    }
    return 1;
}

std::string table_cell(std::string_view text)
{
    std::string out;
    std::size_t width = 0;
    std::size_t kept = 0;  // the bytes of out that fit in a cut cell, before its "..."
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t before = out.size();
        const std::size_t taken = append_shown(text, i, out);
        // A character shown as it is takes one column; an escape, its bytes.
        const bool as_it_is = out.size() - before == taken &&
                              text.substr(i, taken) == std::string_view(out).substr(before);
        width += as_it_is ? 1 : out.size() - before;
        i += taken;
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

number_text::number_text(const double value, const int digits)
{
    auto hold = [&](std::string_view text) {
        std::copy(text.begin(), text.end(), text_.begin());
        size_ = text.size();
    };
    if (std::isinf(value)) {
        hold(value > 0 ? "inf" : "-inf");
    } else if (std::isnan(value)) {
        hold("nan");
    } else if (value == 0) {
        hold("0");
    } else {
        const auto written =
            digits > 0 ? std::to_chars(text_.data(), text_.data() + text_.size(), value,
                                       std::chars_format::general, std::min(digits, MAX_DIGITS))
                       : std::to_chars(text_.data(), text_.data() + text_.size(), value);
        size_ = static_cast<std::size_t>(written.ptr - text_.data());
    }
}

number_text::number_text(const std::optional<double>& value, const int digits)
{
    if (value) {
        *this = number_text(*value, digits);
    }
}

std::string format_number(const double value, const int digits)
{
    return std::string(number_text(value, digits).view());
}

std::string format_number(const std::optional<double>& value, const int digits)
{
    return std::string(number_text(value, digits).view());
}

namespace {

template <class Cells>
void append_cells(const output_format format, const Cells& cells, std::string& rows)
{
    const char separator = format == output_format::csv ? ',' : '\t';
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            rows += separator;
        }
        if (format == output_format::csv) {
            append_csv_field(cells[i], rows);
        } else if (format == output_format::table) {
            // A table is read on a terminal: its cells show data, never
            // commands to it, and none runs wider than a screen.
            rows += table_cell(cells[i]);
        } else {
            append_escaped_field(cells[i], rows);
        }
    }
    rows += '\n';
}

}  // namespace

void append_row(const output_format format, const std::vector<std::string>& cells,
                std::string& rows)
{
    append_cells(format, cells, rows);
}

void append_row(const output_format format, std::span<const std::string_view> cells,
                std::string& rows)
{
    append_cells(format, cells, rows);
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
