#include "platform/win32/win32_plan_desktop.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types they use.
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <winspool.h>

#include "platform/win32/win32_job_cards.h"
#include "platform/win32/win32_plan_failures.h"
#include "platform/win32/win32_system_library.h"

namespace vantrel::platform {
namespace {

// What only the plan flow needs, looked up the first time it is asked for. The task dialog is
// in common controls 6, which the program's manifest asks for: its comctl32, loaded with the
// program, is asked first.
struct FlowFunctions {
    HRESULT(WINAPI* comBegin)(LPVOID, DWORD) = nullptr;
    void(WINAPI* comEnd)() = nullptr;
    HRESULT(WINAPI* create)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*) = nullptr;
    void(WINAPI* comFree)(LPVOID) = nullptr;
    HRESULT(WINAPI* itemOfPath)(PCWSTR, IBindCtx*, REFIID, void**) = nullptr;
    HINSTANCE(WINAPI* shellExecute)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = nullptr;
    BOOL(WINAPI* printDialog)(LPPRINTDLGW) = nullptr;
    DWORD(WINAPI* dialogError)() = nullptr;
    BOOL(WINAPI* printers)(DWORD, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD) = nullptr;
    HRESULT(WINAPI* taskDialog)(const TASKDIALOGCONFIG*, int*, int*, BOOL*) = nullptr;
};

const FlowFunctions& Functions() {
    static const FlowFunctions functions = [] {
        FlowFunctions f;
        const HMODULE ole = SystemLibrary(L"ole32.dll");
        f.comBegin = SystemFunction<decltype(f.comBegin)>(ole, "CoInitializeEx");
        f.comEnd = SystemFunction<decltype(f.comEnd)>(ole, "CoUninitialize");
        f.create = SystemFunction<decltype(f.create)>(ole, "CoCreateInstance");
        f.comFree = SystemFunction<decltype(f.comFree)>(ole, "CoTaskMemFree");
        const HMODULE shell = SystemLibrary(L"shell32.dll");
        f.itemOfPath = SystemFunction<decltype(f.itemOfPath)>(shell, "SHCreateItemFromParsingName");
        f.shellExecute = SystemFunction<decltype(f.shellExecute)>(shell, "ShellExecuteW");
        const HMODULE dialogs = SystemLibrary(L"comdlg32.dll");
        f.printDialog = SystemFunction<decltype(f.printDialog)>(dialogs, "PrintDlgW");
        f.dialogError = SystemFunction<decltype(f.dialogError)>(dialogs, "CommDlgExtendedError");
        f.printers =
            SystemFunction<decltype(f.printers)>(SystemLibrary(L"winspool.drv"), "EnumPrintersW");
        HMODULE controls = GetModuleHandleW(L"comctl32.dll");
        f.taskDialog = SystemFunction<decltype(f.taskDialog)>(
            controls != nullptr ? controls : SystemLibrary(L"comctl32.dll"), "TaskDialogIndirect");
        return f;
    }();
    return functions;
}

// A COM interface held, released when it goes.
template <typename Interface>
class Held {
public:
    Held() = default;
    ~Held() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // Where a function that makes one puts it.
    void** out() { return reinterpret_cast<void**>(&pointer_); }
    Interface** address() { return &pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// A text the system allocated with CoTaskMemAlloc, in UTF-8; it is freed.
std::string TakeText(PWSTR text) {
    if (text == nullptr) {
        return {};
    }
    std::string utf8 = Utf8FromWide(text);
    if (Functions().comFree != nullptr) {
        Functions().comFree(text);
    }
    return utf8;
}

std::string FileSystemPath(IShellItem* item) {
    PWSTR path = nullptr;
    if (item == nullptr || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        return {};
    }
    return TakeText(path);
}

// A file dialog's list of types as the dialog takes it, the texts kept alive beside it.
class TypeList {
public:
    explicit TypeList(std::span<const FileType> types) {
        for (const FileType& type : types) {
            std::wstring joined;
            for (const std::string& pattern : type.patterns) {
                joined += (joined.empty() ? L"" : L";") + WideFromUtf8(pattern);
            }
            names_.push_back(WideFromUtf8(type.name));
            patterns_.push_back(joined);
            // "*.xlsx" gives "xlsx"; "*" none.
            const std::string first = type.patterns.empty() ? "" : type.patterns.front();
            suffixes_.push_back(first.rfind("*.", 0) == 0 ? WideFromUtf8(first.substr(2))
                                                          : std::wstring());
        }
        for (std::size_t i = 0; i < names_.size(); ++i) {
            filters_.push_back({names_[i].c_str(), patterns_[i].c_str()});
        }
    }
    UINT size() const { return static_cast<UINT>(filters_.size()); }
    const COMDLG_FILTERSPEC* filters() const { return filters_.data(); }
    // The suffix of the type at `index` (from 1, as the dialog counts), or empty.
    const std::wstring& suffix(UINT index) const {
        static const std::wstring none;
        return index >= 1 && index <= suffixes_.size() ? suffixes_[index - 1] : none;
    }

private:
    std::vector<std::wstring> names_;
    std::vector<std::wstring> patterns_;
    std::vector<std::wstring> suffixes_;
    std::vector<COMDLG_FILTERSPEC> filters_;
};

// The save dialog's default suffix kept to the type chosen, so that a name typed without one
// gets that type's.
class SuffixOfType final : public IFileDialogEvents {
public:
    explicit SuffixOfType(const TypeList& types) : types_(types) {}
    // Held by the dialog only while advised; it lives on the caller's stack.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileDialogEvents)) {
            *object = static_cast<IFileDialogEvents*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                               FDE_SHAREVIOLATION_RESPONSE* answer) override {
        *answer = FDESVR_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog* dialog) override {
        UINT index = 0;
        if (SUCCEEDED(dialog->GetFileTypeIndex(&index)) && !types_.suffix(index).empty()) {
            dialog->SetDefaultExtension(types_.suffix(index).c_str());
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*,
                                          FDE_OVERWRITE_RESPONSE* answer) override {
        *answer = FDEOR_DEFAULT;  // the dialog asks, as usual
        return S_OK;
    }

private:
    const TypeList& types_;
};

constexpr int kOpenButton = 100;
constexpr int kPrintButton = 101;
constexpr int kCloseButton = 102;

std::string CannotOpen(const std::string& path, INT_PTR answer) {
    switch (answer) {
        case SE_ERR_NOASSOC:
        case SE_ERR_ASSOCINCOMPLETE:
            return "无法打开“" + path + "”：本机没有能打开这种文件的程序。";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "无法打开“" + path + "”：文件不存在。";
        case SE_ERR_ACCESSDENIED:
            return "无法打开“" + path + "”：没有打开它的权限。";
        case 0:
        case SE_ERR_OOM:
            return "无法打开“" + path + "”：本机内存不足。";
        default:
            return "无法打开“" + path + "”（错误 " + std::to_string(answer) + "）。";
    }
}

}  // namespace

Win32PlanDesktop::Win32PlanDesktop() {
    INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX),
                                ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&common);
    const FlowFunctions& f = Functions();
    if (f.comBegin != nullptr && f.comEnd != nullptr &&
        SUCCEEDED(f.comBegin(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
        comStarted_ = true;
    }
}

Win32PlanDesktop::~Win32PlanDesktop() {
    if (comStarted_) {
        Functions().comEnd();
    }
}

std::vector<std::string> Win32PlanDesktop::chooseFiles(const std::string& title,
                                                       std::span<const FileType> types) {
    const FlowFunctions& f = Functions();
    Held<IFileOpenDialog> dialog;
    if (f.create == nullptr || FAILED(f.create(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IFileOpenDialog, dialog.out()))) {
        showWarning(title, "无法打开选择文件的对话框。");
        return {};
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM);
    const std::wstring wideTitle = WideFromUtf8(title);
    dialog->SetTitle(wideTitle.c_str());
    const TypeList list(types);
    dialog->SetFileTypes(list.size(), list.filters());
    dialog->SetFileTypeIndex(1);
    if (FAILED(dialog->Show(nullptr))) {
        return {};  // cancelled
    }
    Held<IShellItemArray> items;
    DWORD count = 0;
    if (FAILED(dialog->GetResults(items.address())) || FAILED(items->GetCount(&count))) {
        return {};
    }
    std::vector<std::string> chosen;
    for (DWORD i = 0; i < count; ++i) {
        Held<IShellItem> item;
        if (SUCCEEDED(items->GetItemAt(i, item.address()))) {
            if (std::string path = FileSystemPath(item.get()); !path.empty()) {
                chosen.push_back(std::move(path));
            }
        }
    }
    return chosen;
}

std::optional<std::string> Win32PlanDesktop::chooseSaveFile(const std::string& title,
                                                            const std::string& folder,
                                                            const std::string& name,
                                                            std::span<const FileType> types) {
    const FlowFunctions& f = Functions();
    Held<IFileSaveDialog> dialog;
    if (f.create == nullptr || FAILED(f.create(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IFileSaveDialog, dialog.out()))) {
        showWarning(title, "无法打开保存文件的对话框。");
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM);
    const std::wstring wideTitle = WideFromUtf8(title);
    dialog->SetTitle(wideTitle.c_str());
    if (!folder.empty() && f.itemOfPath != nullptr) {
        Held<IShellItem> place;
        if (SUCCEEDED(
                f.itemOfPath(WideFromUtf8(folder).c_str(), nullptr, IID_IShellItem, place.out()))) {
            dialog->SetFolder(place.get());
        }
    }
    const std::wstring wideName = WideFromUtf8(name);
    dialog->SetFileName(wideName.c_str());
    const TypeList list(types);
    dialog->SetFileTypes(list.size(), list.filters());
    dialog->SetFileTypeIndex(1);
    if (!list.suffix(1).empty()) {
        dialog->SetDefaultExtension(list.suffix(1).c_str());
    }
    SuffixOfType follower(list);
    DWORD cookie = 0;
    const bool advised = SUCCEEDED(dialog->Advise(&follower, &cookie));
    const HRESULT shown = dialog->Show(nullptr);
    if (advised) {
        dialog->Unadvise(cookie);
    }
    if (FAILED(shown)) {
        return std::nullopt;  // cancelled
    }
    Held<IShellItem> item;
    if (FAILED(dialog->GetResult(item.address()))) {
        return std::nullopt;
    }
    std::string path = FileSystemPath(item.get());
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}

SummaryChoice Win32PlanDesktop::showSummary(const std::string& title, const std::string& text,
                                            bool canOpen, bool canPrint) {
    const std::wstring wideTitle = WideFromUtf8(title);
    const std::wstring wideText = WideFromUtf8(text);
    std::vector<TASKDIALOG_BUTTON> buttons;
    if (canOpen) {
        buttons.push_back({kOpenButton, L"打开计划"});
    }
    if (canPrint) {
        buttons.push_back({kPrintButton, L"打印任务卡"});
    }
    buttons.push_back({kCloseButton, L"关闭"});
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;  // Esc and the close box: 关闭
    config.pszWindowTitle = wideTitle.c_str();
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszContent = wideText.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = canOpen ? kOpenButton : kCloseButton;
    int pressed = 0;
    const FlowFunctions& f = Functions();
    if (f.taskDialog == nullptr || FAILED(f.taskDialog(&config, &pressed, nullptr, nullptr))) {
        // Without common controls 6 (a program without the manifest): the text alone.
        MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), MB_ICONINFORMATION | MB_OK);
        return SummaryChoice::Close;
    }
    switch (pressed) {
        case kOpenButton:
            return SummaryChoice::OpenPlan;
        case kPrintButton:
            return SummaryChoice::PrintCards;
        default:
            return SummaryChoice::Close;
    }
}

