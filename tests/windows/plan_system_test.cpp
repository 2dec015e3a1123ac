// The planner's system on Windows (platform/win32/win32_plan_system.cpp), on real files in a
// folder of the user's temporary folder named in Chinese with a space: files put in place
// beside their destinations, a destination another program holds open, the failures in the
// Linux words, the console read back, Ctrl+C in a child process of this program, and the
// threads' mutex and condition variable.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/plan_system.h"
#include "platform/plan_threads.h"
#include "platform/win32/win32_plan_failures.h"
#include "platform/win32/win32_plan_system.h"
#include "wide_files.h"

namespace vantrel::platform {
namespace {

// The child's part in the Ctrl+C test: the destinations' folder and the event to set once its
// files beside them are written.
constexpr wchar_t kChildFolder[] = L"VANTREL_PLAN_SYSTEM_CHILD_FOLDER";
constexpr wchar_t kChildReady[] = L"VANTREL_PLAN_SYSTEM_CHILD_READY";
constexpr wchar_t kChildEvent[] = L"VANTREL_PLAN_SYSTEM_CHILD_EVENT";

std::wstring Environment(const wchar_t* name) {
    wchar_t value[4096];
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length > 0 && length < 4096 ? std::wstring(value, length) : std::wstring();
}

// A console of its own, with a screen buffer. Wine gives a program run from a pipe a console
// that is none (no screen buffer, no control events): that one is left for a real one, which
// Wine shows only on an X display.
bool OnConsole() {
    if (!AllocConsole() && !(FreeConsole() && AllocConsole())) {
        return false;
    }
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    const bool shown = screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info);
    if (screen != INVALID_HANDLE_VALUE) {
        CloseHandle(screen);
    }
    return shown;
}

// This program's answer to the events it sends its child: none of its own.
BOOL WINAPI Unmoved(DWORD) {
    return TRUE;
}

void RemoveTree(const std::wstring& folder) {
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const std::string& name : Listing(folder)) {
        const std::wstring path = folder + L"\\" + WideFromUtf8(name);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveTree(path);
        } else {
            DeleteFileW(path.c_str());
        }
    }
    RemoveDirectoryW(folder.c_str());
}

class PlanSystem : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temporary[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, temporary), 0u);
        folder = std::wstring(temporary) + L"生产计划 " + std::to_wstring(GetCurrentProcessId()) +
                 L"-" + std::to_wstring(GetTickCount());
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        destination = folder + L"\\五月 订单.csv";
    }
    void TearDown() override { RemoveTree(folder); }

    std::string Utf8(const std::wstring& path) const { return Utf8FromWide(path); }

    std::wstring folder;
    std::wstring destination;
};

// --- Files put in place ----------------------------------------------------------------------

enum class Way { Stream, Descriptor, ByName };

TEST_F(PlanSystem, a_file_beside_its_destination_is_put_in_place_whichever_way_it_is_written) {
    const struct {
        Way way;
        bool oldFile;
    } cases[] = {
        {Way::Stream, false}, {Way::Stream, true}, {Way::Descriptor, true}, {Way::ByName, true}};
    const std::string rows = "长度,盘头\r\n1200,8\r\n\x1a";  // line ends and ^Z kept as they are
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.way));
        if (c.oldFile) {
            WriteAll(destination, "old");
        }
        {
            FileBeside file(Utf8(destination));
            ASSERT_TRUE(file.ok()) << file.error();
            // In the same folder, named after it.
            EXPECT_EQ(file.path().rfind(Utf8(folder) + "\\.五月 订单.csv.", 0), 0u) << file.path();
            if (c.way == Way::Stream) {
                ASSERT_EQ(std::fwrite(rows.data(), 1, rows.size(), file.stream()), rows.size());
            } else if (c.way == Way::Descriptor) {
                ASSERT_EQ(
                    _write(file.descriptor(), rows.data(), static_cast<unsigned>(rows.size())),
                    static_cast<int>(rows.size()));
            } else {
                file.close();
                std::FILE* library = OpenFile(file.path(), "wb");
                ASSERT_NE(library, nullptr);
                std::fwrite(rows.data(), 1, rows.size(), library);
                std::fclose(library);
            }
            EXPECT_EQ(ReadAll(destination), c.oldFile ? "old" : "(missing)");
            ASSERT_TRUE(file.keep()) << file.error();
        }
        EXPECT_EQ(ReadAll(destination), rows);
        EXPECT_EQ(Listing(folder), std::vector<std::string>{"五月 订单.csv"});
        DeleteFileW(destination.c_str());
    }
}

