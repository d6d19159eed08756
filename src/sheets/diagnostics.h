// The report on standard error of whatever reads typing sheets: every problem with the input
// as one line `FILE:LINE: message`, the first MAX_SHOWN of them in the order
// they are found, then one line with how many more there were; and, apart
// from them, warnings `FILE:LINE: warning: message` about input that is used
// as it is but may not be what was meant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace allele_mle::sheets {

// The name that stands for standard input in messages.
inline constexpr std::string_view STDIN_NAME = "<stdin>";

class diagnostics {
public:
    static constexpr std::size_t MAX_SHOWN = 100;

    explicit diagnostics(std::ostream& out) : out_(out)
    {
    }

    // A problem at a line of a file; lines count from 1. The file's name is
    // written escaped, as by escaped().
    void report(std::string_view file, std::int64_t line, std::string_view message);
    // A problem with a whole file that no line stands for (one that cannot
    // be opened).
    void report(std::string_view file, std::string_view message);

    // The same for warnings, which are not counted as problems and do not
    // stop the results; up to MAX_SHOWN of them are shown.
    void warn(std::string_view file, std::int64_t line, std::string_view message);
    void warn(std::string_view file, std::string_view message);

    std::size_t count() const
    {
        return count_;
    }
    // Writes the lines with the numbers of problems and warnings not shown,
    // if any.
    void finish();

private:
    void write(std::size_t& counter, std::string_view file, const std::int64_t* line,
               std::string_view kind, std::string_view message);

    std::ostream& out_;
    std::size_t count_ = 0;
    std::size_t warnings_ = 0;
};

// How many characters of a name a message shows.
inline constexpr std::size_t MAX_QUOTED = 40;

// A name or field from the input, in double quotes, with quotes, backslashes,
// control characters and bytes that are not UTF-8 escaped (a line feed as
// \n, an escape as \x1b), so that a message stays one line that no input
// can forge or colour; past MAX_QUOTED characters (UTF-8 characters, not
// bytes) it is cut and `...` follows the closing quote.
std::string quoted(std::string_view text);

// A file name as messages write it: whole and without quotes, so that
// `FILE:LINE:` stays what editors read, but escaped as quoted() does.
std::string escaped(std::string_view text);

}  // namespace allele_mle::sheets
