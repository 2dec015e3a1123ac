// The planner's system on Windows: wide names everywhere (CreateFileW, MoveFileExW), the
// console written in UTF-16, the console's control events in place of signals.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>

#include "platform/plan_system.h"
#include "platform/win32/win32_plan_failures.h"
#include "platform/win32/win32_plan_system.h"

namespace vantrel::platform {
namespace {

// Files beside their destinations that an interruption must not leave behind, in fixed buffers
// so that the console's handler thread needs nothing but DeleteFileW. Taken and given back
// under the guard; the handler takes the guard and never gives it back, so no file is made or
// put in place while it removes them.
constexpr int kTemporaries = 4;
constexpr std::size_t kLongestName = 32768;
wchar_t temporaries[kTemporaries][kLongestName];
bool temporaryInUse[kTemporaries];

struct Guard {
    Guard() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
} guard;

class Guarded {
public:
    Guarded() { EnterCriticalSection(&guard.section); }
    ~Guarded() { LeaveCriticalSection(&guard.section); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
};

using UniqueFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The last failure of the C runtime on a file, as the Windows error it came from.
unsigned long RuntimeError() {
    const unsigned long error = _doserrno;
    if (error != 0) {
        return error;
    }
    switch (errno) {
        case ENOSPC:
            return ERROR_DISK_FULL;
        case EACCES:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
            return ERROR_PATH_NOT_FOUND;
        default:
            return ERROR_IO_DEVICE;
    }
}

// Why writes to a stream failed, as the system says it: the runtime's own reason is not to be
// trusted (Wine's says EINVAL for a full disk), so a byte is written once more at its end,
// through the handle itself. Only for a file that will be removed.
unsigned long WriteFailure(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    LARGE_INTEGER end{};
    DWORD written = 0;
    if (handle != INVALID_HANDLE_VALUE && SetFilePointerEx(handle, end, nullptr, FILE_END) &&
        !WriteFile(handle, "", 1, &written, nullptr)) {
        return GetLastError();
    }
    return RuntimeError();
}

// For those who read errno after OpenFile.
int ErrnoOf(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        default:
            return EIO;
    }
}

// A handle made a C runtime stream; the handle is closed if it cannot be.
std::FILE* StreamOf(HANDLE handle, int flags, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, mode);
    if (stream == nullptr) {
        _close(fd);
    }
    return stream;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Someone holds the file open so that it cannot be replaced: opened without leave to delete
// it. (With leave, Windows still refuses to replace it: `exclusively` asks whether anyone has
// it open at all.)
bool HeldOpen(const std::wstring& path, bool exclusively) {
    const HANDLE probe =
        CreateFileW(path.c_str(), exclusively ? GENERIC_READ : DELETE,
                    exclusively ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A temporary file of the user's that is gone when closed, for a pipe's bytes.
std::FILE* TemporaryFile(unsigned long& error) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"vtp", 0, name) == 0) {
        error = GetLastError();
        return nullptr;
    }
    const HANDLE handle = CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        DeleteFileW(name);
        return nullptr;
    }
    std::FILE* stream = StreamOf(handle, _O_RDWR, "w+b");
    if (stream == nullptr) {
        error = ERROR_TOO_MANY_OPEN_FILES;
    }
    return stream;
}

// The input opened, kept in a temporary file if it is no file on a disk.
Input Readable(std::FILE* opened, HANDLE handle) {
    Input input;
    input.file.reset(opened);
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        return input;
    }
    // A pipe is read once: kept in a file of its own, so that the encoding can be told and the
    // sheet read twice.
    unsigned long error = 0;
    UniqueFile copy(TemporaryFile(error), std::fclose);
    char block[1 << 16];
    std::size_t got = 0;
    bool copied = copy != nullptr;
    while (copied && (got = std::fread(block, 1, sizeof block, input.file.get())) > 0) {
        copied = std::fwrite(block, 1, got, copy.get()) == got;
    }
    if (std::ferror(input.file.get())) {
        input.file.reset();
        input.failure = Win32ReadFailureText(RuntimeError());
        return input;
    }
    if (copy != nullptr && (!copied || std::fflush(copy.get()) != 0)) {
        error = WriteFailure(copy.get());
    }
    if (error != 0) {
        input.file.reset();
        input.failure = Win32WriteFailureText(error);
        input.failedToKeep = true;
        return input;
    }
    std::rewind(copy.get());
    input.file = std::move(copy);
    input.piped = true;
    return input;
}

void WriteTo(DWORD which, std::FILE* stream, std::string_view text) {
    std::fflush(stream);
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode)) {
        // A console shows UTF-16 whatever its code page; written in pieces it takes whole,
        // never splitting a surrogate pair.
        const std::wstring wide = WideFromUtf8(text);
        std::size_t at = 0;
        while (at < wide.size()) {
            std::size_t count = std::min<std::size_t>(wide.size() - at, 8192);
            if (at + count < wide.size() && wide[at + count - 1] >= 0xD800 &&
                wide[at + count - 1] <= 0xDBFF) {
                --count;
            }
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(count), &written,
                               nullptr) ||
                written == 0) {
                return;
            }
            at += written;
        }
        return;
    }
    // A file or a pipe: the UTF-8 bytes as they are.
    std::size_t at = 0;
    while (at < text.size()) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 1 << 20));
        if (!WriteFile(handle, text.data() + at, count, &written, nullptr) || written == 0) {
            return;
        }
        at += written;
    }
}

}  // namespace

