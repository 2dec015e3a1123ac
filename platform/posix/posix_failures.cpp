#include "platform/posix/posix_failures.h"

#include <cerrno>
#include <cstring>

#include <locale.h>

namespace vantrel::platform {

// The system gives its words in the character set of the locale's LC_CTYPE: asked with
// UTF-8's beside the user's LC_MESSAGES, they come in UTF-8 whatever the user's own set
// (GB18030 too).
std::string PosixSystemText(int error) {
    locale_t user = ::newlocale(LC_MESSAGES_MASK, "", nullptr);
    if (user != nullptr) {
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", user);
        if (utf8 != nullptr) {
            user = utf8;
        } else {
            ::freelocale(user);
            user = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", nullptr);
        }
    }
    std::string text = user != nullptr ? ::strerror_l(error, user) : std::strerror(error);
    if (user != nullptr) {
        ::freelocale(user);
    }
    return text;
}

std::string PosixReadFailureText(int error) {
    switch (error) {
        case ENOENT:
            return "文件不存在";
        case EACCES:
        case EPERM:
            return "没有读取权限";
        case EISDIR:
            return "这是文件夹，不是文件";
        case ENOTDIR:
            return "路径中有一项不是文件夹";
        case ENAMETOOLONG:
            return "文件名太长";
        case ELOOP:
            return "符号链接层数太多";
        case EMFILE:
        case ENFILE:
            return "打开的文件太多";
        case EIO:
            return "存储设备读写出错";
        default:
            return PosixSystemText(error);
    }
}

std::string PosixWriteFailureText(int error) {
    switch (error) {
        case ENOSPC:
            return "磁盘空间不足";
        case EDQUOT:
            return "超出磁盘配额";
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case EROFS:
            return "文件系统是只读的";
        case ENOENT:
            return "文件夹不存在";
        case EIO:
            return "存储设备读写出错";
        case EFBIG:
            return "文件太大";
        default:
            return PosixSystemText(error);
    }
}

}  // namespace vantrel::platform
