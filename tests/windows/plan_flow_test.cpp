// The real vantrel.exe in its plan flow, as a user meets it: started with a workbook (with
// --plan, or with the file alone as Explorer starts a program a file is dropped on), its
// dialogs found on the display by their class and title, read and answered from outside.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win32/win32_plan_failures.h"
#include "wide_files.h"

namespace vantrel::platform {
namespace {

std::wstring OnDriveZ(std::wstring_view path) {
    std::wstring out = L"Z:" + std::wstring(path);
    std::replace(out.begin(), out.end(), L'/', L'\\');
    return out;
}

const std::wstring kVantrel = OnDriveZ(VANTREL_EXE);
constexpr wchar_t kTitle[] = L"Vantrel 整经计划";
constexpr wchar_t kSaveTitle[] = L"保存整经计划";

constexpr char kHeader[] =
    "订单号,客户,目标织带长度（米）,正常损耗（%）,缩率,松紧带开度,整经机压轮周长（米）,"
    "设定盘头数\n";
constexpr char kRows[] =
    "A-1001,华联织带,100,5,1,1,1,1\n"
    "A-1002,\"东方, 织造\",1000,3,1.2,1.5,0.5,4\n";

// A row of Excel 2003's XML spreadsheet: numbers as numbers, the rest as text.
std::string Row(std::initializer_list<std::string_view> cells) {
    std::string row = "<Row>";
    for (std::string_view cell : cells) {
        const bool number = cell.find_first_not_of("0123456789.") == std::string_view::npos;
        row += std::string("<Cell><Data ss:Type=\"") + (number ? "Number" : "String") + "\">";
        row += cell;
        row += "</Data></Cell>";
    }
    return row + "</Row>";
}

// A workbook of two sheets with the header, 一车间 with one job and 二车间 with two, in the
// XML spreadsheet ERPs save as .xls.
std::string TwoSheets() {
    const std::string header = Row({"订单号", "客户", "目标织带长度（米）", "正常损耗（%）", "缩率",
                                    "松紧带开度", "整经机压轮周长（米）", "设定盘头数"});
    const std::string first = Row({"A-1001", "华联织带", "100", "5", "1", "1", "1", "1"});
    const std::string second = Row({"A-1002", "东方织造", "1000", "3", "1.2", "1.5", "0.5", "4"});
    return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
           "<Worksheet ss:Name=\"一车间\"><Table>" +
           header + first +
           "</Table></Worksheet>"
           "<Worksheet ss:Name=\"二车间\"><Table>" +
           header + first + second + "</Table></Worksheet></Workbook>\n";
}

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The job files the private print queue has written so far.
std::vector<std::wstring> PrintJobs(const std::wstring& folder) {
    std::vector<std::wstring> jobs;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\job-*.pdf").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            jobs.emplace_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return jobs;
}

std::wstring TextOf(HWND window) {
    std::wstring text(4096, L'\0');
    const LRESULT length =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    return {name, static_cast<std::size_t>(std::max(length, 0))};
}

BOOL CALLBACK Collect(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

// Every window below `parent`, at any depth.
std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(parent, &Collect, reinterpret_cast<LPARAM>(&found));
    return found;
}

// What a dialog shows, for a failure's message: each control's class and text.
std::string Shown(HWND dialog) {
    std::string shown;
    for (HWND child : Descendants(dialog)) {
        shown += Utf8FromWide(ClassOf(child)) + " “" + Utf8FromWide(TextOf(child)) + "”\n";
    }
    return shown;
}

void Click(HWND button) {
    PostMessageW(button, BM_CLICK, 0, 0);
}

void PressEnter(HWND control) {
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(control, WM_KEYDOWN, VK_RETURN, 1 | scan);
    PostMessageW(control, WM_KEYUP, VK_RETURN, 1 | scan | static_cast<LPARAM>(3UL << 30));
}

// The progress window's "已完成 N / M 行", read.
struct Counted {
    bool read = false;
    long long done = 0;
    long long all = 0;
};

Counted Count(std::wstring_view text) {
    Counted counted;
    auto number = [&](long long& into) {
        const std::size_t digits = text.find_first_not_of(L"0123456789");
        if (digits == 0 || digits == std::wstring_view::npos) {
            return false;
        }
        into = 0;
        for (wchar_t digit : text.substr(0, digits)) {
            into = into * 10 + (digit - L'0');
        }
        text.remove_prefix(digits);
        return true;
    };
    auto word = [&](std::wstring_view expected) {
        if (text.substr(0, expected.size()) != expected) {
            return false;
        }
        text.remove_prefix(expected.size());
        return true;
    };
    counted.read = word(L"已完成 ") && number(counted.done) && word(L" / ") &&
                   number(counted.all) && word(L" 行") && text.empty();
    return counted;
}

class PlanFlow : public testing::Test {
protected:
    // A hidden window of this program's own, made once: the desktop is up before the program
    // under test starts (as in the window tests).
    static void SetUpTestSuite() {
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    }

