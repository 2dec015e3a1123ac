// The caption rule both bindings draw labels and the frame's caption by, with a face of fixed
// advances standing in for a real one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/caption.h"

namespace vantrel::platform {
namespace {

// One caption and the layout expected for it: runs are the stretches between blanks with their x
// from the box's left edge, and width covers the whole caption, outer blanks included.
struct Case {
    const char* what;
    std::u16string_view text;
    Align align;
    double boxWidth;
    double ideograph;  // the face's ideograph, spacing not counted
    double spacing;
    std::vector<std::pair<std::u16string_view, double>> runs;
    double width;
};

// Every character `advance` wide, spacing included, as a Song face draws ideographs.
auto FixedFace(double advance) {
    // Each UTF-16 unit counts as one character, which holds for the texts used here.
    return [advance](std::u16string_view run) { return advance * static_cast<double>(run.size()); };
}

TEST(CaptionRule, blanks_are_half_an_ideograph_and_runs_start_where_they_put_them) {
    // A blank is half an ideograph, rounded, plus the spacing. Here that is 6 + 1 = 7, and six
    // characters of 13 make 78, so ten blanks put the second run at 78 + 70 = 148; its seven
    // characters end at 239. With an ideograph of 13, half is 6.5 and becomes 7. Centring 24 in 31
    // leaves 3.5, which becomes 4.
    const Case cases[] = {
        {"ten blanks leave room for the yarn field",
         u"所需纱线长度          米/个，共需要",
         Align::Left,
         345,
         12,
         1,
         {{u"所需纱线长度", 0}, {u"米/个，共需要", 148}},
         239},
        {"an odd ideograph's half is rounded",
         u"a b",
         Align::Left,
         100,
         13,
         0,
         {{u"a", 0}, {u"b", 20}},
         33},
        {"leading and trailing blanks count", u" x ", Align::Left, 100, 12, 0, {{u"x", 6}}, 24},
        {"right-aligned ends at the box's edge",
         u"米 米",
         Align::Right,
         50,
         12,
         0,
         {{u"米", 20}, {u"米", 38}},
         30},
        {"centred splits what is left, rounded",
         u"米米",
         Align::Centre,
         31,
         12,
         0,
         {{u"米米", 4}},
         24},
        {"only blanks", u"   ", Align::Left, 10, 12, 1, {}, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The measuring function includes the spacing in each advance, while the rule is given the
        // bare ideograph and the spacing apart.
        const double advance = c.ideograph + c.spacing;
        const CaptionLayout layout = LayOutCaption(c.text, c.align, c.boxWidth, 12, c.ideograph,
                                                   c.spacing, FixedFace(advance));
        // The loop below indexes both lists, so a differing count has to stop the test here.
        ASSERT_EQ(layout.runs.size(), c.runs.size());
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_TRUE(layout.runs[i].text == c.runs[i].first) << i;
            EXPECT_EQ(layout.runs[i].x, c.runs[i].second) << i;
        }
        EXPECT_EQ(layout.width, c.width);
    }
}

TEST(CaptionRule, the_baseline_hangs_0_88_em_below_the_top_never_centred) {
    // The baseline is rounded up: 0.88 × 24 is 21.12 and gives 22, and 0.88 × 16 is 14.08 and
    // gives 15. At 25 the product is exactly 22 and must stay there.
    const std::pair<int, int> cases[] = {{12, 11}, {18, 16}, {24, 22}, {25, 22}, {16, 15}};
    for (const auto& [em, baseline] : cases) {
        EXPECT_EQ(CaptionBaseline(em), baseline) << em << " px";
        EXPECT_EQ(LayOutCaption(u"米", Align::Left, 100, em, em, 0, FixedFace(em)).baseline,
                  baseline);
    }
    EXPECT_EQ(FrameLine(12), 5);
}

TEST(CaptionRule, twips_scale_to_any_dpi_from_the_twips_themselves) {
    // Pixels are twips × dpi / 1440, rounded to nearest: 1365 at 144 dpi is 136.5 and gives 137.
    // At 96 dpi, 7 twips are 0.47 and vanish, while 8 are 0.53 and make one pixel.
    struct {
        int twips, dpi, pixels;
    } cases[] = {
        {1365, 96, 91},   {1365, 144, 137}, {-30, 96, -2}, {-30, 144, -3},
        {8610, 144, 861}, {4980, 144, 498}, {7, 96, 0},    {8, 96, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " at " << c.dpi;
        // Leaving out the dpi must mean 96.
        if (c.dpi == 96) {
            EXPECT_EQ(TwipsToPixels(c.twips), c.pixels) << c.twips;
        }
    }
}

}  // namespace
}  // namespace vantrel::platform
