/*
 * Tests the sheet reader. read_csv_records is fed through a memory-backed FILE and checked for
 * field splitting, delimiter choice, quoting, the line number of each record and error reporting.
 * choose_delimiter, parse_whole and is_missing are also tested. The read_records helper flattens
 * each record into one "LINE:field|field" string, so each parameterized case can compare the whole
 * output as a vector. Problems are checked only by line and message prefix.
 */
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "csv_records.h"
#include "table_reader.h"

namespace allele_mle::sheets {
namespace {

// Each record as "LINE:field|field|...".
struct records_read {
    // Flattened records in read order, each built by the callback in read_records.
    std::vector<std::string> records;
    // Set when read_csv_records returns a problem; records read before it stay in the vector.
    std::optional<csv_problem> problem;
};

// Takes the text by value because fmemopen reads straight from text.data(), so the buffer must
// live until fclose. The CHOOSE_DELIMITER default leaves the reader to choose the delimiter from
// the first line.
records_read read_records(std::string text, char delimiter = CHOOSE_DELIMITER)
{
    records_read out;
    std::FILE* in = fmemopen(text.data(), text.size(), "r");
    // EXPECT rather than ASSERT, because ASSERT_* can only be used in functions returning void.
    EXPECT_NE(in, nullptr);
    out.problem = read_csv_records(in, delimiter,
                                   [&](std::span<const std::string> fields, std::int64_t line) {
                                       std::string record = std::to_string(line) + ":";
                                       for (std::size_t i = 0; i < fields.size(); ++i) {
                                           // A bar goes before every field but the first, so
                                           // fields "a" and "" flatten to "a|" and an empty last
                                           // field still shows.
                                           record += (i > 0 ? "|" : "") + fields[i];
                                       }
                                       out.records.push_back(record);
                                   });
    std::fclose(in);
    return out;
}

// One input with the exact flattened records expected from it.
struct records_case {
    std::string_view name;
    std::string_view input;
    std::vector<std::string> records;
};

class CsvRecords : public ::testing::TestWithParam<records_case> {};

TEST_P(CsvRecords, ReadsFieldsExactlyWithTheLineEachRecordStartsOn)
{
    const records_case& c = GetParam();
    const records_read read = read_records(std::string(c.input));
    // gtest streams the message only when the check fails, which is the only case where problem
    // holds a value.
    EXPECT_FALSE(read.problem.has_value()) << read.problem->message;
    EXPECT_EQ(read.records, c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CsvRecords,
    ::testing::Values(
        records_case{"lf", "a,b\nc,d\n", {"1:a|b", "2:c|d"}},
        records_case{"crlf_without_last_line_end", "a,b\r\nc,d", {"1:a|b", "2:c|d"}},
        records_case{"blank_lines_are_no_records", "\na,b\n\r\n\nc,d\n", {"2:a|b", "5:c|d"}},
        records_case{"spaces_and_tabs_kept", " a ,\tb\t\n", {"1: a |\tb\t"}},
        records_case{"quotes_commas_and_doubled_quotes", "\"a,\"\"b\"\"\",\"\"\n", {"1:a,\"b\"|"}},
        // A first field over three lines: the record starts on its first line,
        // and the next record's line still counts every line break.
        records_case{"line_breaks_in_the_first_field",
                     "\"x\ny\r\nz\",w\nnext\n",
                     {"1:x\ny\r\nz|w", "4:next"}},
        records_case{"line_break_in_a_later_field", "a,\"b\nc\"\nd\n", {"1:a|b\nc", "3:d"}},
        records_case{"byte_order_mark_skipped", "\xEF\xBB\xBFm,a\n", {"1:m|a"}},
        records_case{"byte_order_mark_kept_after_the_start",
                     "m\n\xEF\xBB\xBFx\n",
                     {"1:m", "2:\xEF\xBB\xBFx"}},
        records_case{"nothing", "", {}},
        // The delimiter comes from the first line: semicolons and tabs, with
        // the other candidates kept inside fields.
        records_case{"semicolons", "a;b\n\"x;y\";1,5\n", {"1:a|b", "2:x;y|1,5"}},
        records_case{"tabs", "a\tb\r\nx,y;z\tw\r\n", {"1:a|b", "2:x,y;z|w"}},
        records_case{
            "quoted_comma_in_a_header_of_semicolons", "\"a,b\";c\n1;2\n", {"1:a,b|c", "2:1|2"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CsvRecords, FollowsLinesAcrossTheReadingChunks)
{
    // A quoted field of 200000 characters and line breaks spans several of
    // the reader's chunks.
    std::string field;
    for (int i = 0; i < 20000; ++i) {
        field += "123456789\n";
    }
    const records_read read = read_records("h\n\"" + field + "\"\nlast\n");
    ASSERT_EQ(read.records.size(), 3U);
    EXPECT_EQ(read.records[1], "2:" + field);
    EXPECT_EQ(read.records[2], "20003:last");
}

TEST(CsvRecords, TakesTheDelimiterGivenOverTheFirstLine)
{
    // The explicit comma wins over the semicolon the first line would suggest, so "a;b" stays one
    // field.
    const records_read read = read_records("a;b\nc,d;e\n", ',');
    EXPECT_EQ(read.records, (std::vector<std::string>{"1:a;b", "2:c|d;e"}));
}

// Each name is 100000 characters, so the delimiter can only be chosen after the whole first line
// has been gathered.
TEST(CsvRecords, ChoosesTheDelimiterFromAFirstLineLongerThanAReadingChunk)
{
    // The only semicolon of the first line stands past the first chunk.
    const std::string name(100000, 'n');
    const records_read read = read_records(name + ";" + name + "\n1;2\n");
    ASSERT_EQ(read.records.size(), 2U);
    EXPECT_TRUE(read.records[0] == "1:" + name + "|" + name);
    EXPECT_EQ(read.records[1], "2:1|2");
}

TEST(CsvRecords, ReadsAFieldOfSixteenMegabytesWhole)
{
    // With libcsv's fixed growth step this takes minutes under the
    // sanitizers; doubling keeps it to a second.
    const std::string field(std::size_t{16} << 20U, 'z');
    const records_read read = read_records("h\n" + field + "\n");
    ASSERT_EQ(read.records.size(), 2U);
    EXPECT_TRUE(read.records[1] == "2:" + field);
}

// A header line and the delimiter expected from it.
struct delimiter_case {
    std::string_view header;
    char delimiter;
};

class ChooseDelimiter : public ::testing::TestWithParam<delimiter_case> {};

// The choice follows the fixed order comma, semicolon, tab, not position in the line. "a\tb;c"
// yields ';' even though the tab comes first. With no candidate outside quotes, as in "abc" or "",
// it falls back to ','.
TEST_P(ChooseDelimiter, TakesTheFirstOfCommaSemicolonAndTabOutsideQuotes)
{
    EXPECT_EQ(choose_delimiter(GetParam().header), GetParam().delimiter);
}

INSTANTIATE_TEST_SUITE_P(Headers, ChooseDelimiter,
                         ::testing::Values(delimiter_case{"a;b,c\td", ','},
                                           delimiter_case{"a\tb;c", ';'},
                                           delimiter_case{"a\tb\r\n", '\t'},
                                           delimiter_case{"abc", ','}, delimiter_case{"", ','},
                                           delimiter_case{"\"a,b\";c", ';'},
                                           delimiter_case{"\"a,b;c\"\td", '\t'}));

// message_start is compared as a prefix, so any wording after it is free to change.
struct problem_case {
    std::string_view name;
    std::string_view input;
    std::int64_t line;
    std::string_view message_start;
};

class CsvProblems : public ::testing::TestWithParam<problem_case> {};

TEST_P(CsvProblems, NameTheLineOfMalformedQuoting)
{
    const problem_case& c = GetParam();
    const records_read read = read_records(std::string(c.input));
    ASSERT_TRUE(read.problem.has_value());
    EXPECT_EQ(read.problem->line, c.line);
    EXPECT_TRUE(read.problem->message.starts_with(c.message_start)) << read.problem->message;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CsvProblems,
    ::testing::Values(
        problem_case{"quote_inside_unquoted_field", "a,b\nc,d\"e\n", 2, "a quote inside"},
        problem_case{"space_before_a_quoted_field", "a,b\n\n c,\"d\"\n \"e\"\n", 4,
                     "a quote inside"},
        problem_case{"text_after_closing_quote", "a\n\"b\"c\n", 2, "text after the closing"},
        problem_case{"text_after_closing_quote_with_semicolons", "a;b\n\"b\" ;c\n", 2,
                     "text after the closing quote of a quoted field: a semicolon"},
        problem_case{"unclosed_quote_reported_where_it_opens", "a\n\"b\nc\nd\n", 2,
                     "a quoted field that opens here"},
        problem_case{"unclosed_quote_without_last_line_end", "a\nb,\"c\nd", 2,
                     "a quoted field that opens here"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// value is only compared when state is ok.
struct whole_case {
    std::string_view text;
    whole_number::status state;
    std::int64_t value;
};

class ParseWhole : public ::testing::TestWithParam<whole_case> {};

// Only plain decimal digits are accepted, and leading zeros are allowed. Signs, surrounding
// spaces, decimal points, exponents and hex prefixes give not_whole. The empty string has its own
// status.
TEST_P(ParseWhole, TakesDigitsOnlyUpToTheLargestHostCount)
{
    const whole_case& c = GetParam();
    const whole_number read = parse_whole(c.text);
    EXPECT_EQ(read.state, c.state);
    if (c.state == whole_number::status::ok) {
        EXPECT_EQ(read.value, c.value);
    }
}

using enum whole_number::status;
// MAX_HOSTS equals 9007199254740992 (2 to the 53rd). One more gives too_large, and a 30-digit
// number must also report too_large rather than wrap around.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseWhole,
    ::testing::Values(whole_case{"0", ok, 0}, whole_case{"007", ok, 7},
                      whole_case{"9007199254740992", ok, MAX_HOSTS},
                      whole_case{"9007199254740993", too_large, 0},
                      // Far beyond 64 bits: refused before any overflow.
                      whole_case{"123456789012345678901234567890", too_large, 0},
                      whole_case{"", empty, 0}, whole_case{"+1", not_whole, 0},
                      whole_case{"-1", not_whole, 0}, whole_case{" 1", not_whole, 0},
                      whole_case{"1 ", not_whole, 0}, whole_case{"1.0", not_whole, 0},
                      whole_case{"1e3", not_whole, 0}, whole_case{"0x10", not_whole, 0}));

// Each pair holds a field's text and whether it should count as missing.
class IsMissing : public ::testing::TestWithParam<std::pair<std::string_view, bool>> {};

// Blank text made of spaces, tabs or line breaks counts as missing. So do NA, n/a, #N/A, "-" and
// "." in any case with spaces around them. NaN, "--", "none" and "0" do not.
TEST_P(IsMissing, TakesBlankAndTheMissingWordsInAnyCaseWithSpacesAround)
{
    EXPECT_EQ(is_missing(GetParam().first), GetParam().second) << GetParam().first;
}

INSTANTIATE_TEST_SUITE_P(Fields, IsMissing,
                         ::testing::Values(std::pair{"", true}, std::pair{" \t ", true},
                                           std::pair{"\r\n", true}, std::pair{"NA", true},
                                           std::pair{"na", true}, std::pair{"NA ", true},
                                           std::pair{" n/a", true}, std::pair{"#N/A", true},
                                           std::pair{"-", true}, std::pair{".", true},
                                           std::pair{"NaN", false}, std::pair{"--", false},
                                           std::pair{"none", false}, std::pair{"0", false}));

}  // namespace
}  // namespace allele_mle::sheets
