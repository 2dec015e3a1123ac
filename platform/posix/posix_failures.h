// Why a file could not be read or written, in Chinese whatever the locale, from errno: the same
// words as the planner's own tables (plan/failures.cpp), so that a fault reads alike whichever
// part of the planner meets it. ENOENT is "文件不存在" for a file to read but "文件夹不存在"
// for one to write, EACCES "没有读取权限" or "没有写入权限".
#pragma once

#include <string>

namespace vantrel::platform {

std::string PosixReadFailureText(int error);
std::string PosixWriteFailureText(int error);

// The system's own words for `error`, in the user's language where it has them, in UTF-8
// (bytes the system gives otherwise are passed on as they are).
std::string PosixSystemText(int error);

}  // namespace vantrel::platform
