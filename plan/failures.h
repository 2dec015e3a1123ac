// Why a file could not be read or written, in Chinese whatever the locale. The same system
// error is a different failure for each direction: ENOENT is "文件不存在" for a file to read
// but "文件夹不存在" for one to write, EACCES "没有读取权限" or "没有写入权限".
#pragma once

#include <string>

namespace vantrel::plan {

// In UTF-8. ENOENT, EACCES, EISDIR, ENOTDIR, ENAMETOOLONG, ELOOP, EMFILE, EIO in fixed words;
// the rest as the system says it in the user's language.
std::string ReadFailureText(int error);

// In UTF-8. ENOSPC, EACCES, EROFS, EDQUOT, ENOENT, EIO, EFBIG in fixed words; the rest as the
// system says it in the user's language.
std::string WriteFailureText(int error);

}  // namespace vantrel::plan
