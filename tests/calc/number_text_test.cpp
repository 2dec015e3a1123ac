/*
 * Checks the number rules with tables of texts and doubles, running each row through both the
 * UTF-16 and the UTF-8 form of a rule. Reading takes a number from the front of a text and ignores
 * what follows, while the numeric check judges the text as a whole. The writing rules turn doubles
 * into display text and give a fixed marker for infinity and NaN. The last tables and tests join
 * writer and reader, where rounding to fifteen digits first can change the whole number shown.
 */
#include "calc/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "text_helpers.h"

namespace vantrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct ReadCase {
    // Becomes part of the test's name through RowName, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* name;
    std::string text;  // UTF-8
    double expected;
};

class ReadNumberTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumberTest, reads_the_leading_number) {
    const ReadCase& c = GetParam();
    const double got = ReadNumber(U16(c.text));
    // NaN compares unequal even to itself, so it needs its own test.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(got));
    } else {
        // Exact equality on purpose: a reading one step away from the nearest double must fail.
        EXPECT_EQ(got, c.expected) << "text: [" << c.text << "]";
        // 0.0 == -0.0 holds, so the sign needs a separate check. "--3" relies on it: the first
        // minus is taken, the second stops the reading before any digit, and -0.0 remains.
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "text: [" << c.text << "]";
    }
    // The same rule on the UTF-8 bytes.
    const double utf8 = ReadNumber(std::string_view(c.text));
    EXPECT_TRUE(utf8 == got || (std::isnan(utf8) && std::isnan(got))) << "text: [" << c.text << "]";
    EXPECT_EQ(std::signbit(utf8), std::signbit(got)) << "text: [" << c.text << "]";
}

// Blanks, tabs and line feeds are skipped even between digits, so "1 2" is 12, but a carriage
// return stops the reading. An exponent letter counts only if digits follow: "7e+x" is 7.
// 9007199254740993 lies halfway between two doubles and goes to the even one, ...992; any further
// non-zero digit tips it to ...994. 2e-324 is less than half the smallest subnormal, about
// 4.94e-324, and so reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadNumberTest,
    testing::Values(
        ReadCase{"empty", "", 0}, ReadCase{"single_blank", " ", 0}, ReadCase{"lone_point", ".", 0},
        ReadCase{"letters", "abc", 0}, ReadCase{"point_three_is_the_bound", "0.3", 0.3},
        ReadCase{"trailing_point", "5.", 5}, ReadCase{"leading_point", ".5", 0.5},
        ReadCase{"second_point_stops", "1.2.3", 1.2}, ReadCase{"blank_between_digits", "1 2", 12},
        ReadCase{"letter_stops", "12a7", 12}, ReadCase{"exponent", "1.5E+20", 1.5e20},
        ReadCase{"exponent_lower_d", "2d3", 2000},
        ReadCase{"exponent_upper_d_negative", "25D-1", 2.5},
        ReadCase{"exponent_without_digits_is_ignored", "1E", 1},
        ReadCase{"exponent_sign_without_digits", "7e+x", 7},
        ReadCase{"exponent_needs_a_digit_before", ".e5", 0},
        ReadCase{"tabs_and_line_feeds_skipped", "\t1\n0 .\t5", 10.5},
        ReadCase{"blank_inside_exponent", "1e 2", 100},
        ReadCase{"carriage_return_stops", "1\r2", 1}, ReadCase{"leading_sign_plus", "+8", 8},
        ReadCase{"leading_sign_minus", "-8.25", -8.25}, ReadCase{"sign_after_blank", "  -3", -3},
        ReadCase{"second_sign_stops", "--3", -0.0}, ReadCase{"minus_zero", "-0", -0.0},
        ReadCase{"comma_stops", "1,000", 1}, ReadCase{"radix_prefix_stops", "&H10", 0},
        ReadCase{"leading_zeros", "007", 7}, ReadCase{"full_width_digit_stops", "1２", 1},
        ReadCase{"chinese_stops", "5米", 5},
        ReadCase{"nearest_double_for_long_fraction", "0.1000000000000000055511151231257827", 0.1},
        ReadCase{"halfway_case_rounds_to_even", "9007199254740993", 9007199254740992.0},
        ReadCase{"just_above_halfway_rounds_up", "9007199254740993.0000000000000000001",
                 9007199254740994.0},
        ReadCase{"largest_double", "1.7976931348623157e308", 1.7976931348623157e308},
        ReadCase{"overflow_is_infinite", "1e309", kInf},
        ReadCase{"huge_exponent_is_infinite", "1e99999", kInf},
        ReadCase{"negative_overflow", "-1e400", -kInf},
        ReadCase{"tiny_exponent_is_zero", "1e-99999", 0},
        ReadCase{"smallest_subnormal", "4.9406564584124654e-324", 4.9406564584124654e-324},
        ReadCase{"below_half_the_smallest_is_zero", "2e-324", 0},
        ReadCase{"zeros_with_huge_exponent", "0.000e99999", 0},
        ReadCase{"exponent_saturates", "1e99999999999999999999999999", kInf},
        ReadCase{"digits_balance_negative_exponent", "1000000000000000000000e-21", 1}),
    RowName{});

