// What the planner asks of the system it runs on, in standard C++ and UTF-8: its arguments, its
// messages to the user, the input file (or standard input), the output written beside its
// destination and put in place only when complete, and a run interrupted from outside ending
// with those files removed. Each system has a binding of its own: platform/posix/ for Linux,
// platform/win32/ for Windows. Failures come back as the reason in Chinese, the same words for
// the same fault on either system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// The program's arguments after its name, as UTF-8: on POSIX the bytes as given, on Windows
// from wmain's UTF-16. Each binding defines the one its system starts programs with.
std::vector<std::string> Arguments(int argc, char* argv[]);
std::vector<std::string> Arguments(int argc, wchar_t* argv[]);

// Standard input and output carry the files' bytes as they are (no line-end translation).
void BinaryStandardStreams();

// From here on, a run ended from outside (SIGINT, SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break, the
// console closed) removes the files beside their destinations still open and ends as the system
// ends an interrupted program: by the signal itself (the shell sees 128 + its number), or on
// Windows with STATUS_CONTROL_C_EXIT. Those the program was started ignoring stay ignored.
void RemoveTemporariesOnInterrupt();

// A text for the user, UTF-8, as it is (line ends included): shown in the user's characters on
// a terminal or console, its bytes unchanged into a file or pipe.
void WriteToStandardError(std::string_view text);
void WriteToStandardOutput(std::string_view text);

// Calls `start`, which starts threads of the program's own, so that the interrupts above
// reach none of them: they are for the thread that removes the files. On POSIX every signal
// is blocked while `start` runs (its threads keep that mask); on Windows the console's handler
// runs on a thread the system makes for it, and `start` is only called.
void StartThreadsOutOfInterrupts(const std::function<void()>& start);

// `size` bytes of `file` from `offset` into `to`, whatever was read before: several threads
// may read one file so, as long as every read of it is made so (on Windows the handle's own
// position moves). False when not all of them could be read (errno says why, 0 at the end).
bool ReadAt(std::FILE* file, std::uint64_t offset, void* to, std::size_t size);

// The C runtime's words for errno `error`, in UTF-8: in the user's language where the system
// has them so.
std::string ErrorNumberText(int error);

// Why a file could not be read or written, from errno, in Chinese whatever the locale: the
// same failure is a different one for each direction (ENOENT is "文件不存在" for a file to read
// but "文件夹不存在" for one to write, EACCES "没有读取权限" or "没有写入权限"). ENOENT, EACCES,
// EISDIR, ENOTDIR, ENAMETOOLONG, ELOOP, EMFILE, EIO, and ENOSPC, EDQUOT, EROFS, EFBIG in fixed
// words; the rest as ErrorNumberText gives them. Shared by the bindings (failure_texts.cpp).
std::string ReadFailureText(int error);
std::string WriteFailureText(int error);

// Both names lead to the same file (false if either is not there).
bool SameFile(const std::string& a, const std::string& b);

// A file opened by name with fopen's modes, for a library that writes a file itself; errno
// says why not when it returns null.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The input: a file by name, or standard input. A pipe or terminal is read once, whole, and kept
// in a temporary file of its own (removed when closed), so that it can be read twice.
struct Input {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
    bool piped = false;
    // With no file: why, and whether it was keeping a pipe's bytes that failed (the reason is
    // then the one for writing the temporary file) rather than reading.
    std::string failure;
    bool failedToKeep = false;
};
Input OpenInput(const std::string& path);
Input OpenStandardInput();

// A file written beside its destination and moved over it only when complete, flushed to the
// disk first; removed if the run fails or is interrupted. At most four stand at once.
class FileBeside {
public:
    explicit FileBeside(const std::string& destination);
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    bool ok() const;
    const std::string& error() const;  // why not, when !ok() or keep() failed
    const std::string& path() const;   // the file beside, for a library that writes by name
    int descriptor() const;            // a C runtime descriptor, -1 once closed
    std::FILE* stream();               // "wb", made on first use; owns the descriptor
    // Closes the descriptor, for a library that writes the file by its name.
    void close();
    // Flushes the complete file to the disk and puts it in place; false (with the reason in
    // error()) when it cannot, the old destination then left as it was.
    bool keep();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vantrel::platform
