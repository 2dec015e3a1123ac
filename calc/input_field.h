// The six inputs of the calculator: what each field starts with, what may be typed into it,
// the range it is checked against after every change, and its default when left empty.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

enum class Role {
    TargetLength,
    LossPercent,
    ShrinkRatio,
    ElasticRatio,
    RollerCircumference,
    BeamCount,
};

struct Range {
    double low;   // inclusive
    double high;  // inclusive
};

struct Prompt {
    std::u16string_view text;
    std::u16string_view title;
};

struct InputField {
    Role role;
    std::string_view control;  // object name of the text field in the window
    std::u16string_view label;
    std::u16string_view unit;
    std::u16string_view tooltip;
    std::u16string_view startText;
    std::optional<Range> range;
    std::u16string_view rangeWarning;  // empty when the field has no range
    std::optional<Prompt> emptyPrompt;
};

// Title, icon (warning) and button (OK) are shared by every range warning.
inline constexpr std::u16string_view kRangeWarningTitle = u"数据输入错误提示";

// What an empty field falls back to at calculation, and what Clear writes into every input.
inline constexpr std::u16string_view kDefaultText = u"1";

// In window order, top to bottom.
inline constexpr std::array<InputField, 6> kInputFields{{
    {Role::TargetLength, "Text1", u"目标织带长度", u"米", u"织带总长度", u"100", std::nullopt, u"",
     std::nullopt},
    {Role::LossPercent, "Text2", u"正常损耗", u"%", u"损耗率", u"5", Range{0, 100},
     u"数据错误，只能输入0~100之间的数值。", std::nullopt},
    {Role::ShrinkRatio, "Text3", u"缩率", u"倍", u"缩率", u"1", Range{1, 5},
     u"数据错误，只能输入1~5之间的数值。", Prompt{u"请输入缩率!不输入则默认为1。", u"请输入缩率"}},
    {Role::ElasticRatio, "Text4", u"松紧带开度", u"倍", u"收缩情况", u"1", Range{1, 5},
     u"数据错误，只能输入1~5之间的数值。",
     Prompt{u"请输入松紧带开度!不输入则默认为1。", u"请输入松紧带开度"}},
    {Role::RollerCircumference, "Text5", u"整经机压轮周长", u"米", u"压轮周长", u"1", Range{0.3, 5},
     u"数据错误，只能输入0.3~5之间的数值。",
     Prompt{u"请输入压轮周长!不输入则默认为1。", u"请输入压轮周长"}},
    {Role::BeamCount, "Text9", u"设定盘头数", u"个", u"设定个数", u"1", Range{1, 100},
     u"数据错误，只能输入1~100之间的数值。",
     Prompt{u"请设定盘头个数!不输入则默认为1。", u"请设定盘头个数"}},
}};

// The row of a role.
const InputField& FieldFor(Role role);

// The character filter shared by all six inputs: digits, '.', and backspace (8) pass; every
// other character, control characters included, is discarded.
bool AcceptsCharacter(char32_t code);

// A character in the form the inputs read: the full-width digits, point and comma (as input
// methods type them and order sheets hold them) as their ASCII forms, and the ideographic full
// stop, which a Chinese input method types for the '.' key, as '.'. Any other character is
// itself.
char32_t AsciiForm(char32_t code);

// What an input takes for a typed character: its ASCII form where the filter accepts that;
// 0 where the filter discards it.
char32_t AdmittedCharacter(char32_t code);

// A pasted text as an input takes it, for the field to show what is computed: every character
// in its ASCII form, and the commas of a whole part grouped in threes dropped. A comma that
// groups nothing is kept, for the number rules to make of it what they do.
//   "1,000" -> "1000"   "12,500.5" -> "12500.5"   "-1,234,567" -> "-1234567"
//   "１，０００" -> "1000"   "1。2" -> "1.2"
//   "1,00"  "1,2345"  ",5"  "0,500"  "1,000,"  "1,,000"  "0.123,456" -> as they are
std::u16string PastedText(std::u16string_view text);

// The field's range warning when the text is not numeric or reads outside the inclusive
// range; nothing for a valid text or a field without a range.
//   Text5: "0.3" "5" -> none;  "0.29" "5.01" "" "." -> warning
//   Text3: "1.2.3" -> warning (not numeric, though it reads 1.2)
std::optional<std::u16string_view> CheckRange(const InputField& field, std::u16string_view text);
// The same for a text already read: `value` is ReadNumber of it when IsNumericText holds,
// nullopt when it does not.
std::optional<std::u16string_view> CheckRange(const InputField& field, std::optional<double> value);

// The prompt to show before defaulting a field to "1" at calculation: only for a field that
// has one and whose text is exactly empty (a single blank is not empty).
std::optional<Prompt> EmptyDefault(const InputField& field, std::u16string_view text);

}  // namespace vantrel