    void SetUp() override {
        wchar_t temporary[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, temporary), 0u);
        parent = std::wstring(temporary) + L"vantrel flow " +
                 std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
        folder = parent + L"\\生产计划";
        ASSERT_TRUE(CreateDirectoryW(parent.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        input = folder + L"\\五月 订单.csv";
    }

    void TearDown() override {
        if (process.hProcess != nullptr) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 1);
                WaitForSingleObject(process.hProcess, 10000);
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        for (const std::string& name : Listing(folder)) {
            DeleteFileW((folder + L"\\" + WideFromUtf8(name)).c_str());
        }
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW(parent.c_str());
    }

    // vantrel.exe with `arguments`, each quoted, started in the parent folder (or `in`).
    void Start(const std::vector<std::wstring>& arguments, const std::wstring& in = {}) {
        std::wstring line = L"\"" + kVantrel + L"\"";
        for (const std::wstring& argument : arguments) {
            line += L" \"" + argument + L"\"";
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(kVantrel.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, (in.empty() ? parent : in).c_str(), &startup, &process))
            << GetLastError();
    }

    // The program's visible dialog titled `title` for which `wanted` holds, within 60 s; null
    // when none came (or the program ended first).
    HWND Dialog(const wchar_t* title, const std::function<bool(HWND)>& wanted = nullptr) {
        for (int tries = 0; tries < 1200; ++tries) {
            for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", title); w != nullptr;
                 w = FindWindowExW(nullptr, w, L"#32770", title)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == process.dwProcessId && IsWindowVisible(w) && (!wanted || wanted(w))) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // laid out
                    return w;
                }
            }
            if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
                return nullptr;
            }
        }
        return nullptr;
    }

    // The control below `dialog` of class `className` for which `wanted` holds.
    static HWND Control(HWND dialog, const wchar_t* className,
                        const std::function<bool(const std::wstring&)>& wanted) {
        for (HWND child : Descendants(dialog)) {
            if (CompareStringOrdinal(ClassOf(child).c_str(), -1, className, -1, TRUE) ==
                    CSTR_EQUAL &&
                wanted(TextOf(child))) {
                return child;
            }
        }
        return nullptr;
    }

    static HWND Button(HWND dialog, const wchar_t* text) {
        return Control(dialog, L"Button", [&](const std::wstring& shown) { return shown == text; });
    }

    // The static texts of a box, one a line.
    static std::string Texts(HWND dialog) {
        std::string texts;
        for (HWND child : Descendants(dialog)) {
            const std::wstring text = TextOf(child);
            if (CompareStringOrdinal(ClassOf(child).c_str(), -1, L"Static", -1, TRUE) ==
                    CSTR_EQUAL &&
                !text.empty()) {
                texts += texts.empty() ? "" : "|";
                texts += Utf8FromWide(text);
            }
        }
        return texts;
    }

    // The exit status, once the program has ended (within 60 s).
    DWORD Ended() {
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "vantrel.exe did not end within a minute";
            return STILL_ACTIVE;
        }
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        return status;
    }

    // The save dialog, its name field (holding the name proposed) given `name` and Enter.
    void SaveAs(const std::wstring& name) {
        HWND save = Dialog(kSaveTitle);
        ASSERT_NE(save, nullptr) << "no save dialog titled 保存整经计划";
        HWND field = Control(save, L"Edit", [](const std::wstring& shown) {
            return shown == L"五月 订单（整经计划）.xlsx";
        });
        ASSERT_NE(field, nullptr) << "no field with the name proposed in\n" << Shown(save);
        SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        PressEnter(field);
    }

    std::wstring parent;  // "vantrel flow …" in the temporary folder
    std::wstring folder;  // "…\生产计划", the user's files
    std::wstring input;   // "…\五月 订单.csv"
    PROCESS_INFORMATION process{};
};

