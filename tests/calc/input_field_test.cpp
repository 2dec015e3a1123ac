#include "calc/input_field.h"

#include <gtest/gtest.h>

#include <string>

#include "text_helpers.h"

namespace vantrel {
namespace {

TEST(InputTable, rows_hold_the_window_texts_in_order) {
    struct Row {
        Role role;
        const char* control;
        const char* label;
        const char* unit;
        const char* tooltip;
        const char* start;
    };
    const Row rows[] = {
        {Role::TargetLength, "Text1", "目标织带长度", "米", "织带总长度", "100"},
        {Role::LossPercent, "Text2", "正常损耗", "%", "损耗率", "5"},
        {Role::ShrinkRatio, "Text3", "缩率", "倍", "缩率", "1"},
        {Role::ElasticRatio, "Text4", "松紧带开度", "倍", "收缩情况", "1"},
        {Role::RollerCircumference, "Text5", "整经机压轮周长", "米", "压轮周长", "1"},
        {Role::BeamCount, "Text9", "设定盘头数", "个", "设定个数", "1"},
    };
    ASSERT_EQ(std::size(rows), kInputFields.size());
    for (std::size_t i = 0; i < kInputFields.size(); ++i) {
        const InputField& f = kInputFields[i];
        SCOPED_TRACE(rows[i].control);
        EXPECT_EQ(f.role, rows[i].role);
        EXPECT_EQ(f.control, rows[i].control);
        EXPECT_EQ(U8(f.label), rows[i].label);
        EXPECT_EQ(U8(f.unit), rows[i].unit);
        EXPECT_EQ(U8(f.tooltip), rows[i].tooltip);
        EXPECT_EQ(U8(f.startText), rows[i].start);
        EXPECT_EQ(&FieldFor(f.role), &f);
    }
}

TEST(InputTable, only_four_fields_have_an_empty_default) {
    struct Row {
        Role role;
        const char* prompt;  // nullptr: no default
        const char* title;
    };
    const Row rows[] = {
        {Role::TargetLength, nullptr, nullptr},
        {Role::LossPercent, nullptr, nullptr},
        {Role::ShrinkRatio, "请输入缩率!不输入则默认为1。", "请输入缩率"},
        {Role::ElasticRatio, "请输入松紧带开度!不输入则默认为1。", "请输入松紧带开度"},
        {Role::RollerCircumference, "请输入压轮周长!不输入则默认为1。", "请输入压轮周长"},
        {Role::BeamCount, "请设定盘头个数!不输入则默认为1。", "请设定盘头个数"},
    };
    for (const Row& row : rows) {
        const InputField& f = FieldFor(row.role);
        SCOPED_TRACE(std::string(f.control));
        const auto prompt = EmptyDefault(f, u"");
        if (row.prompt == nullptr) {
            EXPECT_FALSE(prompt.has_value());
            continue;
        }
        ASSERT_TRUE(prompt.has_value());
        EXPECT_EQ(U8(prompt->text), row.prompt);
        EXPECT_EQ(U8(prompt->title), row.title);
        EXPECT_FALSE(EmptyDefault(f, u" ").has_value()) << "a blank is not empty";
        EXPECT_FALSE(EmptyDefault(f, u"0").has_value());
    }
}

TEST(AcceptsCharacter, lets_only_digits_point_and_backspace_through) {
    for (char32_t c = 0; c < 0x3000; ++c) {
        const bool expected = (c >= U'0' && c <= U'9') || c == U'.' || c == 8;
        EXPECT_EQ(AcceptsCharacter(c), expected) << "code " << static_cast<unsigned>(c);
    }
    EXPECT_FALSE(AcceptsCharacter(0x16)) << "Ctrl+V";
    EXPECT_FALSE(AcceptsCharacter(13)) << "Enter";
    EXPECT_FALSE(AcceptsCharacter(U'５')) << "full-width digit";
}

TEST(AdmittedCharacter, takes_full_width_digits_and_points_as_ascii_and_nothing_more) {
    for (char32_t c = 0; c < 0x10000; ++c) {
        char32_t expected = AcceptsCharacter(c) ? c : 0;
        if (c >= U'０' && c <= U'９') {
            expected = U'0' + (c - U'０');
        } else if (c == U'．' || c == U'。') {
            expected = U'.';
        }
        EXPECT_EQ(AdmittedCharacter(c), expected) << "code " << static_cast<unsigned>(c);
    }
    EXPECT_EQ(AsciiForm(U'，'), U',') << "folded, then refused as ',' is";
    EXPECT_EQ(AdmittedCharacter(U'，'), 0u);
}

TEST(PastedText, drops_only_commas_that_group_a_whole_part_in_threes) {
    struct Row {
        const char* pasted;
        const char* taken;
    };
    const Row rows[] = {
        {"1,000", "1000"},
        {"12,500.5", "12500.5"},
        {"1,234,567", "1234567"},
        {"-1,234", "-1234"},
        {" 1,000 ", " 1000 "},
        {"1,000\n", "1000\n"},
        {"1,000,", "1,000,"},
        {"1,000 2,000", "1000 2000"},
        {"1,000.5,5", "1000.5,5"},
        {"１２３，４５６．７８", "123456.78"},
        {"4。5", "4.5"},
        // Commas that group nothing: kept, every one of the run.
        {"1,00", "1,00"},
        {"1,2345", "1,2345"},
        {",5", ",5"},
        {",000", ",000"},
        {"0,500", "0,500"},
        {"1234,567", "1234,567"},
        {"1,000,00", "1,000,00"},
        {"12,34,567", "12,34,567"},
        {"1,,000", "1,,000"},
        {"0.123,456", "0.123,456"},
        {"", ""},
        {"abc", "abc"},
        {"米", "米"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(U8(PastedText(U16(row.pasted))), row.taken) << row.pasted;
    }
    const std::u16string beyondTheBasicPlane = u"1,000\U0001F600";
    EXPECT_EQ(PastedText(beyondTheBasicPlane), u"1000\U0001F600");
}

struct RangeCase {
    const char* name;
    Role role;
    std::string text;
    bool warns;
};

class CheckRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(CheckRangeTest, warns_outside_the_inclusive_range_or_when_not_numeric) {
    const RangeCase& c = GetParam();
    const InputField& field = FieldFor(c.role);
    const auto warning = CheckRange(field, U16(c.text));
    EXPECT_EQ(warning.has_value(), c.warns) << "text: [" << c.text << "]";
    if (warning) {
        EXPECT_EQ(*warning, field.rangeWarning);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, CheckRangeTest,
    testing::Values(RangeCase{"roller_low_bound", Role::RollerCircumference, "0.3", false},
                    RangeCase{"roller_high_bound", Role::RollerCircumference, "5", false},
                    RangeCase{"roller_below", Role::RollerCircumference, "0.29", true},
                    RangeCase{"roller_above", Role::RollerCircumference, "5.01", true},
                    RangeCase{"roller_zero", Role::RollerCircumference, "0", true},
                    RangeCase{"roller_zero_point", Role::RollerCircumference, "0.", true},
                    RangeCase{"roller_half", Role::RollerCircumference, "0.5", false},
                    RangeCase{"roller_bound_written_long", Role::RollerCircumference, "0.30000",
                              false},
                    RangeCase{"roller_just_below_bound", Role::RollerCircumference,
                              "0.29999999999999998", false},  // reads as the bound itself
                    RangeCase{"roller_below_bound_double", Role::RollerCircumference,
                              "0.2999999999999999", true},
                    RangeCase{"loss_hundred", Role::LossPercent, "100", false},
                    RangeCase{"loss_zero", Role::LossPercent, "0", false},
                    RangeCase{"loss_above", Role::LossPercent, "100.5", true},
                    RangeCase{"beams_hundred", Role::BeamCount, "100", false},
                    RangeCase{"beams_zero", Role::BeamCount, "0", true},
                    RangeCase{"beams_fraction", Role::BeamCount, "2.5", false},
                    RangeCase{"shrink_not_numeric", Role::ShrinkRatio, "1.2.3", true},
                    RangeCase{"shrink_empty", Role::ShrinkRatio, "", true},
                    RangeCase{"shrink_lone_point", Role::ShrinkRatio, ".", true},
                    RangeCase{"shrink_blank", Role::ShrinkRatio, " ", true},
                    RangeCase{"shrink_padded", Role::ShrinkRatio, " 2 ", false},
                    RangeCase{"elastic_exponent", Role::ElasticRatio, "4e0", false},
                    RangeCase{"elastic_overflow", Role::ElasticRatio, "1e999", true},
                    RangeCase{"target_takes_anything", Role::TargetLength, "", false},
                    RangeCase{"target_zero", Role::TargetLength, "0", false},
                    RangeCase{"target_garbage", Role::TargetLength, "abc", false}),
    RowName{});

TEST(CheckRange, warnings_read_as_written) {
    EXPECT_EQ(U8(*CheckRange(FieldFor(Role::LossPercent), u"-1")),
              "数据错误，只能输入0~100之间的数值。");
    EXPECT_EQ(U8(*CheckRange(FieldFor(Role::ShrinkRatio), u"0")),
              "数据错误，只能输入1~5之间的数值。");
    EXPECT_EQ(U8(*CheckRange(FieldFor(Role::ElasticRatio), u"9")),
              "数据错误，只能输入1~5之间的数值。");
    EXPECT_EQ(U8(*CheckRange(FieldFor(Role::RollerCircumference), u"9")),
              "数据错误，只能输入0.3~5之间的数值。");
    EXPECT_EQ(U8(*CheckRange(FieldFor(Role::BeamCount), u"101")),
              "数据错误，只能输入1~100之间的数值。");
    EXPECT_EQ(U8(kRangeWarningTitle), "数据输入错误提示");
}

}  // namespace
}  // namespace vantrel
