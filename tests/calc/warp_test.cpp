/*
 * Runs the warp calculation on a table of inputs and compares the three display texts exactly.
 * ComputeWarp yields raw doubles and FormatWarp turns them into text, so a row covers both
 * arithmetic and rounding. A further test checks the raw doubles against the same steps done one
 * at a time.
 */
#include "calc/warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calc/number_text.h"
#include "text_helpers.h"

namespace vantrel {
namespace {

struct WarpCase {
    const char* name;
    WarpInputs in;
    const char* yarn;
    const char* beams;
    const char* counter;
};

class WarpTest : public testing::TestWithParam<WarpCase> {};

TEST_P(WarpTest, shows_the_rounded_results) {
    const WarpCase& c = GetParam();
    const WarpRaw raw = ComputeWarp(c.in);
    const WarpResult shown = FormatWarp(c.in, raw.y, raw.k);
    EXPECT_EQ(U8(shown.YarnPerBeam), c.yarn);
    EXPECT_EQ(U8(shown.BeamsShown), c.beams);
    EXPECT_EQ(U8(shown.CounterSetting), c.counter);
}

// In counter_927_not_928 the product is about 1854. Divided by 4 it is 463.5, shown as 464;
// divided by 0.5 and 4 it is 927. Working on from the shown 464 would give 928, so the counter
// must come from unrounded values. Dividing by zero ends in the marker.
INSTANTIATE_TEST_SUITE_P(
    Examples, WarpTest,
    testing::Values(WarpCase{"start_texts", {100, 5, 1, 1, 1, 1}, "105", "1", "105"},
                    WarpCase{"smallest_roller", {100, 5, 1, 1, 0.3, 1}, "105", "1", "350"},
                    WarpCase{"counter_927_not_928", {1000, 3, 1.2, 1.5, 0.5, 4}, "464", "4", "927"},
                    WarpCase{"quarter_rounds_down", {250, 5, 1.1, 1, 0.35, 3}, "96", "3", "275"},
                    WarpCase{"half_rounds_up", {5, 0, 1, 1, 1, 2}, "3", "2", "3"},
                    WarpCase{"fractional_beams", {100, 0, 1, 1, 1, 2.5}, "40", "2.5", "40"},
                    WarpCase{"zero_length", {0, 5, 1, 1, 1, 1}, "0", "1", "0"},
                    WarpCase{"zero_roller", {100, 5, 1, 1, 0, 1}, "105", "1", "无结果"},
                    WarpCase{"zero_beams", {100, 5, 1, 1, 1, 0}, "无结果", "0", "无结果"},
                    WarpCase{"zero_over_zero", {0, 5, 1, 1, 0, 0}, "无结果", "0", "无结果"},
                    WarpCase{"overflow", {1e308, 100, 5, 5, 0.3, 1}, "无结果", "1", "无结果"},
                    WarpCase{"infinite_beams", {100, 5, 1, 1, 1, INFINITY}, "0", "无结果", "0"}),
    RowName{});

TEST(ComputeWarp, evaluates_left_to_right_without_fusing) {
    // The counter example's raw values, as each operation rounds in turn.
    const WarpRaw raw = ComputeWarp({1000, 3, 1.2, 1.5, 0.5, 4});
    // volatile forces each result to be stored as a double, so no step is fused or keeps extra
    // precision.
    volatile double product = 1000 * (1 + 3.0 / 100);
    product = product * 1.2;
    product = product * 1.5;
    volatile double k = product / 0.5;
    k = k / 4;
    volatile double y = product / 4;
    EXPECT_EQ(raw.k, k);
    EXPECT_EQ(raw.y, y);
    EXPECT_LT(raw.k, 927.5) << "927 not 928 depends on this";
}

}  // namespace
}  // namespace vantrel
