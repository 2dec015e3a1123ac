// `vantrel --plan`: the planner for people who never open a terminal. Each workbook given (or
// chosen in the open dialog) is worked out as vantrel-plan works it, asking through the
// desktop's own dialogs what the command line asks in options: which sheet, where to save the
// plan. What happened is told in one box at the end, from which the plan can be opened and the
// job cards printed.
#pragma once

#include <string>
#include <vector>

#include "platform/plan_desktop.h"

namespace vantrel::planflow {

// The title of the flow's boxes and windows.
inline constexpr const char* kTitle = "Vantrel 整经计划";

// Works out `files` (UTF-8 paths) one after another; with none, those chosen in the open
// dialog. Returns the program's exit status: 0 when every file was worked out (rows in error
// included, as their notes say why) or nothing was chosen; 1 when a file was refused or left
// unfinished.
int RunPlanFlow(platform::PlanDesktop& desktop, const std::vector<std::string>& files);

// The name proposed for the plan of `input`: "五月订单.xlsx" -> "五月订单（整经计划）.xlsx".
std::string ProposedName(const std::string& input);

}  // namespace vantrel::planflow