BOOL WINAPI RemoveTemporariesAndEnd(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
        event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;
    }
    EnterCriticalSection(&guard.section);
    for (int i = 0; i < kTemporaries; ++i) {
        if (temporaryInUse[i]) {
            // Opened with FILE_SHARE_DELETE: gone as the process ends and closes it.
            DeleteFileW(temporaries[i]);
        }
    }
    // As Windows ends a program interrupted from its console; terminated rather than exited,
    // since the main thread may hold the runtime's locks in the middle of a write.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

std::vector<std::string> Arguments(int argc, wchar_t* argv[]) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(Utf8FromWide(argv[i]));
    }
    return arguments;
}

void BinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

void RemoveTemporariesOnInterrupt() {
    SetConsoleCtrlHandler(RemoveTemporariesAndEnd, TRUE);
}

void WriteToStandardError(std::string_view text) {
    WriteTo(STD_ERROR_HANDLE, stderr, text);
}

void WriteToStandardOutput(std::string_view text) {
    WriteTo(STD_OUTPUT_HANDLE, stdout, text);
}

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION information[2]{};
    const std::string* names[2]{&a, &b};
    for (int i = 0; i < 2; ++i) {
        const HANDLE handle =
            CreateFileW(WideFromUtf8(*names[i]).c_str(), 0,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        const bool read = GetFileInformationByHandle(handle, &information[i]) != 0;
        CloseHandle(handle);
        if (!read) {
            return false;
        }
    }
    return information[0].dwVolumeSerialNumber == information[1].dwVolumeSerialNumber &&
           information[0].nFileIndexHigh == information[1].nFileIndexHigh &&
           information[0].nFileIndexLow == information[1].nFileIndexLow;
}

void StartThreadsOutOfInterrupts(const std::function<void()>& start) {
    start();  // the console's handler is called on a thread of its own
}

bool ReadAt(std::FILE* file, std::uint64_t offset, void* to, std::size_t size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    auto* bytes = static_cast<char*>(to);
    for (std::size_t got = 0; got < size;) {
        const std::uint64_t from = offset + got;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
        DWORD read = 0;
        const bool done = ReadFile(handle, bytes + got, asked, &read, &at) != 0;
        if (!done || read == 0) {
            const DWORD error = done ? ERROR_HANDLE_EOF : GetLastError();
            errno = error == ERROR_HANDLE_EOF ? 0 : ErrnoOf(error);
            return false;
        }
        got += read;
    }
    return true;
}

std::string ErrorNumberText(int error) {
    // (strerror, as every Windows's C runtime has it; its words are in the ANSI code page.)
    const char* const text = std::strerror(error);
    if (text == nullptr || *text == '\0') {
        return {};
    }
    const int length = static_cast<int>(std::strlen(text));
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), length)));
    return Utf8FromWide(wide);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::string_view how(mode);
    const bool both = how.find('+') != std::string_view::npos;
    DWORD access = 0;
    DWORD disposition = 0;
    int flags = 0;
    switch (how.empty() ? '\0' : how.front()) {
        case 'r':
            access = GENERIC_READ | (both ? GENERIC_WRITE : 0);
            disposition = OPEN_EXISTING;
            flags = both ? _O_RDWR : _O_RDONLY;
            break;
        case 'w':
            access = GENERIC_WRITE | (both ? GENERIC_READ : 0);
            disposition = CREATE_ALWAYS;
            flags = both ? _O_RDWR : _O_WRONLY;
            break;
        case 'a':
            access = GENERIC_WRITE | (both ? GENERIC_READ : 0);
            disposition = OPEN_ALWAYS;
            flags = (both ? _O_RDWR : _O_WRONLY) | _O_APPEND;
            break;
        default:
            errno = EINVAL;
            return nullptr;
    }
    // Leave to delete it, so that an interruption can remove a file beside its destination
    // that a library has open by name.
    const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
    }
    return StreamOf(handle, flags, mode);
}

Input OpenStandardInput() {
    const int fd = _dup(_fileno(stdin));
    std::FILE* opened = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (opened == nullptr) {
        if (fd >= 0) {
            _close(fd);
        }
        Input input;
        input.failure = Win32ReadFailureText(ERROR_INVALID_HANDLE);
        return input;
    }
    _setmode(fd, _O_BINARY);
    return Readable(opened, HandleOf(fd));
}

Input OpenInput(const std::string& path) {
    const std::wstring name = WideFromUtf8(path);
    Input input;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        input.failure = "这是文件夹，不是文件";
        return input;
    }
    // Others may keep it open, for reading or writing, while it is read (a sheet open in a
    // spreadsheet program, say).
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        input.failure = Win32ReadFailureText(GetLastError());
        return input;
    }
    std::FILE* opened = StreamOf(handle, _O_RDONLY, "rb");
    if (opened == nullptr) {
        input.failure = Win32ReadFailureText(ERROR_TOO_MANY_OPEN_FILES);
        return input;
    }
    return Readable(opened, handle);
}

