// The report on standard error of whatever reads typing sheets: every problem with the input
// as one line `FILE:LINE: message`, the first MAX_SHOWN of them in the order
// they are found, then one line with how many more there were; and, apart
// from them, warnings `FILE:LINE: warning: message` about input that is used
// as it is but may not be what was meant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace allele_mle::sheets {

// The name that stands for standard input in messages.
inline constexpr std::string_view STDIN_NAME = "<stdin>";

// One shown problem or warning as another front end takes it (the R package
// raises each as an R error or warning): where it stands, as place() writes
// it (empty for the closing "... and N more" lines), and what it says.
struct finding {
    bool warning = false;
    std::string place;
    std::string message;
};
using finding_handler = std::function<void(const finding&)>;
// How a front end names a line of an input: `FILE:LINE` by default.
using place_writer = std::function<std::string(std::string_view file, std::int64_t line)>;

class diagnostics {
public:
    static constexpr std::size_t MAX_SHOWN = 100;

    explicit diagnostics(std::ostream& out) : out_(&out)
    {
    }
    // Each shown finding goes to `on_finding` instead of a stream, its
    // place written by `place`.
    diagnostics(finding_handler on_finding, place_writer place)
        : on_finding_(std::move(on_finding)), place_(std::move(place))
    {
    }

    // A line of a file as messages name it, `FILE:LINE` unless the front
    // end writes places its own way.
    std::string place(std::string_view file, std::int64_t line) const;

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
    // Whether no more warning will be shown: a caller that would build many
    // messages builds none past this, and counts them with count_warnings().
    bool warnings_full() const
    {
        return warnings_ >= MAX_SHOWN;
    }
    // Warnings found but not shown, counted in the closing line.
    void count_warnings(std::size_t more)
    {
        warnings_ += more;
    }
    // Writes the lines with the numbers of problems and warnings not shown,
    // if any.
    void finish();

private:
    void write(std::size_t& counter, std::string_view file, const std::int64_t* line,
               std::string_view kind, std::string_view message);

    std::ostream* out_ = nullptr;
    finding_handler on_finding_;
    place_writer place_;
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
