// The real vantrel-plan.exe as a user starts it on Windows, from a program of ours that starts
// it with CreateProcessW: files in a folder named in Chinese with spaces, an output another
// program holds open, the job cards printed through GDI loaded only for them, its messages on a
// console read back from the screen buffer, and Ctrl+C in the middle of a long sheet.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/win32_plan_failures.h"
#include "wide_files.h"

namespace vantrel::platform {
namespace {

// The build's path of the program, on Wine's drive for the root of the Unix file system.
std::wstring OnDriveZ(std::wstring_view path) {
    std::wstring out = L"Z:" + std::wstring(path);
    std::replace(out.begin(), out.end(), L'/', L'\\');
    return out;
}

const std::wstring kPlan = OnDriveZ(VANTREL_PLAN_EXE);

constexpr char kSheet[] =
    "订单号,客户,目标织带长度（米）,正常损耗（%）,缩率,松紧带开度,整经机压轮周长（米）,"
    "设定盘头数\n"
    "A-1001,华联织带,100,5,1,1,1,1\n"
    "A-1002,\"东方, 织造\",1000,3,1.2,1.5,0.5,4\n";

// A console of its own, with a screen buffer (Wine shows one only with an X display).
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

// This program's answer to the Ctrl+C it sends the planner: none of its own.
BOOL WINAPI Unmoved(DWORD) {
    return TRUE;
}

// How a run ended: its exit status and what it wrote to standard error.
struct Ended {
    DWORD status = 0;
    std::string error;
};

class PlanProgram : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temporary[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, temporary), 0u);
        parent = std::wstring(temporary) + L"vantrel " + std::to_wstring(GetCurrentProcessId()) +
                 L"-" + std::to_wstring(GetTickCount());
        folder = parent + L"\\生产计划";
        ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        errors = parent + L"\\stderr.txt";
        errorFile = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(errorFile, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseHandle(errorFile);
        for (const std::wstring& in : {folder, parent}) {
            for (const std::string& name : Listing(in)) {
                DeleteFileW((in + L"\\" + WideFromUtf8(name)).c_str());
            }
        }
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW(parent.c_str());
    }

    // Starts the planner with `arguments` (each quoted), its standard error into `stderrTo`
    // (the test's file when null), on this program's console if it has one.
    PROCESS_INFORMATION Start(const std::vector<std::wstring>& arguments,
                              HANDLE stderrTo = nullptr) {
        std::wstring line = L"\"" + kPlan + L"\"";
        for (const std::wstring& argument : arguments) {
            line += L" \"" + argument + L"\"";
        }
        SetFilePointer(errorFile, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(errorFile);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = errorFile;
        startup.hStdError = stderrTo != nullptr ? stderrTo : errorFile;
        PROCESS_INFORMATION child{};
        EXPECT_TRUE(CreateProcessW(kPlan.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   folder.c_str(), &startup, &child))
            << GetLastError();
        return child;
    }

    Ended Wait(PROCESS_INFORMATION child) {
        Ended ended;
        if (WaitForSingleObject(child.hProcess, 120000) != WAIT_OBJECT_0) {
            TerminateProcess(child.hProcess, 1);
            ADD_FAILURE() << "vantrel-plan.exe did not end within two minutes";
        }
        GetExitCodeProcess(child.hProcess, &ended.status);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
        ended.error = ReadAll(errors);
        return ended;
    }

    Ended Run(const std::vector<std::wstring>& arguments) { return Wait(Start(arguments)); }

    std::wstring parent;  // "vantrel …" in the temporary folder; the test's own files
    std::wstring folder;  // "…\生产计划", the user's files only
    std::wstring errors;
    HANDLE errorFile = INVALID_HANDLE_VALUE;
};

TEST_F(PlanProgram, files_in_a_chinese_folder_with_spaces_are_read_and_written_by_name) {
    const std::wstring csv = folder + L"\\五月 订单.csv";
    const std::wstring book = folder + L"\\五月 订单.xlsx";
    const std::wstring plan = folder + L"\\五月 计划.csv";
    WriteAll(csv, kSheet);
    // By full names, then by names relative to the folder the planner is started in.
    Ended ended = Run({csv, L"-o", book});
    EXPECT_EQ(ended.status, 0u) << ended.error;
    EXPECT_EQ(ReadAll(book).substr(0, 2), "PK");
    ended = Run({book, L"-o", plan});
    EXPECT_EQ(ended.status, 0u) << ended.error;
    const std::string written = ReadAll(plan);
    EXPECT_NE(written.find("A-1002,\"东方, 织造\",1000,3,1.2,1.5,0.5,4,464,4,927,"),
              std::string::npos)
        << written;
    ended = Run({L"五月 订单.xlsx", L"-o", L"五月 计划.xlsx"});
    EXPECT_EQ(ended.status, 0u) << ended.error;
    EXPECT_EQ(ReadAll(folder + L"\\五月 计划.xlsx").substr(0, 2), "PK");
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"五月 计划.csv", "五月 计划.xlsx",
                                                         "五月 订单.csv", "五月 订单.xlsx"}));
}