struct FileBeside::State {
    std::wstring destination;
    std::string path;
    std::string error;
    int slot = -1;
    int fd = -1;
    std::FILE* file = nullptr;
    bool kept = false;
};

FileBeside::FileBeside(const std::string& destination) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.destination = WideFromUtf8(destination);
    // Refused before anything is written: the run would only end in the same failure.
    if (HeldOpen(s.destination, false)) {
        s.error = kHeldOpenText;
        return;
    }
    // In the destination's folder, "C:" standing for that drive's current folder as in the name.
    const std::size_t cut = s.destination.find_last_of(L"\\/");
    std::size_t nameAt = cut == std::wstring::npos ? 0 : cut + 1;
    if (cut == std::wstring::npos && s.destination.size() >= 2 && s.destination[1] == L':') {
        nameAt = 2;
    }
    const std::wstring stem =
        s.destination.substr(0, nameAt) + L"." + s.destination.substr(nameAt) + L".";
    const Guarded held;
    for (int i = 0; i < kTemporaries && s.slot < 0; ++i) {
        if (!temporaryInUse[i]) {
            s.slot = i;
        }
    }
    if (s.slot < 0 || stem.size() + 7 >= kLongestName) {
        s.error = Win32WriteFailureText(ERROR_FILENAME_EXCED_RANGE);
        s.slot = -1;
        return;
    }
    wchar_t* path = temporaries[s.slot];
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    unsigned long seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        std::wstring name = stem;
        seed = seed * 1103515245UL + 12345UL;
        for (int digit = 0; digit < 6; ++digit) {
            name += L"abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> (digit * 5)) % 36];
        }
        std::wmemcpy(path, name.c_str(), name.size() + 1);
        // Leave to delete it, for the console's handler; none to write it, for anyone else.
        handle = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (error == ERROR_ALREADY_EXISTS) {
            error = ERROR_FILE_EXISTS;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        s.error = Win32WriteFailureText(error);
        s.slot = -1;
        return;
    }
    s.fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (s.fd < 0) {
        CloseHandle(handle);
        DeleteFileW(path);
        s.error = Win32WriteFailureText(ERROR_TOO_MANY_OPEN_FILES);
        s.slot = -1;
        return;
    }
    temporaryInUse[s.slot] = true;
    s.path = Utf8FromWide(path);
}

FileBeside::~FileBeside() {
    State& s = *state_;
    if (s.file != nullptr) {
        std::fclose(s.file);
    } else if (s.fd >= 0) {
        _close(s.fd);
    }
    if (s.slot >= 0) {
        const Guarded held;
        if (!s.kept) {
            DeleteFileW(temporaries[s.slot]);
        }
        temporaryInUse[s.slot] = false;
    }
}

bool FileBeside::ok() const {
    return state_->fd >= 0;
}

const std::string& FileBeside::error() const {
    return state_->error;
}

const std::string& FileBeside::path() const {
    return state_->path;
}

int FileBeside::descriptor() const {
    return state_->fd;
}

std::FILE* FileBeside::stream() {
    State& s = *state_;
    if (s.file == nullptr && s.fd >= 0) {
        s.file = _fdopen(s.fd, "wb");
    }
    return s.file;
}

void FileBeside::close() {
    State& s = *state_;
    if (s.fd >= 0) {
        _close(s.fd);
        s.fd = -1;
    }
}

bool FileBeside::keep() {
    State& s = *state_;
    if (s.slot < 0) {
        return false;
    }
    const wchar_t* path = temporaries[s.slot];
    unsigned long error = 0;
    const int fd = s.file != nullptr ? _fileno(s.file) : s.fd;
    if (s.file != nullptr && (std::ferror(s.file) || std::fflush(s.file) != 0)) {
        error = WriteFailure(s.file);
    } else if (fd >= 0) {
        if (!FlushFileBuffers(HandleOf(fd))) {
            error = GetLastError();
        }
    } else {
        // Written by a library, by name, and closed.
        const HANDLE handle = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
            error = GetLastError();
        }
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    _doserrno = 0;
    const int closed = s.file != nullptr ? std::fclose(s.file) : fd >= 0 ? _close(fd) : 0;
    s.file = nullptr;
    s.fd = -1;
    if (error == 0 && closed != 0) {
        error = RuntimeError();
    }
    if (error == 0 && !MoveFileExW(path, s.destination.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        // Replacing a file another program has open is refused as if it were not allowed.
        if (error == ERROR_ACCESS_DENIED && HeldOpen(s.destination, true)) {
            error = ERROR_SHARING_VIOLATION;
        }
    }
    if (error != 0) {
        s.error = Win32WriteFailureText(error);
        return false;
    }
    const Guarded held;
    s.kept = true;
    temporaryInUse[s.slot] = false;
    s.slot = -1;
    return true;
}

}  // namespace vantrel::platform