// The plan saved under a name typed without its suffix, in the folder of the workbook, and
// the summary closed: with --plan, with the file alone as Explorer gives it, and by a name
// relative to the folder the program starts in.
TEST_F(PlanFlow, a_workbook_is_planned_saved_where_the_user_says_and_summed_up) {
    const struct {
        const char* how;
        std::vector<std::wstring> arguments;
        bool inFolder;  // started in the workbook's folder rather than its parent
    } cases[] = {
        {"vantrel.exe --plan FILE", {L"--plan", input}, false},
        {"vantrel.exe FILE", {input}, false},
        // The relative name made full: the save dialog opens in the workbook's folder.
        {"vantrel.exe NAME in the folder", {L"五月 订单.csv"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        WriteAll(input, std::string(kHeader) + kRows);
        Start(c.arguments, c.inFolder ? folder : std::wstring());
        ASSERT_NO_FATAL_FAILURE(SaveAs(L"五月 计划"));
        HWND summary = Dialog(kTitle, [](HWND box) { return Button(box, L"关闭") != nullptr; });
        ASSERT_NE(summary, nullptr) << "no summary box";
        EXPECT_EQ(Texts(summary), "已计算 2 行，全部完成。\n计划已保存为“五月 计划.xlsx”。")
            << Shown(summary);
        EXPECT_NE(Button(summary, L"打开计划"), nullptr) << Shown(summary);
        Click(Button(summary, L"关闭"));
        EXPECT_EQ(Ended(), 0u);
        EXPECT_EQ(ReadAll(folder + L"\\五月 计划.xlsx").substr(0, 2), "PK");
        EXPECT_EQ(Listing(folder), (std::vector<std::string>{"五月 计划.xlsx", "五月 订单.csv"}));
        DeleteFileW((folder + L"\\五月 计划.xlsx").c_str());
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        process = {};
    }
}

// The sheet chosen in the list: the second by a double click, worked out alone; 取消 there
// asks nothing more and writes nothing.
TEST_F(PlanFlow, the_sheet_is_chosen_from_a_list_with_the_first_one_selected) {
    const std::wstring book = folder + L"\\五月 订单.xls";
    const struct {
        const char* how;
        bool pick;
    } cases[] = {{"the second sheet double-clicked", true}, {"取消", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        WriteAll(book, TwoSheets());
        Start({L"--plan", book});
        HWND list = Dialog(L"选择工作表");
        ASSERT_NE(list, nullptr) << "no list of sheets";
        EXPECT_EQ(Texts(list), "“五月 订单.xls”中有 2 个工作表有表头，请选择要计算的一个：")
            << Shown(list);
        HWND box = Control(list, L"ListBox", [](const std::wstring&) { return true; });
        ASSERT_NE(box, nullptr) << Shown(list);
        ASSERT_EQ(SendMessageW(box, LB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), 0);
        wchar_t second[64] = {};
        SendMessageW(box, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(second));
        EXPECT_EQ(std::wstring(second), L"二车间");
        if (!c.pick) {
            Click(Button(list, L"取消"));
            EXPECT_EQ(Ended(), 1u);
            EXPECT_EQ(Listing(folder), (std::vector<std::string>{"五月 订单.xls"}));
        } else {
            SendMessageW(box, LB_SETCURSEL, 1, 0);
            PostMessageW(list, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), LBN_DBLCLK),
                         reinterpret_cast<LPARAM>(box));
            ASSERT_NO_FATAL_FAILURE(SaveAs(L"五月 计划.xlsx"));
            HWND summary =
                Dialog(kTitle, [](HWND shown) { return Button(shown, L"关闭") != nullptr; });
            ASSERT_NE(summary, nullptr) << "no summary box";
            EXPECT_EQ(Texts(summary), "已计算 2 行，全部完成。\n计划已保存为“五月 计划.xlsx”。")
                << Shown(summary);
            Click(Button(summary, L"关闭"));
            EXPECT_EQ(Ended(), 0u);
            EXPECT_EQ(Listing(folder),
                      (std::vector<std::string>{"五月 计划.xlsx", "五月 订单.xls"}));
            DeleteFileW((folder + L"\\五月 计划.xlsx").c_str());
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        process = {};
    }
}

// 打开计划 where no program opens the plan's type (as in a fresh Wine prefix): a warning
// naming the plan, and then the program ends.
TEST_F(PlanFlow, a_plan_no_program_opens_is_told_in_a_warning) {
    WriteAll(input, std::string(kHeader) + kRows);
    Start({L"--plan", input});
    ASSERT_NO_FATAL_FAILURE(SaveAs(L"五月 计划.xlsx"));
    HWND summary = Dialog(kTitle, [](HWND box) { return Button(box, L"打开计划") != nullptr; });
    ASSERT_NE(summary, nullptr) << "no summary box";
    Click(Button(summary, L"打开计划"));
    HWND box = Dialog(kTitle, [](HWND shown) { return GetDlgItem(shown, 0xFFFF) != nullptr; });
    ASSERT_NE(box, nullptr) << "no warning box";
    EXPECT_EQ(
        Utf8FromWide(TextOf(GetDlgItem(box, 0xFFFF))),
        "无法打开“" + Utf8FromWide(folder) + "\\五月 计划.xlsx”：本机没有能打开这种文件的程序。")
        << Shown(box);
    Click(GetDlgItem(box, IDOK));
    EXPECT_EQ(Ended(), 0u);
}

// 打印任务卡: the print dialog, whose 确定 sends the cards to the printer chosen (the private
// queue of the test command, Wine's default printer), then the box again.
TEST_F(PlanFlow, the_cards_go_to_the_printer_chosen_in_the_print_dialog) {
    const std::wstring unixFolder = Environment(L"VANTREL_TEST_PRINT_DIR");
    if (unixFolder.empty()) {
        GTEST_SKIP() << "no private print queue (VANTREL_TEST_PRINT_DIR is unset: not root)";
    }
    const std::wstring queue = OnDriveZ(unixFolder);
    const std::vector<std::wstring> earlier = PrintJobs(queue);
    const std::size_t before = earlier.size();
    WriteAll(input, std::string(kHeader) + kRows);
    Start({L"--plan", input});
    ASSERT_NO_FATAL_FAILURE(SaveAs(L"五月 计划.xlsx"));
    HWND summary = Dialog(kTitle, [](HWND box) { return Button(box, L"打印任务卡") != nullptr; });
    ASSERT_NE(summary, nullptr) << "no summary box with 打印任务卡";
    Click(Button(summary, L"打印任务卡"));
    HWND print = Dialog(L"打印");
    ASSERT_NE(print, nullptr) << "no print dialog";
    Click(GetDlgItem(print, IDOK));
    std::vector<std::wstring> jobs = PrintJobs(queue);
    for (int i = 0; i < 600 && jobs.size() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jobs = PrintJobs(queue);
    }
    ASSERT_EQ(jobs.size(), before + 1) << "no job reached the queue within 30 s";
    // The new job: the two jobs' cards on one page (six a page), as the printer driver wrote
    // it (PostScript under Wine).
    for (const std::wstring& job : jobs) {
        if (std::find(earlier.begin(), earlier.end(), job) != earlier.end()) {
            continue;
        }
        const std::string printed = ReadAll(queue + L"\\" + job);
        std::size_t pages = 0;
        for (std::size_t at = printed.find("\n%%Page:"); at != std::string::npos;
             at = printed.find("\n%%Page:", at + 1)) {
            ++pages;
        }
        EXPECT_EQ(pages, 1u) << Utf8FromWide(job);
    }
    summary = Dialog(kTitle, [](HWND box) { return Button(box, L"关闭") != nullptr; });
    ASSERT_NE(summary, nullptr) << "the summary box did not come back";
    Click(Button(summary, L"关闭"));
    EXPECT_EQ(Ended(), 0u);
}

TEST_F(PlanFlow, cancelling_the_save_dialog_writes_nothing) {
    WriteAll(input, std::string(kHeader) + kRows);
    Start({L"--plan", input});
    HWND save = Dialog(kSaveTitle);
    ASSERT_NE(save, nullptr) << "no save dialog";
    HWND cancel = Button(save, L"取消");
    ASSERT_NE(cancel, nullptr) << Shown(save);
    Click(cancel);
    EXPECT_EQ(Ended(), 1u);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"五月 订单.csv"}));
}

