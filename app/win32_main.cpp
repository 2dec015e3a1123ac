// vantrel.exe: the warping calculator's window and its menus on the Win32 binding, and the
// message loop; with `--plan [FILE...]`, or with nothing but files (a workbook dropped on the
// program, or opened with it from Explorer), the plan flow instead.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "menus/menu_tree.h"
#include "planflow/plan_flow.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_plan_desktop.h"
#include "platform/win32/win32_plan_failures.h"
#include "platform/win32/win32_system_library.h"
#include "platform/win32/win32_window.h"
#include "window/main_form.h"

namespace {

// The arguments after the program's name, split as CommandLineToArgvW splits them. Shell32 is
// loaded only when there are some: the window's start, with none, goes without it.
std::vector<std::wstring> Arguments(const wchar_t* afterName) {
    std::vector<std::wstring> arguments;
    while (*afterName == L' ' || *afterName == L'\t') {
        ++afterName;
    }
    if (*afterName == L'\0') {
        return arguments;
    }
    using Split = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    const auto split = vantrel::platform::SystemFunction<Split>(
        vantrel::platform::SystemLibrary(L"shell32.dll"), "CommandLineToArgvW");
    int count = 0;
    LPWSTR* words = split != nullptr ? split(GetCommandLineW(), &count) : nullptr;
    if (words == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.emplace_back(words[i]);
    }
    LocalFree(words);
    return arguments;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The full path in long names: the save dialog opens beside a file given by a relative name,
// and proposes a name made from the file's own (not its short name, which some programs give).
std::string FullPath(const std::wstring& path) {
    auto ask = [](auto function, const std::wstring& in) {
        const DWORD length = function(in.c_str(), nullptr, 0);
        std::wstring out(length, L'\0');
        const DWORD written = length > 0 ? function(in.c_str(), out.data(), length) : 0;
        if (written == 0 || written >= length) {
            return in;
        }
        out.resize(written);
        return out;
    };
    const std::wstring full = ask(
        [](LPCWSTR in, LPWSTR out, DWORD size) { return GetFullPathNameW(in, size, out, nullptr); },
        path);
    return vantrel::platform::Utf8FromWide(ask(
        [](LPCWSTR in, LPWSTR out, DWORD size) { return GetLongPathNameW(in, out, size); }, full));
}

// The files of the plan flow, or none when the command line asks for the window: `--plan`
// first, or nothing but files that are there.
std::optional<std::vector<std::string>> PlanFiles(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    const bool asked = arguments.front() == L"--plan";
    std::vector<std::string> files;
    for (std::size_t i = asked ? 1 : 0; i < arguments.size(); ++i) {
        if (!asked && !IsFile(arguments[i])) {
            return std::nullopt;
        }
        files.push_back(FullPath(arguments[i]));
    }
    return files;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR afterName, int) {
    if (const auto files = PlanFiles(Arguments(afterName))) {
        vantrel::platform::Win32PlanDesktop desktop;
        return vantrel::planflow::RunPlanFlow(desktop, *files);
    }
    vantrel::platform::Win32Desktop desktop;
    vantrel::platform::Win32Window window(vantrel::window::MainFormDescription());
    desktop.setOwner(&window);
    vantrel::window::MainForm form(window, desktop);
    vantrel::menus::MenuCommands commands(desktop);
    vantrel::menus::BuildMenuBar(window, commands);
    window.showCentred();
    return window.run();
}
