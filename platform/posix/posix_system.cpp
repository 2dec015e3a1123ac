// The planner's system on POSIX: descriptors, mkostemp and rename, signals.
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/plan_system.h"
#include "platform/posix/posix_failures.h"

namespace vantrel::platform {
namespace {

// Temporary files a signal must not leave behind: fixed buffers, so the handler needs nothing
// but unlink(). Taken and given back with the signals blocked.
constexpr int kTemporaries = 4;
// The names the handler unlinks, a slot for each file beside; a slot's name counts only while its
// temporaryInUse flag is 1.
char temporaries[kTemporaries][PATH_MAX];
volatile std::sig_atomic_t temporaryInUse[kTemporaries];
constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// Reads only the fixed slots. The signal being handled stays blocked until this returns, so the
// raise is left pending and, with the default action back, ends the process then.
void RemoveTemporariesAndEnd(int signal) {
    for (int i = 0; i < kTemporaries; ++i) {
        if (temporaryInUse[i] != 0) {
            ::unlink(temporaries[i]);
        }
    }
    // Ended by the signal itself, as if never caught: the shell sees 128 + its number.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The ending signals held back while it stands.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndingSignals) {
            sigaddset(&held, signal);
        }
        ::sigprocmask(SIG_BLOCK, &held, &was_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &was_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t was_;
};

// POSIX tells the mask only in return for setting one, so it is set to 0 and put back at once. The
// file beside, made 0600 by mkostemp, gets 0644 less this mask: 027 gives 0640.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The folder part of a name ("." for a bare file name) and the file's own name.
std::string FolderOf(const std::string& path) {
    // The file beside must be in the destination's own folder, since rename() cannot cross file
    // systems. "out/plan.xlsx" gives "out", and "/plan.xlsx" gives "/", not an empty name.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteAll(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

std::vector<std::string> Arguments(int argc, char* argv[]) {
    // With argc 0 both ends are argv itself, so the list is empty rather than reaching past the
    // array.
    return {argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)};
}

void BinaryStandardStreams() {}  // POSIX streams never translate line ends

void RemoveTemporariesOnInterrupt() {
    for (const int signal : kEndingSignals) {
        struct sigaction was {};
        ::sigaction(signal, nullptr, &was);
        if (was.sa_handler == SIG_IGN) {
            continue;  // as under nohup: still ignored
        }
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        // All the ending signals are blocked while the handler runs, so a second one cannot break
        // into the removal.
        for (const int other : kEndingSignals) {
            sigaddset(&action.sa_mask, other);
        }
        ::sigaction(signal, &action, nullptr);
    }
}

void WriteToStandardError(std::string_view text) {
    WriteAll(stderr, text);
}

void WriteToStandardOutput(std::string_view text) {
    WriteAll(stdout, text);
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ignored;
    // With an error_code this overload throws nothing and gives false when a file cannot be
    // examined.
    return std::filesystem::equivalent(a, b, ignored);
}

void StartThreadsOutOfInterrupts(const std::function<void()>& start) {
    sigset_t all;
    sigset_t was;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &was);
    // Restored by a destructor, so the caller gets its own mask back even when `start` throws.
    struct Restore {
        sigset_t* was;
        ~Restore() { ::pthread_sigmask(SIG_SETMASK, was, nullptr); }
    } restore{&was};
    start();
}

bool ReadAt(std::FILE* file, std::uint64_t offset, void* to, std::size_t size) {
    auto* bytes = static_cast<char*>(to);
    for (std::size_t got = 0; got < size;) {
        // pread leaves the shared position alone. It may give less than asked: 60 bytes of 100
        // make the next turn ask for 40 at offset + 60.
        const ssize_t read =
            ::pread(::fileno(file), bytes + got, size - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            if (read == 0) {
                // pread does not set errno at the end of the file; 0 lets the caller tell a short
                // file from a failed read.
                errno = 0;
            }
            return false;
        }
        got += static_cast<std::size_t>(read);
    }
    return true;
}

std::string ErrorNumberText(int error) {
    return PosixSystemText(error);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

namespace {

// The input opened, refused if it is a folder, and kept in a temporary file if it is no file.
Input Readable(std::FILE* opened) {
    Input input;
    input.file.reset(opened);
    // The callers pass on a null stream with errno still saying why the opening failed.
    if (!input.file) {
        input.failure = ReadFailureText(errno);
        return input;
    }
    struct stat status {};
    // Opening a folder for reading can succeed, the failure coming only with the first read, so
    // the kind is asked here.
    const bool stated = ::fstat(::fileno(input.file.get()), &status) == 0;
    if (stated && S_ISDIR(status.st_mode)) {
        input.file.reset();
        input.failure = ReadFailureText(EISDIR);
        return input;
    }
    if (stated && S_ISREG(status.st_mode)) {
        return input;
    }
    // A pipe is read once: kept in a file of its own, so that the encoding can be told and the
    // sheet read twice.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> copy(std::tmpfile(), std::fclose);
    char block[1 << 16];
    std::size_t got = 0;
    // Without a temporary file the loop reads nothing, and the failure is reported below as one of
    // keeping.
    bool copied = copy != nullptr;
    while (copied && (got = std::fread(block, 1, sizeof block, input.file.get())) > 0) {
        copied = std::fwrite(block, 1, got, copy.get()) == got;
    }
    // fread gives 0 both at the end and on an error; without this check a broken read would pass
    // for a complete, shorter input.
    if (std::ferror(input.file.get())) {
        input.file.reset();
        input.failure = ReadFailureText(errno);
        return input;
    }
    if (!copied || std::fflush(copy.get()) != 0) {
        input.file.reset();
        input.failure = WriteFailureText(errno);
        input.failedToKeep = true;
        return input;
    }
    // The copy stands at its end after writing; its readers start from the first byte.
    std::rewind(copy.get());
    // The assignment closes the pipe's stream, and the copy takes its place under the same owner.
    input.file = std::move(copy);
    input.piped = true;
    return input;
}

}  // namespace

Input OpenStandardInput() {
    // A duplicate, so that closing the Input leaves the process's descriptor 0 open.
    const int copy = ::dup(STDIN_FILENO);
    std::FILE* opened = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
    if (opened == nullptr && copy >= 0) {
        // close() may change errno, which Readable is about to turn into the reason.
        const int error = errno;
        ::close(copy);
        errno = error;
    }
    return Readable(opened);
}

Input OpenInput(const std::string& path) {
    return Readable(std::fopen(path.c_str(), "rb"));
}

struct FileBeside::State {
    std::string destination;
    std::string path;
    std::string error;
    // Index into temporaries while this object answers for removing the file, else -1.
    int slot = -1;
    int fd = -1;
    // Once made it owns fd, so only one of the two may be closed.
    std::FILE* file = nullptr;
    bool kept = false;
};

FileBeside::FileBeside(const std::string& destination) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.destination = destination;
    const std::string pattern = FolderOf(destination) + "/." + NameOf(destination) + ".XXXXXX";
    // Held until the constructor returns: a signal between making the file and setting its flag
    // would leave the file behind.
    const SignalsHeld held;
    for (int i = 0; i < kTemporaries && s.slot < 0; ++i) {
        if (temporaryInUse[i] == 0) {
            s.slot = i;
        }
    }
    if (s.slot < 0 || pattern.size() >= PATH_MAX) {
        s.error = WriteFailureText(ENAMETOOLONG);
        s.slot = -1;
        return;
    }
    // mkostemp writes the final name over the X's in the slot itself, so the handler has the real
    // name: "out/plan.xlsx" becomes "out/.plan.xlsx." and six characters.
    char* path = temporaries[s.slot];
    std::memcpy(path, pattern.c_str(), pattern.size() + 1);
    s.fd = ::mkostemp(path, O_CLOEXEC);
    if (s.fd < 0) {
        s.error = WriteFailureText(errno);
        // No file was made, so the destructor must neither unlink nor free the slot.
        s.slot = -1;
        return;
    }
    temporaryInUse[s.slot] = 1;
    ::fchmod(s.fd, 0644 & ~CurrentUmask());
    s.path = path;
}

FileBeside::~FileBeside() {
    State& s = *state_;
    const SignalsHeld held;
    // fclose closes the descriptor too, hence one or the other.
    if (s.file != nullptr) {
        std::fclose(s.file);
    } else if (s.fd >= 0) {
        ::close(s.fd);
    }
    // After a successful keep() the slot is already given back and nothing is removed here.
    if (s.slot >= 0) {
        if (!s.kept) {
            ::unlink(temporaries[s.slot]);
        }
        temporaryInUse[s.slot] = 0;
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
        s.file = ::fdopen(s.fd, "wb");
    }
    return s.file;
}

// The slot and path stay, so the file is still removed unless keep() succeeds; keep() opens it
// again by name.
void FileBeside::close() {
    State& s = *state_;
    if (s.fd >= 0) {
        ::close(s.fd);
        s.fd = -1;
    }
}

bool FileBeside::keep() {
    State& s = *state_;
    int fd = s.file != nullptr ? ::fileno(s.file) : s.fd;
    // The stream's buffered bytes must reach the system before fsync can put them on the disk.
    bool done = s.file == nullptr || std::fflush(s.file) == 0;
    if (done && fd < 0) {
        // After close() there is no descriptor left, and fsync needs one.
        fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
        done = fd >= 0;
    }
    done = done && ::fsync(fd) == 0;
    // Saved before closing, which may overwrite errno; the first failure is the one reported.
    int error = done ? 0 : errno;
    const int closed = s.file != nullptr ? std::fclose(s.file) : fd >= 0 ? ::close(fd) : 0;
    s.file = nullptr;
    s.fd = -1;
    // A failed close can mean lost data, so the destination is not replaced then.
    if (done && closed != 0) {
        done = false;
        error = errno;
    }
    // rename replaces the destination in one step: whoever opens it finds the old file or the
    // complete new one.
    if (done && ::rename(s.path.c_str(), s.destination.c_str()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        // The slot is kept, so the destructor still removes the unfinished file.
        s.error = WriteFailureText(error);
        return false;
    }
    // The temporary name is gone since the rename. The slot is freed with signals held, so that
    // another file can take it.
    const SignalsHeld held;
    s.kept = true;
    temporaryInUse[s.slot] = 0;
    s.slot = -1;
    return true;
}

}  // namespace vantrel::platform
