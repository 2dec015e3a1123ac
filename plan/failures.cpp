#include "plan/failures.h"

#include "plan/utf8.h"
#include "platform/plan_system.h"

namespace vantrel::plan {

// The system's words may come in bytes that are not UTF-8: shown as U+FFFD.
std::string ReadFailureText(int error) {
    return CleanUtf8(platform::ReadFailureText(error));
}

std::string WriteFailureText(int error) {
    return CleanUtf8(platform::WriteFailureText(error));
}

}  // namespace vantrel::plan
