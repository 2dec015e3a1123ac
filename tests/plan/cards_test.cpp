// The job cards' layout on a measuring stand-in: an ideograph (each half of a surrogate pair
// too) is one em wide, anything else half of one, so that what fits where can be worked out by
// hand.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "plan/write/cards.h"

namespace vantrel::plan {
namespace {

using platform::Page;
using platform::PageText;
using platform::TextStyle;
using platform::Weight;

class HalfWidths : public platform::PageSurface {
public:
    platform::TextExtent measure(std::u16string_view text, const TextStyle& style) override {
        double width = 0;
        for (const char16_t c : text) {
            width += c >= 0x2E80 ? style.points : style.points / 2;
        }
        return {width, style.points * 1.2, style.points * 1.25};
    }
    bool draw(const Page& page) override {
        pages.push_back(page);
        return pages.size() < refuseAfter;
    }
    std::vector<Page> pages;
    std::size_t refuseAfter = 1000;
};

std::vector<std::u16string> Texts(const Page& page) {
    std::vector<std::u16string> texts;
    for (const auto& item : page.items) {
        if (const auto* text = std::get_if<PageText>(&item)) {
            texts.push_back(text->text);
        }
    }
    return texts;
}

std::string Utf8Of(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(CardLines, may_break_where_chinese_text_and_numbers_allow) {
    struct Case {
        const char* name;
        std::u16string_view text;
        std::size_t at;
        bool breaks;
    };
    const Case cases[] = {
        {"between_ideographs", u"纱线长度", 1, true},
        {"not_before_fullwidth_full_stop", u"数值。；缩", 2, false},
        {"not_before_fullwidth_semicolon", u"数值。；缩", 3, false},
        {"after_the_semicolon", u"数值。；缩", 4, true},
        {"not_before_fullwidth_comma", u"错误，只", 2, false},
        {"not_after_opening_bracket", u"（空）", 1, false},
        {"not_before_closing_bracket", u"（空）", 2, false},
        {"not_inside_a_range", u"0.3~5", 1, false},
        {"not_inside_a_range_after_the_tilde", u"0.3~5", 4, false},
        {"before_a_number_after_an_ideograph", u"输入0", 2, true},
        {"after_a_number_before_an_ideograph", u"5之间", 1, true},
        {"not_inside_a_word", u"abc", 1, false},
        {"after_a_blank", u"ab cd", 3, true},
        {"not_before_a_blank", u"ab cd", 2, false},
        {"after_exclamation", u"缩率!不输入", 3, true},
        {"not_before_exclamation", u"缩率!不输入", 2, false},
        {"not_before_ellipsis", u"长……（", 1, false},
        {"not_between_ellipses", u"长……（", 2, false},
        {"after_ellipsis_before_bracket", u"长……（", 3, true},
        {"not_around_a_quotation_mark", u"：“abc”不", 2, false},
        {"not_before_a_closing_quotation_mark", u"：“abc”不", 5, false},
        {"not_after_a_closing_quotation_mark", u"：“abc”不", 6, false},
        {"not_inside_a_surrogate_pair", u"中\U00020000中", 2, false},
        {"after_a_surrogate_pair", u"中\U00020000中", 3, true},
        {"after_a_hyphen", u"ab-cd", 3, true},
        {"not_at_the_start", u"中文", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MayBreakBefore(c.text, c.at), c.breaks) << c.name;
    }
}

TEST(CardLines, wrapped_lines_are_as_long_as_fit) {
    HalfWidths surface;
    const TextStyle style{10, Weight::Regular};  // an ideograph 10 wide, a letter 5
    struct Case {
        const char* name;
        std::u16string_view text;
        double width;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"fits_whole", u"数据错误", 40, {u"数据错误"}},
        {"exactly_full_then_the_next", u"数据错误只能", 40, {u"数据错误", u"只能"}},
        {"punctuation_stays_with_the_word_before", u"数据错误，只能", 40, {u"数据错", u"误，只能"}},
        {"blanks_ending_a_line_are_not_drawn", u"ab cd ef", 25, {u"ab cd", u"ef"}},
        {"a_word_longer_than_the_line_is_cut_anywhere",
         u"abcdefgh 中",
         20,
         {u"abcd", u"efgh", u"中"}},
        {"a_number_with_its_range_holds_together",
         u"输入0.3~5之间",
         40,
         {u"输入", u"0.3~5之", u"间"}},
        {"nothing_gives_no_line", u"", 40, {}},
    };
    for (const Case& c : cases) {
        const auto lines = Wrapped(c.text, c.width, style, surface, 100);
        ASSERT_TRUE(lines) << c.name;
        EXPECT_EQ(*lines, c.lines) << c.name;
    }
    EXPECT_FALSE(Wrapped(u"数据错误只能", 40, style, surface, 1)) << "two lines, one allowed";
}

TEST(CardLines, elided_lines_keep_as_much_as_leaves_room_for_the_ellipsis) {
    HalfWidths surface;
    const TextStyle style{10, Weight::Bold};
    struct Case {
        const char* name;
        std::u16string_view text;
        double width;
        std::u16string_view shown;
    };
    const Case cases[] = {
        {"fits", u"客户：华联", 50, u"客户：华联"},
        // Room for 30 less the ellipsis' 5: three ideographs reach 25, so two stay.
        {"cut_short_of_the_room", u"客户：华联", 30, u"客户…"},
        {"letters_are_half_as_wide", u"abcdefgh", 30, u"abcd…"},
        {"no_room_for_the_ellipsis", u"客户", 4, u""},
        {"a_surrogate_pair_is_never_cut", u"\U00020000\U00020000\U00020000", 30, u"\U00020000…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Elided(c.text, c.width, style, surface), c.shown) << c.name;
    }
}

Card Sample() {
    Card card;
    card.identity = {{u"订单号", u"A-1003"}, {u"客户", u"立\n新"}};
    card.inputs = {u"500", u"", u"", u"1.2", u"", u""};
    card.results = {u"500", u"1", u"500"};
    card.defaulted = {false, false, true, false, true, true};
    card.notes = u"请输入缩率!不输入则默认为1。";
    return card;
}

TEST(JobCards, a_card_shows_inputs_defaults_and_results_in_order) {
    HalfWidths surface;
    const std::vector<Card> cards{Sample()};
    const std::vector<std::u16string> texts = Texts(CardPage(cards, surface));
    const std::vector<std::u16string> expected{
        u"订单号：A-1003",
        u"客户：立 新",  // a cell's line break drawn as a blank
        u"目标织带长度：500 米",
        u"正常损耗：0 %（空）",
        u"缩率：1 倍（默认）",
        u"松紧带开度：1.2 倍",
        u"整经机压轮周长：1 米（默认）",
        u"设定盘头数：1 个（默认）",
        u"纱线长度 500 米/个",
        u"盘头数 1 个",
        u"计数器 500",
        u"请输入缩率!不输入则默认为1。"};
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Utf8Of(texts[i]), Utf8Of(expected[i])) << i;
    }
}

TEST(JobCards, an_error_card_shows_empty_inputs_as_empty_and_no_results) {
    HalfWidths surface;
    Card card = Sample();
    card.error = true;
    card.defaulted = {};
    card.notes = u"目标织带长度：“abc”不是数字";
    const std::vector<Card> cards{card};
    const std::vector<std::u16string> texts = Texts(CardPage(cards, surface));
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(Utf8Of(texts[3]), Utf8Of(u"正常损耗：（空）"));
    EXPECT_EQ(Utf8Of(texts[8]), Utf8Of(u"数据有误，未计算"));
}

TEST(JobCards, notes_shrink_then_are_cut_with_the_mark_inside_the_card) {
    struct Case {
        const char* name;
        int repeats;
        double points;  // the size the notes are drawn at
        bool cut;
    };
    const Case cases[] = {
        {"short_notes_at_eight_points", 1, 8, false},
        {"longer_notes_shrink", 8, 7, false},
        {"longest_notes_are_cut", 60, 6, true},
    };
    for (const Case& c : cases) {
        HalfWidths surface;
        Card card = Sample();
        card.notes.clear();
        for (int i = 0; i < c.repeats; ++i) {
            card.notes += u"整经机压轮周长：数据错误，只能输入0.3~5之间的数值。；";
        }
        const std::vector<Card> cards{card};
        const Page page = CardPage(cards, surface);
        const auto* frame = std::get_if<platform::PageFrame>(&page.items.front());
        ASSERT_NE(frame, nullptr);
        const auto* last = std::get_if<PageText>(&page.items.back());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->style.points, c.points) << c.name;
        const bool cut = last->text.ends_with(kNotesCut);
        EXPECT_EQ(cut, c.cut) << c.name;
        EXPECT_LE(last->top + last->height, frame->top + frame->height) << c.name;
    }
}

TEST(JobCards, six_cards_to_a_page_and_one_page_for_none) {
    struct Case {
        std::size_t cards;
        std::size_t refuseAfter;
        std::size_t pages;
    };
    const Case cases[] = {{0, 1000, 1},
                          {6, 1000, 1},
                          {7, 1000, 2},
                          {13, 1000, 3},
                          {13, 1, 1}};  // the surface takes no more after the first
    for (const Case& c : cases) {
        HalfWidths surface;
        surface.refuseAfter = c.refuseAfter;
        const std::vector<Card> cards(c.cards, Sample());
        DrawJobCards(cards, surface);
        ASSERT_EQ(surface.pages.size(), c.pages) << c.cards;
        std::size_t frames = 0;
        for (const Page& page : surface.pages) {
            for (const auto& item : page.items) {
                frames += std::holds_alternative<platform::PageFrame>(item) ? 1 : 0;
            }
        }
        EXPECT_EQ(frames, std::min(c.cards, c.pages * kCardsPerPage)) << c.cards;
    }
}

}  // namespace
}  // namespace vantrel::plan
