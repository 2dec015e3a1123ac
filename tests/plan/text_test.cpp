// Messages put together from a pattern and values; bytes looked for eight at a time.
#include "plan/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "plan/bytes.h"

namespace vantrel::plan {
namespace {

TEST(Formatted, PutsEachValueInItsPlace) {
    EXPECT_EQ(Formatted("第 %1 行超过 %2 列", 3, 16384), "第 3 行超过 16384 列");
    EXPECT_EQ(Formatted("%2、%1", std::string("甲"), "乙"), "乙、甲");
    EXPECT_EQ(Formatted("%1 次", std::int64_t{-2147483648LL}), "-2147483648 次");
    EXPECT_EQ(Formatted("%1", static_cast<unsigned long long>(18446744073709551615ULL)),
              "18446744073709551615");
}

TEST(Formatted, LeavesWhatNamesNoValue) {
    struct Case {
        const char* pattern;
        const char* expected;
    };
    for (const Case& c : {
             Case{"5 %", "5 %"},
             Case{"%", "%"},
             Case{"%3 和 %1", "%3 和 甲"},
             Case{"100%1", "100甲"},
             Case{"%0", "%0"},
         }) {
        EXPECT_EQ(Formatted(c.pattern, "甲"), c.expected) << c.pattern;
    }
    // A value that holds "%2" is put in as it is.
    EXPECT_EQ(Formatted("%1/%2", "%2", "乙"), "%2/乙");
}

TEST(Joined, PutsTheSeparatorBetweenOnly) {
    EXPECT_EQ(Joined({}, "、"), "");
    EXPECT_EQ(Joined({"“一”"}, "、"), "“一”");
    EXPECT_EQ(Joined({"“一”", "“二”", ""}, "、"), "“一”、“二”、");
}

// As std::memchr finds it, wherever the byte stands against the words read, whatever bytes
// stand beside it: those with the high bit set, the ones a byte less or more, NUL.
TEST(FindByte, FindsTheFirstAsMemchrDoes) {
    for (const int wanted : {0x00, 0x01, 0x22, 0x7F, 0x80, 0xFE, 0xFF}) {
        const auto c = static_cast<char>(wanted);
        for (const int filler : {0x00, 0x20, 0x7F, 0x80, 0xFF}) {
            const auto beside = static_cast<char>(filler == wanted ? wanted ^ 1 : filler);
            for (std::size_t size = 0; size <= 24; ++size) {
                for (std::size_t at = 0; at <= size; ++at) {  // at == size: not there
                    for (const std::size_t also : {at + 1, at + 7, at + 8}) {
                        std::string text(size, beside);
                        if (at < size) {
                            text[at] = c;
                        }
                        if (also < size) {
                            text[also] = c;  // a second one after the first
                        }
                        EXPECT_EQ(
                            FindByte(text.data(), text.size(), c),
                            static_cast<const char*>(std::memchr(text.data(), wanted, text.size())))
                            << wanted << " among " << filler << ", " << size << " bytes, at " << at;
                    }
                }
            }
        }
    }
    // From any place in a longer text, as the readers look on from where they stand; and as
    // std::string_view::find from a place, past the end too.
    const std::string row = "A-0000001,华联织带,100,3,1.05,1,0.8,1,\r\nA-0000002";
    for (std::size_t from = 0; from <= row.size() + 1; ++from) {
        for (const char c : {',', '\r', '\n', '"'}) {
            if (from <= row.size()) {
                EXPECT_EQ(
                    FindByte(row.data() + from, row.size() - from, c),
                    static_cast<const char*>(std::memchr(row.data() + from, c, row.size() - from)))
                    << from << " " << int{c};
            }
            EXPECT_EQ(FindByte(std::string_view(row), c, from), std::string_view(row).find(c, from))
                << from << " " << int{c};
        }
    }
}

}  // namespace
}  // namespace vantrel::plan
