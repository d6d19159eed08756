/*
 * Counts every reported problem but writes only the first MAX_SHOWN; finish then writes how many
 * were held back. quoted makes names from the input fit on one message line.
 */
#include "diagnostics.h"

#include <array>

#include "escapes.h"

namespace allele_mle::batch {

bool diagnostics::show()
{
    // Counted even when not shown, so count() is the total: 103 reports write 100 lines, then "...
    // and 3 more errors".
    ++count_;
    return count_ <= MAX_SHOWN;
}

void diagnostics::report(std::string_view file, std::int64_t line, std::string_view message)
{
    if (show()) {
        out_ << file << ':' << line << ": " << message << '\n';
    }
}

void diagnostics::report(std::string_view file, std::string_view message)
{
    if (show()) {
        out_ << file << ": " << message << '\n';
    }
}

void diagnostics::finish()
{
    if (count_ > MAX_SHOWN) {
        const std::size_t more = count_ - MAX_SHOWN;
        out_ << "... and " << more << (more == 1 ? " more error" : " more errors") << '\n';
    }
    out_.flush();
}

std::string quoted(std::string_view text)
{
    static constexpr std::array<char, 16> hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Escape order: the quote, then backslash_escape's tab, line feed, carriage return and
        // backslash, then other control bytes and 0x7f as \xHH, so byte 0x01 becomes \x01.
        if (c == '"') {
            out += "\\\"";
        } else if (const std::string_view escape = backslash_escape(c); !escape.empty()) {
            out += escape;
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += hex[byte >> 4U];
            out += hex[byte & 0xfU];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace allele_mle::batch
