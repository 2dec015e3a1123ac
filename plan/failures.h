// Why a file could not be read or written, in Chinese whatever the locale. The same system
// error is a different failure for each direction: ENOENT is "文件不存在" for a file to read
// but "文件夹不存在" for one to write, EACCES "没有读取权限" or "没有写入权限".
#pragma once

#include <QString>

namespace vantrel::plan {

// ENOENT, EACCES, EISDIR, ENOTDIR, ENAMETOOLONG, ELOOP, EMFILE, EIO in fixed words; the rest as
// the system says it in the user's locale.
QString ReadFailureText(int error);

// ENOSPC, EACCES, EROFS, EDQUOT, ENOENT, EIO, EFBIG in fixed words; the rest as the system says
// it in the user's locale.
QString WriteFailureText(int error);

}  // namespace vantrel::plan
