#include "plan/failures.h"

#include <cerrno>
#include <cstring>

#include <locale.h>

namespace vantrel::plan {
namespace {

// In the user's language where the system has it, without changing the program's locale.
QString SystemText(int error) {
    const locale_t user = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", nullptr);
    const QString text =
        QString::fromLocal8Bit(user != nullptr ? ::strerror_l(error, user) : std::strerror(error));
    if (user != nullptr) {
        ::freelocale(user);
    }
    return text;
}

}  // namespace

QString ReadFailureText(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("文件不存在");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有读取权限");
        case EISDIR:
            return QStringLiteral("这是文件夹，不是文件");
        case ENOTDIR:
            return QStringLiteral("路径中有一项不是文件夹");
        case ENAMETOOLONG:
            return QStringLiteral("文件名太长");
        case ELOOP:
            return QStringLiteral("符号链接层数太多");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("打开的文件太多");
        case EIO:
            return QStringLiteral("存储设备读写出错");
        default:
            return SystemText(error);
    }
}

QString WriteFailureText(int error) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("磁盘空间不足");
        case EDQUOT:
            return QStringLiteral("超出磁盘配额");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有写入权限");
        case EROFS:
            return QStringLiteral("文件系统是只读的");
        case ENOENT:
            return QStringLiteral("文件夹不存在");
        case EIO:
            return QStringLiteral("存储设备读写出错");
        case EFBIG:
            return QStringLiteral("文件太大");
        default:
            return SystemText(error);
    }
}

}  // namespace vantrel::plan
