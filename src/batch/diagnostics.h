// The batch program's error report: every problem with the input as one line
// `FILE:LINE: message` on standard error, the first MAX_SHOWN of them in the
// order they are found, then one line with how many more there were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace allele_mle::batch {

// The name that stands for standard input in messages.
inline constexpr std::string_view STDIN_NAME = "<stdin>";

class diagnostics {
public:
    static constexpr std::size_t MAX_SHOWN = 100;

    explicit diagnostics(std::ostream& out) : out_(out)
    {
    }

    // A problem at a line of a file; lines count from 1.
    void report(std::string_view file, std::int64_t line, std::string_view message);
    // A problem with a whole file that no line stands for (one that cannot
    // be opened).
    void report(std::string_view file, std::string_view message);

    std::size_t count() const
    {
        return count_;
    }
    // Writes the line with the number of problems not shown, if any.
    void finish();

private:
    bool show();

    std::ostream& out_;
    std::size_t count_ = 0;
};

// A name from the input, in double quotes, with quotes, backslashes and
// control characters escaped so that a message stays on one line.
std::string quoted(std::string_view text);

}  // namespace allele_mle::batch