TEST(ReadNumber, long_digit_strings_read_to_the_nearest_double) {
    // 100,000 digits: "1" followed by zeros, scaled back down by the exponent.
    std::u16string text = u"1" + std::u16string(99'999, u'0') + u"e-99999";
    // The digits alone stand for 10^99999, far beyond the double range, so the exponent must be
    // applied before deciding on overflow.
    EXPECT_EQ(ReadNumber(text), 1.0);

    // 0.333... with 100,000 threes is the double nearest to one third.
    text = u"0." + std::u16string(100'000, u'3');
    EXPECT_EQ(ReadNumber(text), 1.0 / 3.0);

    // A sticky digit far past the 768th decides a halfway case.
    text = u"9007199254740993" + std::u16string(5'000, u'0');
    // The exponent puts the point back after the sixteenth digit, leaving 5,000 zeros and a 1 as
    // the fraction. If that 1 were dropped, the tie would go to the even ...992.
    text += u"1e-5001";
    EXPECT_EQ(ReadNumber(text), 9007199254740994.0);
}

struct NumericCase {
    const char* name;
    std::string text;
    bool numeric;
};

class IsNumericTextTest : public testing::TestWithParam<NumericCase> {};

// Stricter than reading: "12a" reads as 12 and an empty text as 0, yet neither is numeric.
TEST_P(IsNumericTextTest, decides_whether_the_whole_text_is_one_number) {
    EXPECT_EQ(IsNumericText(U16(GetParam().text)), GetParam().numeric)
        << "text: [" << GetParam().text << "]";
    EXPECT_EQ(IsNumericText(std::string_view(GetParam().text)), GetParam().numeric)
        << "UTF-8 text: [" << GetParam().text << "]";
}

// Blanks may stand only at the ends, and a tab not even there, although ReadNumber skips both. An
// exponent letter must have digits after it, so "1e" fails here while "1E" above reads as 1.
INSTANTIATE_TEST_SUITE_P(
    Rules, IsNumericTextTest,
    testing::Values(
        NumericCase{"zero", "0", true}, NumericCase{"trailing_point", "5.", true},
        NumericCase{"leading_point", ".5", true}, NumericCase{"leading_zeros", "007", true},
        NumericCase{"bound", "0.3", true}, NumericCase{"blanks_at_ends", "  4.5 ", true},
        NumericCase{"signed", "-1", true}, NumericCase{"plus", "+1", true},
        NumericCase{"exponent", "1.5E+20", true}, NumericCase{"exponent_d", "2d-3", true},
        NumericCase{"empty", "", false}, NumericCase{"only_blanks", "   ", false},
        NumericCase{"lone_point", ".", false}, NumericCase{"two_points", "1.2.3", false},
        NumericCase{"blank_inside", "1 2", false}, NumericCase{"letter_after", "12a", false},
        NumericCase{"exponent_without_digits", "1e", false},
        NumericCase{"exponent_sign_without_digits", "1e+", false},
        NumericCase{"exponent_without_mantissa", "e5", false},
        NumericCase{"sign_alone", "-", false}, NumericCase{"grouping_comma", "1,000", false},
        NumericCase{"currency", "$5", false}, NumericCase{"trailing_sign", "5-", false},
        NumericCase{"parentheses", "(5)", false}, NumericCase{"radix_prefix", "&H10", false},
        NumericCase{"tab_at_end", "5\t", false}, NumericCase{"full_width_digit", "５", false}),
    RowName{});

struct WriteCase {
    const char* name;
    double value;
    std::string text;
};

class NumberToTextTest : public testing::TestWithParam<WriteCase> {};

TEST_P(NumberToTextTest, writes_fifteen_significant_digits) {
    EXPECT_EQ(U8(NumberToText(GetParam().value)), GetParam().text);
    // Starts out longer than each expected text, so a writer that appends or leaves an old tail
    // behind fails.
    std::string utf8 = "a longer text written over";
    NumberToText(GetParam().value, utf8);
    EXPECT_EQ(utf8, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NumberToTextTest,
    testing::Values(
        WriteCase{"one_without_blank", 1, "1"}, WriteCase{"three", 3, "3"},
        WriteCase{"fraction", 2.5, "2.5"}, WriteCase{"eighth", 0.125, "0.125"},
        WriteCase{"smallest_positional", 0.0001, "0.0001"},
        WriteCase{"rounds_away_binary_noise", 105.00000000000001, "105"},
        WriteCase{"point_one", 0.1, "0.1"}, WriteCase{"zero", 0, "0"},
        WriteCase{"negative_zero", -0.0, "0"}, WriteCase{"negative", -2.5, "-2.5"},
        WriteCase{"fifteen_nines", 999999999999999.0, "999999999999999"},
        WriteCase{"ten_to_fifteen", 1e15, "1E+15"}, WriteCase{"mantissa", 1.5e20, "1.5E+20"},
        WriteCase{"small_exponent", 0.00001, "1E-05"},
        WriteCase{"rounds_up_into_exponent_form", 999999999999999.5, "1E+15"},
        WriteCase{"largest_positional", 123456789012345.0, "123456789012345"},
        WriteCase{"sixteen_digits_rounded", 1234567890123456.0, "1.23456789012346E+15"},
        WriteCase{"third", 1.0 / 3.0, "0.333333333333333"},
        WriteCase{"three_digit_exponent", 1e300, "1E+300"},
        WriteCase{"negative_exponent_form", -1.25e-7, "-1.25E-07"},
        WriteCase{"largest_double", 1.7976931348623157e308, "1.79769313486232E+308"},
        WriteCase{"smallest_subnormal", 4.9406564584124654e-324, "4.94065645841247E-324"},
        WriteCase{"infinity_is_no_result", kInf, "无结果"},
        WriteCase{"negative_infinity_is_no_result", -kInf, "无结果"},
        WriteCase{"nan_is_no_result", std::numeric_limits<double>::quiet_NaN(), "无结果"}),
    RowName{});

class WholeNumberTextTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WholeNumberTextTest, rounds_half_away_from_zero_and_writes_every_digit) {
    EXPECT_EQ(U8(WholeNumberText(GetParam().value)), GetParam().text);
    std::string utf8 = "a longer text written over";
    WholeNumberText(GetParam().value, utf8);
    EXPECT_EQ(utf8, GetParam().text);
}

// 0.49999999999999994 must give 0, which rules out adding 0.5 and cutting off: that sum rounds to
// 1.0. A result of zero has no minus, so -0.4 gives "0". 2^53 - 1 is written exactly, but at 2^53
// only fifteen significant digits remain and zeros fill the rest, turning ...992 into ...990.
INSTANTIATE_TEST_SUITE_P(
    Rules, WholeNumberTextTest,
    testing::Values(WriteCase{"zero", 0, "0"}, WriteCase{"half_up", 2.5, "3"},
                    WriteCase{"below_half", 2.4, "2"}, WriteCase{"yarn_example", 463.5, "464"},
                    WriteCase{"quarter", 96.25, "96"}, WriteCase{"one_half", 0.5, "1"},
                    WriteCase{"just_below_half", 0.49999999999999994, "0"},
                    WriteCase{"negative_half", -2.5, "-3"},
                    WriteCase{"negative_to_zero", -0.4, "0"}, WriteCase{"negative_zero", -0.0, "0"},
                    WriteCase{"largest_exact", 9007199254740991.0, "9007199254740991"},
                    WriteCase{"ten_to_twenty", 1e20, "100000000000000000000"},
                    WriteCase{"ten_to_twenty_three", 1e23, "100000000000000000000000"},
                    WriteCase{"two_to_fifty_three_shows_fifteen_digits", 9007199254740992.0,
                              "9007199254740990"},
                    WriteCase{"negative_large", -1.5e17, "-150000000000000000"},
                    WriteCase{"infinity_is_no_result", kInf, "无结果"},
                    WriteCase{"nan_is_no_result", std::numeric_limits<double>::quiet_NaN(),
                              "无结果"}),
    RowName{});

class DisplayChainTest : public testing::TestWithParam<WriteCase> {};

// Rounding twice is the expected behaviour: 2.4999999999999996 becomes "2.5" at fifteen digits and
// then 3, where rounding once would give 2.
TEST_P(DisplayChainTest, rounds_to_fifteen_digits_then_to_whole) {
    EXPECT_EQ(U8(DisplayWholeNumber(GetParam().value)), GetParam().text);
    std::string utf8 = "a longer text written over";
    DisplayWholeNumber(GetParam().value, utf8);
    EXPECT_EQ(utf8, GetParam().text);
}

// The largest double is written as 1.79769313486232E+308, rounded up past the double range, so it
// reads back as infinity and ends as the marker.
INSTANTIATE_TEST_SUITE_P(
    Rules, DisplayChainTest,
    testing::Values(
        WriteCase{"double_rounding_to_three", 2.4999999999999996, "3"},
        WriteCase{"yarn_example", 463.5, "464"}, WriteCase{"noise_below_half", 96.25, "96"},
        WriteCase{"largest_double_overflows_on_reading", 1.7976931348623157e308, "无结果"},
        WriteCase{"infinity_keeps_the_marker", kInf, "无结果"},
        WriteCase{"nan_keeps_the_marker", std::numeric_limits<double>::quiet_NaN(), "无结果"}),
    RowName{});

TEST(DisplayChain, single_blank_shows_zero) {
    EXPECT_EQ(U8(WholeNumberText(ReadNumber(NumberToText(ReadNumber(u" "))))), "0");
    EXPECT_EQ(U8(WholeNumberText(ReadNumber(u" "))), "0");
}

// A text without digits reads as 0, so sending the marker back through ReadNumber would show "0";
// the chain has to pass it on unchanged.
TEST(NoResultMarker, holds_no_digit_and_is_not_numeric) {
    EXPECT_FALSE(IsNumericText(kNoResult));
    // Both constants must spell the same text, or the two forms of a rule would disagree.
    EXPECT_EQ(U16(std::string(kNoResultUtf8)), kNoResult);
    EXPECT_EQ(kNoResult.find_first_of(u"0123456789"), std::u16string_view::npos);
}

}  // namespace
}  // namespace vantrel
