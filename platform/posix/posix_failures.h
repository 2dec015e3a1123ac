// The system's own words for errno on POSIX; the planner's words for a file that could not be
// read or written are ReadFailureText and WriteFailureText (plan_system.h).
#pragma once

#include <string>

namespace vantrel::platform {

// The system's own words for `error`, in the user's language where it has them, in UTF-8
// (bytes the system gives otherwise are passed on as they are).
std::string PosixSystemText(int error);

}  // namespace vantrel::platform
