// Why a file could not be read or written, from a Windows error code, in the same Chinese words
// the POSIX binding and the planner's own tables give for the same fault (ERROR_PATH_NOT_FOUND
// reads as ENOENT does: "文件不存在" for a file to read, "文件夹不存在" for one to write).
// A file another program holds open has words of its own: on Windows it cannot be replaced.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

inline constexpr std::string_view kHeldOpenText =
    "文件正被其他程序（如 Excel、WPS）打开，请关闭后重试";

// The rest as the system says it in the user's language.
std::string Win32ReadFailureText(unsigned long error);
std::string Win32WriteFailureText(unsigned long error);

// UTF-8 and UTF-16 both ways; what is not valid becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace vantrel::platform
