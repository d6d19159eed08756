#include "csv_records.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace allele_mle::sheets {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Fields are read exactly: no space or tab around an unquoted field is
// dropped.
int no_space(unsigned char /*c*/)
{
    return 0;
}

std::int64_t line_breaks(std::string_view text)
{
    return std::count(text.begin(), text.end(), '\n');
}

// libcsv fed one physical line (up to and including its '\n') at a time, so
// that the line of every record and of every syntax error is known.
class record_reader {
public:
    explicit record_reader(const record_handler& on_record) : on_record_(on_record)
    {
        csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL);
        csv_set_space_func(&parser_, no_space);
    }
    ~record_reader()
    {
        csv_free(&parser_);
    }
    record_reader(const record_reader&) = delete;
    record_reader& operator=(const record_reader&) = delete;

    // Set before the first feed.
    void set_delimiter(char delimiter)
    {
        delimiter_ = delimiter;
        csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
    }

    // Feeds a chunk of the input, line by line.
    std::optional<csv_problem> feed(std::string_view chunk)
    {
        while (!chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view piece =
                chunk.substr(0, end == std::string_view::npos ? end : end + 1);
            // libcsv grows a field's buffer by a fixed step, which copies a
            // long field again and again; a step as large as the buffer
            // doubles it instead, so a field costs time in proportion to its
            // length.
            csv_set_blk_size(&parser_, std::max(MIN_GROWTH, parser_.entry_size));
            const std::size_t taken =
                csv_parse(&parser_, piece.data(), piece.size(), on_field, on_end, this);
            if (out_of_memory_) {
                return csv_problem{line_, std::string(OUT_OF_MEMORY)};
            }
            if (taken < piece.size()) {
                return csv_problem{line_, syntax_message(piece, taken)};
            }
            if (piece.back() == '\n') {
                ++line_;
            }
            chunk.remove_prefix(piece.size());
        }
        return std::nullopt;
    }

    // Ends the input: a quoted field still open is an error on the line it
    // opened on.
    std::optional<csv_problem> finish()
    {
        const std::string_view pending(reinterpret_cast<const char*>(parser_.entry_buf),
                                       parser_.entry_buf == nullptr ? 0 : parser_.entry_pos);
        const std::int64_t opened = line_ - line_breaks(pending);
        const int failed = csv_fini(&parser_, on_field, on_end, this);
        if (out_of_memory_) {
            return csv_problem{line_, std::string(OUT_OF_MEMORY)};
        }
        if (failed != 0) {
            return csv_problem{
                opened, "a quoted field that opens here is not closed by the end of the input"};
        }
        return std::nullopt;
    }

    std::int64_t line() const
    {
        return line_;
    }

private:
    std::string syntax_message(std::string_view piece, std::size_t at)
    {
        if (const int error = csv_error(&parser_); error == CSV_ENOMEM || error == CSV_ETOOBIG) {
            return std::string(OUT_OF_MEMORY);
        }
        if (piece[at] == '"') {
            return "a quote inside an unquoted field: quote the whole field and double the "
                   "quotes inside it";
        }
        return "text after the closing quote of a quoted field: a " +
               std::string(delimiter_name(delimiter_)) + " or the end of the line must follow it";
    }

    static void on_field(void* text, std::size_t size, void* self)
    {
        static_cast<record_reader*>(self)->add_field(
            std::string_view(static_cast<const char*>(text), size));
    }
    static void on_end(int /*terminator*/, void* self)
    {
        static_cast<record_reader*>(self)->end_record();
    }

    // Called from inside libcsv, which is C: no exception may leave it.
    void add_field(std::string_view text) noexcept
    {
        try {
            keep_field(text);
        } catch (const std::bad_alloc&) {
            out_of_memory_ = true;
        }
    }

    void keep_field(std::string_view text)
    {
        if (out_of_memory_) {
            return;
        }
        if (count_ == 0) {
            // The field ends on the current line; its own line breaks say
            // where it, and so the record, began.
            record_line_ = line_ - line_breaks(text);
        }
        if (count_ < fields_.size()) {
            fields_[count_].assign(text);
        } else {
            fields_.emplace_back(text);
        }
        ++count_;
    }

    void end_record() noexcept
    {
        if (!out_of_memory_) {
            try {
                on_record_(std::span<const std::string>(fields_).first(count_), record_line_);
            } catch (const std::bad_alloc&) {
                out_of_memory_ = true;
            }
        }
        count_ = 0;
    }

    static constexpr std::size_t MIN_GROWTH = std::size_t{1} << 12U;
    static constexpr std::string_view OUT_OF_MEMORY = "out of memory while reading this line";

    const record_handler& on_record_;
    csv_parser parser_{};
    char delimiter_ = ',';
    std::vector<std::string> fields_;  // kept between records for their capacity
    std::size_t count_ = 0;
    std::int64_t line_ = 1;
    std::int64_t record_line_ = 1;
    bool out_of_memory_ = false;
};

}  // namespace

char choose_delimiter(std::string_view header)
{
    bool quoted = false;
    std::string found;  // the candidates met outside quotes
    for (const char c : header) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == ';' || c == '\t') &&
                   found.find(c) == std::string::npos) {
            found += c;
        }
    }
    for (const char candidate : {',', ';', '\t'}) {
        if (found.find(candidate) != std::string::npos) {
            return candidate;
        }
    }
    return ',';
}

std::string_view delimiter_name(char delimiter)
{
    switch (delimiter) {
    case ';':
        return "semicolon";
    case '\t':
        return "tab";
    default:
        return "comma";
    }
}

std::optional<csv_problem> read_csv_records(std::FILE* in, char delimiter,
                                            const record_handler& on_record,
                                            const delimiter_chooser& choose)
{
    record_reader reader(on_record);
    std::array<char, 1 << 16> buffer{};
    bool first = true;
    bool chosen = delimiter != CHOOSE_DELIMITER;
    if (chosen) {
        reader.set_delimiter(delimiter);
    }
    std::string header;  // the first line, kept until the delimiter is chosen from it
    while (true) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        const int read_errno = errno;
        if (std::ferror(in) != 0) {
            return csv_problem{reader.line(),
                               std::string("cannot read: ") + std::strerror(read_errno)};
        }
        const bool last = got < buffer.size();
        std::string_view chunk(buffer.data(), got);
        if (first && chunk.starts_with(BYTE_ORDER_MARK)) {
            chunk.remove_prefix(BYTE_ORDER_MARK.size());
        }
        first = false;
        if (!chosen) {
            const std::size_t end = chunk.find('\n');
            const std::size_t taken = end == std::string_view::npos ? chunk.size() : end + 1;
            header.append(chunk.substr(0, taken));
            chunk.remove_prefix(taken);
            if (end == std::string_view::npos && !last) {
                continue;
            }
            chosen = true;
            reader.set_delimiter(choose(header));
            if (auto problem = reader.feed(header)) {
                return problem;
            }
            std::string().swap(header);
        }
        if (auto problem = reader.feed(chunk)) {
            return problem;
        }
        if (last) {
            break;
        }
    }
    return reader.finish();
}

}  // namespace allele_mle::sheets
