// One warping job of a planning sheet: the six inputs found by their column headers, and the
// texts the window would show for them after Calculate, with its prompts and warnings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/input_field.h"

namespace vantrel::plan {

// The result columns, in this order, and the column of notes after them.
inline constexpr std::array<std::u16string_view, 3> kResultHeaders{
    u"所需纱线长度（米/个）", u"共需要盘头数（个）", u"计数器设定值"};
inline constexpr std::u16string_view kNotesHeader = u"计算说明";
// Joins the notes of one row.
inline constexpr std::u16string_view kNoteSeparator = u"；";

// The input a column header names: the window's label, with or without a unit ("缩率",
// "缩率（倍）", "缩率(倍)", "缩率 倍"), or its key (length, loss, take_up, elastic,
// circumference, beams), case and blanks ignored. In UTF-8.
std::optional<Role> RoleOfHeader(std::string_view header);

// Each input's text in window order, in UTF-8; nullopt where the sheet has no column for it.
// Views of the row's cells, valid while the row stands.
using JobTexts = std::array<std::optional<std::string_view>, 6>;

struct JobResult {
    bool error = false;                  // a field that is not a number: no results
    std::array<std::string, 3> results;  // Text8, TxtContent, Text11 after Calculate (UTF-8)
    // In UTF-8: range warnings then prompts, or what made the row an error.
    std::vector<std::string> notes;
    std::vector<std::string> refused;  // what made the row an error: each field not a number
    // The inputs, in window order, that were empty and calculated as kDefaultText; none in
    // an error row.
    std::array<bool, 6> defaulted{};
};

// The window's Calculate for one row: a missing or empty field is empty in the window; the
// four fields with a default become "1" with the window's prompt; a non-empty text that is not
// a number makes the row an error; range warnings are noted and never stop the calculation.
// The notes come in the window's order: the range warnings of the fields as their texts
// arrived, then the prompts of Calculate.
// The answer goes into `result`, whatever it held: its memory serves row after row.
void EvaluateJob(const JobTexts& texts, JobResult& result);

}  // namespace vantrel::plan
