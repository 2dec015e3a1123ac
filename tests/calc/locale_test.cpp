// The number rules read and write the same under any C library locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "calc/number_text.h"
#include "text_helpers.h"

namespace vantrel {
namespace {

TEST(Locale, number_rules_ignore_the_c_library_locale) {
    for (const char* name : {"C.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) == nullptr) {
            continue;  // not generated on this machine
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadNumber(u"2.5"), 2.5);
        EXPECT_EQ(ReadNumber(u"2,5"), 2);
        EXPECT_EQ(U8(NumberToText(1234567.25)), "1234567.25");
        EXPECT_EQ(U8(NumberToText(1.5e20)), "1.5E+20");
        EXPECT_EQ(U8(WholeNumberText(1234567.5)), "1234568");
        EXPECT_TRUE(IsNumericText(u"0.3"));
        EXPECT_FALSE(IsNumericText(u"0,3"));
    }
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace vantrel
