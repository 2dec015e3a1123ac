// Why a file could not be read or written, in Chinese whatever the locale: the system's
// binding's words (platform/plan_system.h), the same wherever the planner meets the failure,
// always valid UTF-8 here.
#pragma once

#include <string>

namespace vantrel::plan {

std::string ReadFailureText(int error);
std::string WriteFailureText(int error);

}  // namespace vantrel::plan