TEST_F(PlanFlow, a_file_that_is_not_there_is_told_in_a_warning) {
    const std::wstring missing = folder + L"\\没有的.csv";
    Start({L"--plan", missing});
    HWND box = Dialog(kTitle);
    ASSERT_NE(box, nullptr) << "no warning box";
    EXPECT_EQ(Utf8FromWide(TextOf(GetDlgItem(box, 0xFFFF))),
              "无法读取“" + Utf8FromWide(missing) + "”：文件不存在")
        << Shown(box);
    Click(GetDlgItem(box, IDOK));
    EXPECT_EQ(Ended(), 1u);
    EXPECT_EQ(Listing(folder), std::vector<std::string>{});
}

// A long sheet: the progress window comes up, counts the rows, and 取消 stops the work with
// nothing written and no box after.
TEST_F(PlanFlow, the_progress_window_counts_the_rows_and_cancel_stops_them) {
    std::string sheet = kHeader;
    constexpr int kLong = 2'000'000;
    sheet.reserve(sheet.size() + kLong * 40);
    for (int row = 0; row < kLong; ++row) {
        sheet += "B-" + std::to_string(row) + ",长兴," + std::to_string(100 + row % 900) +
                 ",3,1.2,1.5,0.5,4\n";
    }
    WriteAll(input, sheet);
    sheet.clear();
    Start({L"--plan", input});
    ASSERT_NO_FATAL_FAILURE(SaveAs(L"五月 计划.csv"));
    HWND progress = Dialog(kTitle, [](HWND window) {
        return Control(window, L"msctls_progress32", [](const std::wstring&) { return true; }) !=
               nullptr;
    });
    ASSERT_NE(progress, nullptr) << "no progress window";
    // "已完成 N / M 行", once the rows are counted.
    std::wstring told;
    for (int tries = 0; tries < 600 && told.rfind(L"已完成 ", 0) != 0; ++tries) {
        told = TextOf(GetDlgItem(progress, 100));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const Counted counted = Count(told);
    ASSERT_TRUE(counted.read) << Utf8FromWide(told);
    EXPECT_GE(counted.done, 0);
    EXPECT_GT(counted.all, 0);
    EXPECT_LE(counted.done, counted.all);
    HWND cancel = Button(progress, L"取消");
    ASSERT_NE(cancel, nullptr) << Shown(progress);
    Click(cancel);
    EXPECT_EQ(Ended(), 1u);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"五月 订单.csv"}));
}

}  // namespace
}  // namespace vantrel::platform