TEST_F(PlanProgram, an_output_held_open_by_another_program_exits_73_and_is_left_as_it_was) {
    const std::wstring csv = folder + L"\\五月 订单.csv";
    WriteAll(csv, kSheet);
    for (const wchar_t* name : {L"五月 计划.csv", L"五月 计划.xlsx"}) {
        const std::wstring output = folder + L"\\" + name;
        SCOPED_TRACE(Utf8FromWide(output));
        WriteAll(output, "old");
        const HANDLE holder = CreateFileW(output.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        const Ended ended = Run({csv, L"-o", output});
        CloseHandle(holder);
        EXPECT_EQ(ended.status, 73u);
        EXPECT_EQ(ended.error, "vantrel-plan：无法写入“" + Utf8FromWide(output) + "”：" +
                                   std::string(kHeldOpenText) + "\n");
        EXPECT_EQ(ReadAll(output), "old");
        EXPECT_EQ(Listing(folder), (std::vector<std::string>{Utf8FromWide(name), "五月 订单.csv"}));
        DeleteFileW(output.c_str());
    }
}

// GDI and USER are loaded only when the cards are first drawn: the program starts without them
// and finds them then, printing to the default printer or saying there is none.
TEST_F(PlanProgram, cards_are_drawn_with_gdi_loaded_when_first_asked_for) {
    const std::wstring csv = folder + L"\\五月 订单.csv";
    const std::wstring plan = folder + L"\\五月 计划.csv";
    WriteAll(csv, kSheet);
    const Ended ended = Run({csv, L"-o", plan, L"--print-cards"});
    if (ended.status != 0) {
        EXPECT_EQ(ended.status, 69u) << ended.error;
        EXPECT_EQ(ended.error, "vantrel-plan：无法打印：本机没有设置默认打印机。\n");
    }
    EXPECT_NE(ReadAll(plan).find("A-1002,\"东方, 织造\",1000,3,1.2,1.5,0.5,4,464,4,927,"),
              std::string::npos);
}

TEST_F(PlanProgram, its_messages_show_on_the_console_in_chinese) {
    if (!OnConsole()) {
        GTEST_SKIP() << "no console with a screen buffer to be had (Wine shows one only with an X "
                        "display in DISPLAY)";
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(SetConsoleScreenBufferSize(screen, COORD{400, 50})) << GetLastError();
    const std::wstring missing = folder + L"\\六月 订单.xlsx";
    const Ended ended = Wait(Start({missing, L"-o", L"六月 计划.xlsx"}, screen));
    EXPECT_EQ(ended.status, 65u);
    auto line = [&](SHORT row) { return ConsoleLine(screen, row); };
    EXPECT_EQ(line(0), "vantrel-plan：无法读取“" + Utf8FromWide(missing) + "”：文件不存在");
    EXPECT_EQ(line(1), "");
    EXPECT_EQ(ReadAll(errors), "");  // the console's characters, not bytes, went to the screen
    CloseHandle(screen);
}

TEST_F(PlanProgram, ctrl_c_in_the_middle_of_a_long_sheet_ends_it_and_leaves_the_old_output) {
    if (!OnConsole()) {
        GTEST_SKIP() << "no console with a screen buffer to be had (Wine shows one only with an X "
                        "display in DISPLAY)";
    }
    const std::wstring csv = folder + L"\\五月 订单.csv";
    const std::wstring output = folder + L"\\五月 计划.csv";
    std::string sheet = kSheet;
    sheet.reserve(sheet.size() + 2'000'000 * 40);
    for (int row = 0; row < 2'000'000; ++row) {
        sheet += "B-" + std::to_string(row) + ",长兴," + std::to_string(100 + row % 900) +
                 ",3,1.2,1.5,0.5,4\n";
    }
    WriteAll(csv, sheet);
    sheet.clear();
    WriteAll(output, "old");

    const PROCESS_INFORMATION child = Start({csv, L"-o", output});
    // Mid-sheet: the file beside the output is there and has rows in it.
    bool midSheet = false;
    for (int tries = 0; tries < 6000 && !midSheet; ++tries) {
        for (const std::string& name : Listing(folder)) {
            const std::wstring path = folder + L"\\" + WideFromUtf8(name);
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (path != csv && path != output &&
                GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
                data.nFileSizeLow > (256u << 10)) {
                midSheet = true;
            }
        }
        if (!midSheet && WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0) {
            break;
        }
    }
    EXPECT_TRUE(midSheet) << "the planner ended or never began writing";
    // To everyone on the console: a child started in a process group of its own would begin
    // with Ctrl+C ignored, as Windows starts it, and the planner keeps what it was started with.
    SetConsoleCtrlHandler(Unmoved, TRUE);
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    const Ended ended = Wait(child);
    SetConsoleCtrlHandler(Unmoved, FALSE);
    EXPECT_EQ(ended.status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) << ended.error;
    EXPECT_EQ(ReadAll(output), "old");
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"五月 计划.csv", "五月 订单.csv"}));
}

}  // namespace
}  // namespace vantrel::platform