TEST_F(PlanSystem, a_file_beside_not_kept_is_removed_and_the_old_file_left_as_it_was) {
    WriteAll(destination, "old");
    {
        FileBeside file(Utf8(destination));
        ASSERT_TRUE(file.ok()) << file.error();
        std::fputs("new", file.stream());
        EXPECT_EQ(Listing(folder).size(), 2u);
    }
    EXPECT_EQ(ReadAll(destination), "old");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"五月 订单.csv"});
}

// Excel and WPS keep the workbook they show open, with no leave for others to write or delete
// it: replacing it fails until they close it, and the run is refused before it writes. A
// program that gives leave to delete still keeps it from being replaced (Windows and Wine
// say ERROR_ACCESS_DENIED then): that is found when the file is put in place.
TEST_F(PlanSystem, a_destination_another_program_holds_open_is_refused_and_left_as_it_was) {
    const struct {
        const char* what;
        DWORD sharing;
        bool heldFirst;
        bool refusedAtOnce;
    } cases[] = {
        {"held with no sharing before the run", 0, true, true},
        {"held with no sharing while the run writes", 0, false, false},
        {"held, with leave to delete, before the run",
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(destination, "old");
        HANDLE holder = INVALID_HANDLE_VALUE;
        auto hold = [&] {
            holder = CreateFileW(destination.c_str(), GENERIC_READ, c.sharing, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        };
        if (c.heldFirst) {
            hold();
        }
        {
            FileBeside file(Utf8(destination));
            if (c.refusedAtOnce) {
                EXPECT_FALSE(file.ok());
            } else {
                ASSERT_TRUE(file.ok()) << file.error();
                std::fputs("new", file.stream());
                if (!c.heldFirst) {
                    hold();
                }
                EXPECT_FALSE(file.keep());
            }
            EXPECT_EQ(file.error(), kHeldOpenText);
        }
        CloseHandle(holder);
        EXPECT_EQ(ReadAll(destination), "old");
        EXPECT_EQ(Listing(folder), std::vector<std::string>{"五月 订单.csv"});
    }
}

TEST_F(PlanSystem, files_that_cannot_be_written_or_read_say_why_in_the_linux_words) {
    {
        FileBeside file(Utf8(folder + L"\\没有的文件夹\\五月 订单.csv"));
        EXPECT_FALSE(file.ok());
        EXPECT_EQ(file.error(), "文件夹不存在");
    }
    const struct {
        std::wstring name;
        const char* failure;
    } unreadable[] = {{folder + L"\\没有的文件.csv", "文件不存在"},
                      {folder + L"\\没有的文件夹\\五月 订单.csv", "文件不存在"},
                      {folder, "这是文件夹，不是文件"}};
    for (const auto& c : unreadable) {
        const Input input = OpenInput(Utf8(c.name));
        EXPECT_EQ(input.file, nullptr);
        EXPECT_EQ(input.failure, c.failure);
        EXPECT_FALSE(input.failedToKeep);
    }
    // What cannot be brought about here: a full disk, a range of the file locked.
    EXPECT_EQ(Win32WriteFailureText(ERROR_DISK_FULL), "磁盘空间不足");
    EXPECT_EQ(Win32WriteFailureText(ERROR_HANDLE_DISK_FULL), "磁盘空间不足");
    EXPECT_EQ(Win32WriteFailureText(ERROR_LOCK_VIOLATION), kHeldOpenText);
    EXPECT_EQ(Listing(folder), std::vector<std::string>{});
}

// A read-only file system and a full disk are made by the test script where it may mount
// them (as root). Wine passes the first on as a folder the user may not write in
// (ERROR_ACCESS_DENIED; Windows has ERROR_WRITE_PROTECT only for a write-protected disk), the
// second as Windows does, ERROR_DISK_FULL after the part that fitted. (A folder marked
// read-only is no such thing: Windows lets a program write in it, and so does Wine.)
TEST_F(PlanSystem, a_read_only_file_system_or_a_full_disk_is_refused_and_the_old_file_kept) {
    const struct {
        const wchar_t* variable;
        const char* failure;
        std::size_t size;  // of what is written
    } cases[] = {{L"VANTREL_READ_ONLY_FOLDER", "没有写入权限", 3},
                 {L"VANTREL_FULL_FOLDER", "磁盘空间不足", 1 << 20}};
    bool any = false;
    for (const auto& c : cases) {
        const std::wstring where = Environment(c.variable);
        if (where.empty()) {
            continue;
        }
        any = true;
        SCOPED_TRACE(c.failure);
        const std::wstring old = where + L"\\五月 订单.csv";
        const std::vector<std::string> before = Listing(where);
        const std::string was = ReadAll(old);
        {
            FileBeside file(Utf8(old));
            if (file.ok()) {
                const std::string rows(c.size, 'x');
                std::fwrite(rows.data(), 1, rows.size(), file.stream());
                EXPECT_FALSE(file.keep());
            }
            EXPECT_EQ(file.error(), c.failure);
        }
        EXPECT_EQ(Listing(where), before);
        EXPECT_EQ(ReadAll(old), was);
    }
    if (!any) {
        GTEST_SKIP() << "no read-only file system or full disk: the test script mounts them "
                        "when it runs as root";
    }
}

// --- Names and input -------------------------------------------------------------------------

// wmain's arguments in UTF-8, and the names among them leading to the files they name.
TEST_F(PlanSystem, arguments_come_in_utf8_and_name_the_files_as_given) {
    WriteAll(destination, "rows");
    std::wstring given[] = {L"vantrel-plan.exe", destination, L"-o", L"𠮷野家 订单.xlsx"};
    wchar_t* argv[] = {given[0].data(), given[1].data(), given[2].data(), given[3].data()};
    const std::vector<std::string> arguments = Arguments(4, argv);
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[0], Utf8(folder) + "\\五月 订单.csv");
    EXPECT_EQ(arguments[1], "-o");
    EXPECT_EQ(arguments[2], "\xF0\xA0\xAE\xB7野家 订单.xlsx");  // beyond the BMP: 4 bytes
    const Input input = OpenInput(arguments[0]);
    ASSERT_NE(input.file, nullptr) << input.failure;
}

TEST_F(PlanSystem, the_same_file_is_told_by_its_volume_and_index_whatever_it_is_called) {
    WriteAll(destination, "rows");
    const std::wstring other = folder + L"\\六月 订单.csv";
    WriteAll(other, "rows");
    const std::wstring linked = folder + L"\\链接.csv";
    ASSERT_TRUE(CreateHardLinkW(linked.c_str(), destination.c_str(), nullptr));
    EXPECT_TRUE(SameFile(Utf8(destination), Utf8(folder + L"/./五月 订单.csv")));
    EXPECT_TRUE(SameFile(Utf8(destination), Utf8(linked)));
    EXPECT_FALSE(SameFile(Utf8(destination), Utf8(other)));  // same bytes, another file
    EXPECT_FALSE(SameFile(Utf8(destination), Utf8(folder + L"\\没有.csv")));
}

TEST_F(PlanSystem, input_is_read_by_its_wide_name_or_kept_whole_from_a_pipe) {
    const std::string bytes = "长度,盘头\r\n1200,8\r\n\x1a\n";
    WriteAll(destination, bytes);
    auto rest = [](std::FILE* file) {
        std::string got;
        char block[256];
        std::size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
            got.append(block, n);
        }
        return got;
    };
    {
        // Read while another program has it open for writing, as a sheet open in Excel is.
        const HANDLE writer =
            CreateFileW(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const Input input = OpenInput(Utf8(destination));
        CloseHandle(writer);
        ASSERT_NE(input.file, nullptr) << input.failure;
        EXPECT_FALSE(input.piped);
        EXPECT_EQ(rest(input.file.get()), bytes);
    }

    // Standard input a pipe, written whole and closed before the input is read.
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    DWORD written = 0;
    WriteFile(writeEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(writeEnd);
    const int saved = _dup(0);
    const int pipe = _open_osfhandle(reinterpret_cast<std::intptr_t>(readEnd), _O_RDONLY);
    ASSERT_EQ(_dup2(pipe, 0), 0);
    _close(pipe);
    BinaryStandardStreams();
    Input input = OpenStandardInput();
    _dup2(saved, 0);
    _close(saved);
    ASSERT_NE(input.file, nullptr) << input.failure;
    EXPECT_TRUE(input.piped);
    EXPECT_EQ(rest(input.file.get()), bytes);
    std::rewind(input.file.get());  // the copy is read twice
    EXPECT_EQ(rest(input.file.get()), bytes);
}

// --- Messages --------------------------------------------------------------------------------

// Two threads take turns a thousand times, each waiting on the other's notification, the
// mutex let go while it waits; then threads that all wait for one word go on when it is given.
TEST(PlanThreads, waiting_threads_are_woken_one_by_one_and_all_at_once) {
    Mutex mutex;
    ConditionVariable changed;
    int turn = 0;
    int taken = 0;  // turns taken, both threads
    auto play = [&](int mine) {
        for (int round = 0; round < 1000; ++round) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return turn == mine; });
            ++taken;
            turn = 1 - mine;
            changed.notify_one();
        }
    };
    std::thread other(play, 1);
    play(0);
    other.join();
    EXPECT_EQ(taken, 2000);

    bool go = false;
    int gone = 0;
    std::vector<std::thread> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.emplace_back([&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return go; });
            ++gone;
        });
    }
    {
        const std::lock_guard lock(mutex);
        go = true;
    }
    changed.notify_all();
    for (std::thread& thread : waiting) {
        thread.join();
    }
    EXPECT_EQ(gone, 4);
}

