#include "results_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "escapes.h"

namespace allele_mle::batch {
namespace {

constexpr std::array<std::string_view, 11> HEADER = {
    "population", "marker",   "model", "n",     "alleles", "parameter",
    "allele",     "estimate", "lower", "upper", "status"};

// Columns of numbers, aligned to the right in a table.
constexpr std::array<bool, 11> NUMERIC = {false, false, false, true, true, false,
                                          false, true,  true,  true, false};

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

std::string optional_number(const std::optional<double>& value)
{
    return value ? format_number(*value) : std::string();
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

results_writer::results_writer(output_format format) : format_(format)
{
    add_row(std::vector<std::string>(HEADER.begin(), HEADER.end()));
}

void results_writer::add(const data_set& set, const fit_result& result)
{
    const std::string model(name_of(set.model));
    const std::string n = std::to_string(set.n);
    const std::string alleles = std::to_string(set.alleles.size());
    const std::string status(name_of(result.status));
    const auto row = [&](std::string_view parameter, std::string_view allele, const estimate& e) {
        add_row({set.population, set.marker, model, n, alleles, std::string(parameter),
                 std::string(allele), optional_number(e.value), optional_number(e.lower),
                 optional_number(e.upper), status});
    };
    row("lambda", "", result.lambda);
    row("psi", "", result.psi);
    for (std::size_t j = 0; j < set.alleles.size() && j < result.frequencies.size(); ++j) {
        row("frequency", set.alleles[j], result.frequencies[j]);
    }
}

void results_writer::add_row(std::vector<std::string>&& cells)
{
    if (format_ == output_format::table) {
        for (std::string& cell : cells) {
            cell = escaped_field(cell);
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

std::string results_writer::finish()
{
    if (format_ != output_format::table) {
        return std::move(text_);
    }
    std::array<std::size_t, HEADER.size()> widths{};
    for (const auto& cells : rows_) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            widths.at(i) = std::max(widths.at(i), display_width(cells[i]));
        }
    }
    std::string text;
    for (const auto& cells : rows_) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::size_t pad = widths.at(i) - display_width(cells[i]);
            if (i > 0) {
                line += "  ";
            }
            if (NUMERIC.at(i)) {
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

}  // namespace allele_mle::batch
