// The planner's words for errno, shared by every system's binding and by the planner itself.
#include <cerrno>
#include <string>

#include "platform/plan_system.h"

namespace vantrel::platform {

std::string ReadFailureText(int error) {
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
            return ErrorNumberText(error);
    }
}

std::string WriteFailureText(int error) {
    switch (error) {
        case ENOSPC:
            return "磁盘空间不足";
#ifdef EDQUOT  // a C runtime without disk quotas has no number for them
        case EDQUOT:
            return "超出磁盘配额";
#endif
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
            return ErrorNumberText(error);
    }
}

}  // namespace vantrel::platform
