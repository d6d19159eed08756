#include "diagnostics.h"

#include <array>

#include "escapes.h"

namespace allele_mle::sheets {

void diagnostics::write(std::size_t& counter, std::string_view file, const std::int64_t* line,
                        std::string_view kind, std::string_view message)
{
    ++counter;
    if (counter > MAX_SHOWN) {
        return;
    }
    const std::string where = line != nullptr ? place(file, *line) : escaped(file);
    if (on_finding_) {
        on_finding_({!kind.empty(), where, std::string(message)});
        return;
    }
    *out_ << where << ": " << kind << message << '\n';
}

std::string diagnostics::place(std::string_view file, std::int64_t line) const
{
    if (place_) {
        return place_(file, line);
    }
    return escaped(file) + ':' + std::to_string(line);
}

void diagnostics::report(std::string_view file, std::int64_t line, std::string_view message)
{
    write(count_, file, &line, "", message);
}

void diagnostics::report(std::string_view file, std::string_view message)
{
    write(count_, file, nullptr, "", message);
}

void diagnostics::warn(std::string_view file, std::int64_t line, std::string_view message)
{
    write(warnings_, file, &line, "warning: ", message);
}

void diagnostics::warn(std::string_view file, std::string_view message)
{
    write(warnings_, file, nullptr, "warning: ", message);
}

void diagnostics::finish()
{
    const auto closing = [this](bool warning, std::size_t counter, std::string_view kind) {
        if (counter <= MAX_SHOWN) {
            return;
        }
        const std::size_t more = counter - MAX_SHOWN;
        std::string line = "... and " + std::to_string(more) + " more " + std::string(kind);
        line += more == 1 ? "" : "s";
        if (on_finding_) {
            on_finding_({warning, "", line});
        } else {
            *out_ << line << '\n';
        }
    };
    closing(false, count_, "error");
    closing(true, warnings_, "warning");
    if (out_ != nullptr) {
        out_->flush();
    }
}

namespace {

// The length of the well-formed UTF-8 character that starts `text`, 0 if
// none does; C1 control characters (U+0080 to U+009F) count as none.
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

// Appends `text` with quotes (when `quotes` is set), backslashes, control
// characters and bytes that are not UTF-8 escaped: nothing in it can move the
// cursor or start a terminal's escape sequence.
void append_escaped(std::string& out, std::string_view text, bool quotes)
{
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t character = byte >= 0x80 ? utf8_length(text.substr(i)) : 1;
        if (c == '"' && quotes) {
            out += "\\\"";
        } else if (const std::string_view escape = backslash_escape(c); !escape.empty()) {
            out += escape;
        } else if (character == 0 || byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += hex[byte >> 4U];
            out += hex[byte & 0xfU];
        } else {
            out += text.substr(i, character);
            i += character - 1;
        }
    }
}

// The length in bytes of the first `characters` UTF-8 characters of `text`,
// or of all of it.
std::size_t prefix_of_characters(std::string_view text, std::size_t characters)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) {
            if (seen == characters) {
                return i;
            }
            ++seen;
        }
    }
    return text.size();
}

}  // namespace

std::string quoted(std::string_view text)
{
    const std::size_t shown = prefix_of_characters(text, MAX_QUOTED);
    std::string out = "\"";
    append_escaped(out, text.substr(0, shown), true);
    out += '"';
    if (shown < text.size()) {
        out += "...";
    }
    return out;
}

std::string escaped(std::string_view text)
{
    std::string out;
    append_escaped(out, text, false);
    return out;
}

}  // namespace allele_mle::sheets