void Win32PlanDesktop::showWarning(const std::string& title, const std::string& text) {
    MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(),
                MB_ICONWARNING | MB_OK);
}

std::optional<std::string> Win32PlanDesktop::openInUsersProgram(const std::string& path) {
    const FlowFunctions& f = Functions();
    if (f.shellExecute == nullptr) {
        return "无法打开“" + path + "”：本机的外壳组件无法加载。";
    }
    const INT_PTR answer = reinterpret_cast<INT_PTR>(f.shellExecute(
        nullptr, L"open", WideFromUtf8(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (answer > 32) {
        return std::nullopt;
    }
    return CannotOpen(path, answer);
}

std::optional<std::string> Win32PlanDesktop::printPages(const DrawPages& draw) {
    {
        const CardDrawing drawing([](const std::string&) {});
        if (std::optional<std::string> why = drawing.unavailable()) {
            return why;
        }
    }
    const FlowFunctions& f = Functions();
    if (f.printDialog == nullptr || f.dialogError == nullptr || f.printers == nullptr) {
        return "无法打印：本机的打印组件无法加载。";
    }
    // With no printer at all, said here rather than by the print dialog's own box, which some
    // systems show and some do not.
    DWORD needed = 0;
    DWORD listed = 0;
    f.printers(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed,
               &listed);
    if (needed == 0) {
        return "无法打印：本机没有安装打印机。";
    }
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    // The copies and their collation in the settings, which the driver carries out.
    dialog.Flags = PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE |
                   PD_USEDEVMODECOPIESANDCOLLATE | PD_NOWARNING;
    std::optional<std::string> failure;
    if (!f.printDialog(&dialog)) {
        const DWORD error = f.dialogError();
        if (error == PDERR_NODEFAULTPRN || error == PDERR_NODEVICES) {
            failure = "无法打印：本机没有安装打印机。";
        } else if (error != 0) {
            failure = "无法打印：打印对话框无法打开（错误 " + std::to_string(error) + "）。";
        }
    } else if (dialog.hDevNames == nullptr) {
        failure = "无法打印：打印对话框没有给出打印机。";
    } else {
        const auto* names = static_cast<const DEVNAMES*>(GlobalLock(dialog.hDevNames));
        const std::wstring printer(reinterpret_cast<const wchar_t*>(names) + names->wDeviceOffset);
        GlobalUnlock(dialog.hDevNames);
        const auto* settings = dialog.hDevMode != nullptr
                                   ? static_cast<const DEVMODEW*>(GlobalLock(dialog.hDevMode))
                                   : nullptr;
        failure = PrintCardPages(draw, printer, settings);
        if (settings != nullptr) {
            GlobalUnlock(dialog.hDevMode);
        }
    }
    for (HGLOBAL memory : {dialog.hDevMode, dialog.hDevNames}) {
        if (memory != nullptr) {
            GlobalFree(memory);
        }
    }
    return failure;
}

}  // namespace vantrel::platform
