#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "dialogue.h"

namespace allele_mle {
namespace {

struct scan_case {
    std::string_view input;
    read_status status;
    std::int32_t value;
    int next;  // the character left in the stream, or EOF
};

class ScanNumber : public ::testing::TestWithParam<scan_case> {};

TEST_P(ScanNumber, ReadsAsTheDecimalInputConversionDoes)
{
    const scan_case& c = GetParam();
    std::string buffer(c.input);
    std::FILE* in = fmemopen(buffer.data(), buffer.size(), "r");
    ASSERT_NE(in, nullptr);

    const read_result read = scan_number(in);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(std::getc(in), c.next);
    std::fclose(in);
}

using enum read_status;
INSTANTIATE_TEST_SUITE_P(
    Inputs, ScanNumber,
    ::testing::Values(
        // White space of every kind is skipped; what follows the digits stays.
        scan_case{"42\n", number, 42, '\n'}, scan_case{" \t\r\v\f\n 7 8", number, 7, ' '},
        scan_case{"+15x", number, 15, 'x'}, scan_case{"-0", number, 0, EOF},
        scan_case{"3.5", number, 3, '.'}, scan_case{"007", number, 7, EOF},
        // The 32-bit range is read exactly to its ends and no further.
        scan_case{"2147483647", number, 2147483647, EOF},
        scan_case{"-2147483648", number, INT32_MIN, EOF},
        scan_case{"2147483648", not_a_number, 0, EOF},
        scan_case{"-2147483649", not_a_number, 0, EOF},
        // Ten times the largest magnitudes: the reader must not stop growing
        // the magnitude before it is past 2147483648.
        scan_case{"21474836470", not_a_number, 0, EOF},
        scan_case{"-21474836480", not_a_number, 0, EOF},
        scan_case{"99999999999999999999999999 1", not_a_number, 0, ' '},
        // Nothing that starts a number.
        scan_case{"abc", not_a_number, 0, 'a'}, scan_case{".5", not_a_number, 0, '.'},
        scan_case{"-", not_a_number, 0, EOF}, scan_case{"- 5", not_a_number, 0, ' '},
        scan_case{"+-5", not_a_number, 0, '-'},
        scan_case{std::string_view("\0005", 2), not_a_number, 0, '\0'},  // a NUL byte, then 5
        scan_case{"\xff", not_a_number, 0, 0xff},
        // Only white space, or nothing, before the end.
        scan_case{"", ended, 0, EOF}, scan_case{" \n\t\n", ended, 0, EOF}));

}  // namespace
}  // namespace allele_mle
