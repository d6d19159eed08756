/*
 * Every finding passes through write(), which counts it, drops it once past MAX_SHOWN, and then
 * either hands it to the front end's handler or prints it to the stream; finish() adds the closing
 * counts of what was dropped. Names from the input are escaped here, so that no message can span
 * lines or carry terminal control sequences. quoted() also cuts a long name at MAX_QUOTED UTF-8
 * characters.
 */
#include "diagnostics.h"

#include "escapes.h"

namespace allele_mle::sheets {

void diagnostics::write(std::size_t& counter, std::string_view file, const std::int64_t* line,
                        std::string_view kind, std::string_view message)
{
    // The counter grows even for findings that are not shown, so finish() can tell how many were
    // dropped: the 101st error is counted but never written.
    ++counter;
    if (counter > MAX_SHOWN) {
        return;
    }
    // A null line stands for a problem with the whole file, which is named without a line number.
    const std::string where = line != nullptr ? place(file, *line) : escaped(file);
    if (on_finding_) {
        // Only warnings pass a non-empty kind, so the kind alone sets the finding's warning flag.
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
        // With 103 errors, `more` is 3 and the line reads "... and 3 more errors"; with 101 errors
        // it reads "... and 1 more error".
        const std::size_t more = counter - MAX_SHOWN;
        std::string line = "... and " + std::to_string(more) + " more " + std::string(kind);
        line += more == 1 ? "" : "s";
        if (on_finding_) {
            // The place is empty for these closing lines.
            on_finding_({warning, "", line});
        } else {
            *out_ << line << '\n';
        }
    };
    closing(false, count_, "error");
    closing(true, warnings_, "warning");
    // out_ is null when findings go to a handler, so a stream is flushed only when one was given.
    if (out_ != nullptr) {
        out_->flush();
    }
}

namespace {

// Appends `text` with quotes (when `quotes` is set), backslashes, control
// characters and bytes that are not UTF-8 escaped, as a table cell shows
// them: nothing in it can move the cursor or start a terminal's escape
// sequence.
void append_escaped(std::string& out, std::string_view text, bool quotes)
{
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '"' && quotes) {
            out += "\\\"";
            ++i;
        } else {
            // The index advances by however many bytes append_shown reports, so a character of
            // several bytes is written in one step.
            i += tabular::append_shown(text, i, out);
        }
    }
}

// The length in bytes of the first `characters` UTF-8 characters of `text`,
// or of all of it.
std::size_t prefix_of_characters(std::string_view text, std::size_t characters)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A byte of the form 10xxxxxx continues a character, and any other byte starts one. For
        // "abc" and 2 characters, the loop returns at i = 2.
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
    // The ellipsis goes after the closing quote, so it cannot be read as part of the name.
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
