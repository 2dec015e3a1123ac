/*
 * Turns Windows error codes into the reasons shown to a user, and text between UTF-8 and UTF-16
 * for the rest of the Windows binding. The two failure functions map codes that mean the same to
 * the user onto one phrase, and differ where a code means something else for reading than for
 * writing. A code with no phrase goes to the system's message table, whose UTF-16 answer comes
 * back through the same conversion other callers use. Nothing here keeps state between calls.
 */
#include "platform/win32/win32_plan_failures.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace vantrel::platform {
namespace {

constexpr unsigned long kDiskQuotaExceeded =
    1295;  // ERROR_DISK_QUOTA_EXCEEDED, not in mingw's headers

// In the user's language where the system has it, without its closing line end.
std::string SystemText(unsigned long error) {
    wchar_t* text = nullptr;
    // With no arguments passed, a message holding %1 can only be fetched with inserts ignored. The
    // system allocates the buffer, so the text is copied out before LocalFree.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    // The message may end in a full stop and then CR LF, so all are stripped in one loop:
    // "拒绝访问。\r\n" becomes "拒绝访问".
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'。')) {
        wide.pop_back();
    }
    // Also reached when the system has no message for the code, so the caller still gets a reason
    // with the number in it.
    if (wide.empty()) {
        return "系统错误 " + std::to_string(error);
    }
    return Utf8FromWide(wide);
}

}  // namespace

std::string Win32ReadFailureText(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return "文件不存在";
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return "没有读取权限";
        case ERROR_DIRECTORY:
            return "路径中有一项不是文件夹";
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return "文件名太长";
        case ERROR_CANT_RESOLVE_FILENAME:
            return "符号链接层数太多";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "打开的文件太多";
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_IO_DEVICE:
        case ERROR_SECTOR_NOT_FOUND:
            return "存储设备读写出错";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::string(kHeldOpenText);
        default:
            return SystemText(error);
    }
}

std::string Win32WriteFailureText(unsigned long error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "磁盘空间不足";
        case kDiskQuotaExceeded:
            return "超出磁盘配额";
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return "没有写入权限";
        case ERROR_WRITE_PROTECT:
            return "文件系统是只读的";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return "文件夹不存在";
        case ERROR_CRC:
        case ERROR_WRITE_FAULT:
        case ERROR_IO_DEVICE:
        case ERROR_SECTOR_NOT_FOUND:
            return "存储设备读写出错";
        case ERROR_FILE_TOO_LARGE:
            return "文件太大";
        // FileBeside::keep() passes a sharing violation in place of ERROR_ACCESS_DENIED when it
        // finds the destination open elsewhere, so that the user reads this and not "没有写入权限".
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return std::string(kHeldOpenText);
        default:
            return SystemText(error);
    }
}

std::wstring WideFromUtf8(std::string_view text) {
    // The conversion call treats a length of zero as an error, so empty text never reaches it.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures, the second fills. With the length given, no terminator is
    // counted: the 6 bytes of "文件" give 2 units.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    }
    return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // For CP_UTF8 the last two arguments must be null, or the call fails. A surrogate pair, 2
    // units, becomes 4 bytes.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    }
    return narrow;
}

}  // namespace vantrel::platform