TEST(PlanSystemMessages, a_console_shows_the_characters_and_a_file_gets_the_utf8_bytes) {
    const std::string message = "vantrel-plan：无法写入“五月 订单.csv”：磁盘空间不足\n";
    const HANDLE was = GetStdHandle(STD_ERROR_HANDLE);

    // Into a file: the bytes as they are.
    wchar_t temporary[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temporary);
    ASSERT_NE(GetTempFileNameW(temporary, L"vts", 0, name), 0u);
    const HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_ERROR_HANDLE, file);
    WriteToStandardError(message);
    SetStdHandle(STD_ERROR_HANDLE, was);
    CloseHandle(file);
    EXPECT_EQ(ReadAll(name), message);
    DeleteFileW(name);

    // On a console: the characters, whatever the console's code page, read back from a screen
    // buffer of our own.
    if (!OnConsole()) {
        GTEST_SKIP() << "no console with a screen buffer to be had (Wine shows one only with an X "
                        "display in DISPLAY)";
    }
    const HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE) << GetLastError();
    SetStdHandle(STD_ERROR_HANDLE, screen);
    WriteToStandardError(message);
    WriteToStandardError("第二行\n");
    SetStdHandle(STD_ERROR_HANDLE, was);
    auto line = [&](SHORT row) { return ConsoleLine(screen, row); };
    EXPECT_EQ(line(0), message.substr(0, message.size() - 1));
    EXPECT_EQ(line(1), "第二行");
    CloseHandle(screen);
}

