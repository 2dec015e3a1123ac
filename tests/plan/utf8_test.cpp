// Texts between the sheet's UTF-8 and the calculation core's UTF-16, bad bytes included, and
// the texts of a file quoted in messages.
#include "plan/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::plan {
namespace {

// Each byte that starts no whole character is one U+FFFD, and reading goes on at the next
// byte: the texts of a file say the same in every message, whichever side made it.
TEST(Utf16, each_byte_that_starts_no_whole_character_is_one_replacement) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    const std::u16string bad = u"\uFFFD";
    for (const Case& c : {
             Case{"ascii", "length 1.5", u"length 1.5"},
             Case{"empty", "", u""},
             Case{"nul kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
             Case{"two bytes", "\xC3\xA9", u"\u00E9"},
             Case{"three bytes", "缩率（倍）", u"缩率（倍）"},
             Case{"four bytes as a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
             Case{"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
             Case{"noncharacter kept", "\xEF\xBF\xBE", u"\uFFFE"},
             Case{"stray continuation", "a\x80z", u"a" + bad + u"z"},
             Case{"cut short at the end", "\xE4\xB8", bad + bad},
             Case{"cut short before ascii",
                  "\xE4\xB8"
                  "A",
                  bad + bad + u"A"},
             Case{"lead before a lead", "\xE4\xE4\xB8\x80", bad + u"\u4E00"},
             Case{"overlong pair", "\xC0\xAF", bad + bad},
             Case{"overlong triple", "\xE0\x80\xAF", bad + bad + bad},
             Case{"surrogate", "\xED\xA0\x80", bad + bad + bad},
             Case{"beyond U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
             Case{"never a lead", "\xF5\xFF", bad + bad},
             Case{"leading byte-order mark dropped",
                  "\xEF\xBB\xBF"
                  "缩率",
                  u"缩率"},
             Case{"only the first mark dropped", "\xEF\xBB\xBF\xEF\xBB\xBF", u"\uFEFF"},
             Case{"a mark later kept", "A\xEF\xBB\xBF", u"A\uFEFF"},
         }) {
        EXPECT_EQ(Utf16(c.utf8), c.utf16) << c.name;
    }
}

TEST(Utf8, a_surrogate_without_its_other_half_is_a_question_mark) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    for (const Case& c : {
             Case{"ascii", u"beams", "beams"},
             Case{"ascii then more", u"1 倍（默认）", "1 倍（默认）"},
             Case{"pair", u"\U0001F600!", "\xF0\x9F\x98\x80!"},
             Case{"high alone at the end", u"a\xD83D", "a?"},
             Case{"high before ascii",
                  u"\xD83D"
                  u"A",
                  "?A"},
             Case{"low alone", u"\xDE00x", "?x"},
             Case{"two highs then a low", u"\xD83D\xD83D\xDE00", "?\xF0\x9F\x98\x80"},
         }) {
        EXPECT_EQ(Utf8(c.utf16), c.utf8) << c.name;
    }
}

TEST(Quoted, shows_the_first_characters_whole_then_an_ellipsis) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t shown;
        std::string quoted;
    };
    for (const Case& c : {
             Case{"short stays whole", "一千", 40, "一千"},
             Case{"exactly as many", "一千", 2, "一千"},
             Case{"one more is cut", "一千米", 2, "一千…"},
             Case{"ascii", "abcdef", 3, "abc…"},
             Case{"none shown", "abc", 0, "…"},
             Case{"bad bytes shown as U+FFFD",
                  "1\xFF"
                  "2",
                  40,
                  "1\uFFFD"
                  "2"},
             Case{"a character cut short counts as one",
                  "\xE4\xB8"
                  "xyz",
                  2, "\uFFFD\uFFFDx…"},
         }) {
        EXPECT_EQ(Quoted(c.text, c.shown), c.quoted) << c.name;
    }
}

TEST(Trimmed, drops_blanks_of_any_width_at_either_end_only) {
    struct Case {
        const char* name;
        const char* text;
        const char* trimmed;
    };
    for (const Case& c : {
             Case{"ascii", " \t订单号\r\n", "订单号"},
             Case{"ideographic and no-break", "\u3000客户\u00A0", "客户"},
             Case{"thin and next line", "\u2009\u0085交期\u202F", "交期"},
             Case{"inside kept", " 订单 号 ", "订单 号"},
             Case{"blanks alone", " \u3000 ", ""},
             Case{"a byte-order mark is no blank", "\uFEFF订单号 ", "\uFEFF订单号"},
             Case{"ends in a character of four bytes", "\U0001F600 ", "\U0001F600"},
         }) {
        EXPECT_EQ(Trimmed(c.text), c.trimmed) << c.name;
    }
}

}  // namespace
}  // namespace vantrel::plan
