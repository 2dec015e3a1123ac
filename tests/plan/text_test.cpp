// Messages put together from a pattern and values.
#include "plan/text.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace vantrel::plan