// --- Interrupted -----------------------------------------------------------------------------

// The child: writes two files beside their destinations (one through its stream, one as a
// library does, by name and still open), says it is ready and waits to be interrupted: by the
// console (Ctrl+C), or by the handler called as the console calls it, on a thread of its own,
// for the events nothing here can send (Wine 8 refuses to send Ctrl+Break; only closing the
// console's window sends its closing).
DWORD WINAPI CallHandler(void* event) {
    return RemoveTemporariesAndEnd(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(event)));
}

int InterruptedChild() {
    const std::wstring folder = Environment(kChildFolder);
    const DWORD event = std::wcstoul(Environment(kChildEvent).c_str(), nullptr, 10);
    RemoveTemporariesOnInterrupt();
    FileBeside csv(Utf8FromWide(folder + L"\\五月 订单.csv"));
    FileBeside xlsx(Utf8FromWide(folder + L"\\五月 订单.xlsx"));
    if (!csv.ok() || !xlsx.ok()) {
        return 3;
    }
    std::fputs("new", csv.stream());
    std::fflush(csv.stream());
    xlsx.close();
    std::FILE* library = OpenFile(xlsx.path(), "wb");
    if (library == nullptr) {
        return 4;
    }
    std::fputs("new", library);
    std::fflush(library);
    const std::wstring ready = Environment(kChildReady);
    SetEvent(OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str()));
    if (event != CTRL_C_EVENT) {
        WaitForSingleObject(OpenEventW(SYNCHRONIZE, FALSE, (ready + L"-go").c_str()), 30000);
        CreateThread(nullptr, 0, CallHandler, reinterpret_cast<void*>(std::uintptr_t{event}), 0,
                     nullptr);
    }
    Sleep(60000);
    return 5;  // never interrupted
}

