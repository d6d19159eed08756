/*
 * Checks the output layer: format_number's shortest round-trip text and its rounding to
 * significant digits, table_cell's escaping and cutting, results_writer's rows in csv, tsv and
 * table formats, and table_writer's spooling to a temporary file. The global name pool interns the
 * strings that two_alleles puts in its data sets, and made_up_fit supplies a result whose
 * infinities, negative zero and absent values show how each kind of cell is written. Each
 * results_writer test adds one data set with that fit and compares the finished text.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "data_sets.h"
#include "fit.h"
#include "results_writer.h"
#include "tabular.h"

namespace allele_mle::batch {
namespace {

struct number_case {
    double value;
    std::string_view text;
};

class FormatNumber : public ::testing::TestWithParam<number_case> {};

// from_chars leaves `back` untouched when it cannot parse, so text that fails to read back is
// compared as 1.0.
TEST_P(FormatNumber, PrintsTheShortestTextThatReadsBack)
{
    const number_case& c = GetParam();
    EXPECT_EQ(format_number(c.value), c.text);
    if (std::isfinite(c.value)) {
        double back = 1.0;
        std::from_chars(c.text.data(), c.text.data() + c.text.size(), back);
        EXPECT_EQ(back, c.value);
    }
}

constexpr double infinity = std::numeric_limits<double>::infinity();
// -0.0 must print as "0"; 0.1 + 0.2 needs all 17 digits to read back; 5e-324 is the smallest
// subnormal; 1e-7 shows the two-digit exponent.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatNumber,
    ::testing::Values(number_case{0.0, "0"}, number_case{-0.0, "0"}, number_case{1.0, "1"},
                      number_case{0.1, "0.1"}, number_case{0.1 + 0.2, "0.30000000000000004"},
                      number_case{0.8675005677047231, "0.8675005677047231"},
                      number_case{1e-7, "1e-07"}, number_case{5e-324, "5e-324"},
                      number_case{123456.0, "123456"}, number_case{infinity, "inf"}));

// The data sets' names, shared by the tests.
sheets::name_pool names;

// A partial-model set with n = 58 and two alleles seen 40 and 30 times; the caller picks the
// population and first allele names to hold characters each format must quote or escape.
sheets::data_set two_alleles(std::string_view population, std::string_view first_allele)
{
    sheets::data_set set;
    set.population = names.intern(population);
    set.marker = names.intern("msp1");
    set.model = sample_model::partial;
    set.n = 58;
    set.alleles = {names.intern(first_allele), names.intern("b")};
    set.counts = {40, 30};
    return set;
}

// Made by hand: an estimate with an interval, one without a value, one with
// nothing but a value.
fit_result made_up_fit()
{
    // Lambda's estimate and upper end are infinite; psi's estimate is -0.0 and it has no lower
    // end; the first frequency has only an estimate and the second only an interval, so each gives
    // empty cells in different places.
    fit_result result;
    result.status = fit_status::lambda_infinite;
    result.lambda = {infinity, 1.25, infinity};
    result.psi = {-0.0, std::nullopt, 2.0};
    result.frequencies = {{0.5, std::nullopt, std::nullopt}, {std::nullopt, 0.25, 0.75}};
    return result;
}

TEST(ResultsWriter, CsvRowsLambdaPsiThenEachFrequencyQuotedWhereNeeded)
{
    results_writer writer(output_format::csv, names);
    // The comma and quotes make csv quote the population and double each quote; the allele's line
    // feed is kept raw inside its quotes.
    writer.add(two_alleles("Kisumu, \"west\"", "a\nA"), made_up_fit());
    EXPECT_EQ(
        writer.finish(),
        "population,marker,model,n,alleles,parameter,allele,estimate,lower,upper,status\n"
        "\"Kisumu, \"\"west\"\"\",msp1,partial,58,2,lambda,,inf,1.25,inf,lambda_infinite\n"
        "\"Kisumu, \"\"west\"\"\",msp1,partial,58,2,psi,,0,,2,lambda_infinite\n"
        "\"Kisumu, \"\"west\"\"\",msp1,partial,58,2,frequency,\"a\nA\",0.5,,,lambda_infinite\n"
        "\"Kisumu, \"\"west\"\"\",msp1,partial,58,2,frequency,b,,0.25,0.75,lambda_infinite\n");
}

TEST(ResultsWriter, TsvEscapesTabsAndLineBreaks)
{
    results_writer writer(output_format::tsv, names);
    // Tab and backslash become \t and \\, and the allele's carriage return and line feed become
    // \r\n.
    writer.add(two_alleles("a\tb\\c", "x\r\ny"), made_up_fit());
    const std::string text = writer.finish();
    EXPECT_NE(text.find("\na\\tb\\\\c\tmsp1\tpartial\t58\t2\tlambda\t\tinf\t1.25\tinf\t"
                        "lambda_infinite\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tfrequency\tx\\r\\ny\t0.5\t\t\t"), std::string::npos) << text;
}

// --digits: significant digits as printf's %g writes them; the exact ends
// stay as they are.
TEST(FormatNumber, RoundsToTheSignificantDigitsAsked)
{
    struct row {
        double value;
        int digits;
        std::string_view text;
    };
    // 0.95 as a double lies just below 0.95, so one digit gives 0.9. At 17 digits the rounding
    // prints 0.86750056770472306 where the shortest text needs only 16 digits.
    const row rows[] = {
        {0.5108256237659907, 6, "0.510826"},
        {-0.006796788170774839, 6, "-0.00679679"},
        {1.0, 6, "1"},
        {123456789.0, 6, "1.23457e+08"},
        {4.560295673386881e-23, 3, "4.56e-23"},
        {0.8675005677047231, 17, "0.86750056770472306"},
        {infinity, 6, "inf"},
        {-0.0, 6, "0"},
        {0.95, 1, "0.9"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(format_number(r.value, r.digits), r.text) << r.value << " to " << r.digits;
    }
}

// A table shows what a name holds, not what it would make a terminal do, and
// no cell runs wider than 40 characters.
TEST(TableCell, EscapesControlCharactersAndCutsLongCells)
{
    struct row {
        std::string_view cell;
        std::string_view shown;
    };
    // A cell of exactly 40 characters is kept. At 41 it keeps 37 characters and adds "...". Forty
    // two-byte characters fit because width counts characters, not bytes. In the last row, ESC
    // shown as \x1b takes 4 columns, so the width reaches 41 after 37 characters and the cut falls
    // there.
    const row rows[] = {
        {"\x1b]0;title\x07K1", "\\x1b]0;title\\x07K1"},
        {"a\tb\\c", "a\\tb\\\\c"},
        {"\x7f\xc2\x9b"
         "2J",
         "\\x7f\\xc2\\x9b2J"},                      // DEL, and the C1 control CSI
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \\xff"},  // a letter, and a byte that is not UTF-8
        // Malformed sequences, byte by byte: ESC written overlong, a surrogate,
        // beyond U+10FFFF, a four-byte overlong; beside well-formed neighbours.
        {"\xe0\x80\x9b[31m", "\\xe0\\x80\\x9b[31m"},
        {"\xed\xa0\x80 \xed\x9f\xbf", "\\xed\\xa0\\x80 \xed\x9f\xbf"},
        {"\xf4\x90\x80\x80 \xf4\x8f\xbf\xbf", "\\xf4\\x90\\x80\\x80 \xf4\x8f\xbf\xbf"},
        {"\xf0\x80\x80\xa9 \xf0\x90\x80\x80", "\\xf0\\x80\\x80\\xa9 \xf0\x90\x80\x80"},
        {std::string_view("a\0b", 3), "a\\x00b"},
        {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
        {"12345678901234567890123456789012345678901", "1234567890123456789012345678901234567..."},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"1234567890123456789012345678901234567\x1b", "1234567890123456789012345678901234567..."},
    };
    for (const row& r : rows) {
        EXPECT_EQ(tabular::table_cell(r.cell), r.shown);
    }
    // The cut leaves 37 bytes plus "...", 40 bytes in all.
    EXPECT_EQ(tabular::table_cell(std::string(100'000, 'x')).size(), 40U);
}

TEST(ResultsWriter, TableAlignsColumnsByCharacters)
{
    results_writer writer(output_format::table, names);
    // "Sète" is 5 bytes but 4 characters: under the 10-wide "population" header it gets 6 spaces
    // of padding plus the 2-space separator.
    writer.add(two_alleles("S\xC3\xA8te", "a"), made_up_fit());  // a two-byte character
    // Numbers stand right-aligned under their headers, text left-aligned.
    EXPECT_EQ(
        writer.finish(),
        "population  marker  model     n  alleles  parameter  allele  estimate  lower  upper  "
        "status\n"
        "S\xC3\xA8te        msp1    partial  58        2  lambda                  inf   1.25  "
        "  inf  lambda_infinite\n"
        "S\xC3\xA8te        msp1    partial  58        2  psi                       0        "
        "     2  lambda_infinite\n"
        "S\xC3\xA8te        msp1    partial  58        2  frequency  a            0.5       "
        "         lambda_infinite\n"
        "S\xC3\xA8te        msp1    partial  58        2  frequency  b                  0.25 "
        "  0.75  lambda_infinite\n");
}

TEST(TableWriter, RowsPastTheSpooledSizeComeBackWholeAndPaddedToTheFinalWidths)
{
    // More rows than memory holds before they go to a temporary file, and a
    // last row, still in memory, that widens both columns.
    const std::vector<tabular::column> columns = {{"name"}, {"value", true}};
    // Each "a\t1\n" row is 4 bytes, so SPOOLED / 4 rows reach the spool threshold: 8 MiB / 4 =
    // 2097152 rows, rounded to 2098000 so that whole blocks of 1000 pass it.
    const std::size_t rows = (tabular::table_writer::SPOOLED / 4 / 1000 + 1) * 1000;
    std::string block;
    for (std::size_t i = 0; i < 1000; ++i) {
        tabular::append_row(output_format::table, {"a", "1"}, block);
    }
    const auto fill = [&](tabular::table_writer& table) {
        for (std::size_t i = 0; i < rows; i += 1000) {
            table.add_rows(block);
        }
        table.add_row({"bbbb", "12345"});
    };
    tabular::table_writer in_memory(output_format::table, columns);
    fill(in_memory);
    const std::string text = in_memory.finish();
    // The last row widens "name" to 4 and "value" to 5, so "a" gets 3 spaces, the separator 2, and
    // the right-aligned "1" 4 more.
    std::string expected = "name  value\n";
    for (std::size_t i = 0; i < rows; ++i) {
        expected += "a         1\n";
    }
    expected += "bbbb  12345\n";
    // Sizes first, then a bare comparison, so that a failure does not print two texts of several
    // megabytes.
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);

    // The same rows again, through the path that streams the padded text to a file.
    tabular::table_writer to_file(output_format::table, columns);
    fill(to_file);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(to_file.finish(out));
    std::rewind(out);
    // One byte more than expected, so any surplus output shows up as a mismatch.
    std::string written(expected.size() + 1, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_TRUE(written == expected);
}

}  // namespace
}  // namespace allele_mle::batch