TEST_F(PlanSystem, ctrl_c_and_the_console_closed_remove_the_files_beside_and_end_as_interrupted) {
    if (!OnConsole()) {
        GTEST_SKIP() << "no console with a screen buffer to be had (Wine shows one only with an X "
                        "display in DISPLAY)";
    }
    wchar_t self[MAX_PATH + 1];
    ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH + 1), 0u);
    const std::wstring readyName = L"vantrel-plan-system-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    const HANDLE go = CreateEventW(nullptr, TRUE, FALSE, (readyName + L"-go").c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(go, nullptr);
    SetEnvironmentVariableW(kChildFolder, folder.c_str());
    SetEnvironmentVariableW(kChildReady, readyName.c_str());
    WriteAll(folder + L"\\五月 订单.csv", "old");

    const struct {
        DWORD event;
        const char* what;
    } cases[] = {{CTRL_C_EVENT, "Ctrl+C"},
                 {CTRL_BREAK_EVENT, "Ctrl+Break"},
                 {CTRL_CLOSE_EVENT, "the console closed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEvent(ready);
        ResetEvent(go);
        SetEnvironmentVariableW(kChildEvent, std::to_wstring(c.event).c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        std::wstring line = L"\"" + std::wstring(self) + L"\"";
        ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &child));
        const HANDLE waits[] = {ready, child.hProcess};
        ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 30000), WAIT_OBJECT_0);
        EXPECT_EQ(Listing(folder).size(), 3u);
        if (c.event == CTRL_C_EVENT) {
            // To everyone on the console, this program included, which lets it pass meanwhile.
            SetConsoleCtrlHandler(Unmoved, TRUE);
            EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
        } else {
            SetEvent(go);
        }
        const DWORD ended = WaitForSingleObject(child.hProcess, 30000);
        SetConsoleCtrlHandler(Unmoved, FALSE);
        if (ended != WAIT_OBJECT_0) {
            TerminateProcess(child.hProcess, 1);
        }
        DWORD status = 0;
        GetExitCodeProcess(child.hProcess, &status);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
        EXPECT_EQ(status, STATUS_CONTROL_C_EXIT);
        EXPECT_EQ(Listing(folder), std::vector<std::string>{"五月 订单.csv"});
        EXPECT_EQ(ReadAll(folder + L"\\五月 订单.csv"), "old");
    }
    SetEnvironmentVariableW(kChildFolder, nullptr);
    CloseHandle(go);
    CloseHandle(ready);
}

}  // namespace
}  // namespace vantrel::platform

int main(int argc, char** argv) {
    if (!vantrel::platform::Environment(vantrel::platform::kChildFolder).empty()) {
        return vantrel::platform::InterruptedChild();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
