#include "platform/win32/win32_desktop.h"

#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_system_library.h"
#include "platform/win32/win32_text.h"

namespace vantrel::platform {
namespace {

constexpr std::u16string_view kFailureTitle = u"Vantrel";

// The spooler's and the print dialog's DLLs, loaded the first time the window is printed: most
// runs never print, and start-up is quicker without them.
struct Printing {
    BOOL(WINAPI* defaultPrinter)(LPWSTR, LPDWORD) = nullptr;
    BOOL(WINAPI* printDialog)(LPPRINTDLGW) = nullptr;
};

// The static is filled once, on the first call, and a null pointer is kept like any other: a DLL
// that could not be loaded is not tried again in this run.
const Printing& PrintingFunctions() {
    static const Printing functions{
        SystemFunction<BOOL(WINAPI*)(LPWSTR, LPDWORD)>(SystemLibrary(L"winspool.drv"),
                                                       "GetDefaultPrinterW"),
        SystemFunction<BOOL(WINAPI*)(LPPRINTDLGW)>(SystemLibrary(L"comdlg32.dll"), "PrintDlgW")};
    return functions;
}

// The program a command line starts: its first word, quoted or not.
std::u16string_view ProgramOf(std::u16string_view commandLine) {
    if (!commandLine.empty() && commandLine.front() == u'"') {
        // For "ab" x in quotes as shown, end is 3 and two characters from index 1 give ab. Without
        // a closing quote, npos as the count takes the rest of the line.
        const std::size_t end = commandLine.find(u'"', 1);
        return commandLine.substr(1, end == std::u16string_view::npos ? end : end - 1);
    }
    return commandLine.substr(0, commandLine.find(u' '));
}

// Compares without regard to case, so CALC.EXE matches calc.exe. The call returns 0 on failure and
// nonzero for unequal texts too, hence the test against CSTR_EQUAL.
bool SameProgram(std::u16string_view a, std::u16string_view b) {
    return CompareStringOrdinal(Wide(a), static_cast<int>(a.size()), Wide(b),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The client area as it stands, in a device-independent bitmap.
struct Capture {
    BITMAPINFO info{};
    std::vector<std::uint32_t> pixels;
    int dpi = 96;
};

std::shared_ptr<Capture> CaptureClientArea(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    auto capture = std::make_shared<Capture>();
    const int width = client.right;
    const int height = client.bottom;
    capture->dpi = static_cast<int>(WindowDpi(window));
    BITMAPINFOHEADER& header = capture->info.bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -height;  // top-down
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // At 32 bits a pixel, rows need no padding, so width times height words hold the whole
    // picture.
    capture->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before its pixels are read.
    SelectObject(memory, old);
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), capture->pixels.data(), &capture->info,
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return capture;
}

// One page with the picture at its true size (its pixels at the window's dpi), centred at the
// top of the printable area. Returns an empty text or what went wrong.
std::u16string PrintOn(HDC printer, const Capture& capture) {
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = L"Vantrel";
    if (StartDocW(printer, &document) <= 0) {
        return u"无法打印：打印机没有接受打印任务。";
    }
    StartPage(printer);
    const int width = capture.info.bmiHeader.biWidth;
    // The stored height is negative to mark top-down rows; the sign is turned back for the sizes
    // below.
    const int height = -capture.info.bmiHeader.biHeight;
    // A 590 pixel wide picture at 96 dpi becomes 590 * 600 / 96, rounded to 3688 dots, on a 600
    // dpi printer. If 4800 dots are printable, left is 556; a picture wider than the page starts
    // at 0 and loses its right side.
    const int across = MulDiv(width, GetDeviceCaps(printer, LOGPIXELSX), capture.dpi);
    const int down = MulDiv(height, GetDeviceCaps(printer, LOGPIXELSY), capture.dpi);
    const int left = std::max(0, (GetDeviceCaps(printer, HORZRES) - across) / 2);
    StretchDIBits(printer, left, 0, across, down, 0, 0, width, height, capture.pixels.data(),
                  &capture.info, DIB_RGB_COLORS, SRCCOPY);
    EndPage(printer);
    return EndDoc(printer) > 0 ? u"" : u"无法打印：打印机没有接受打印任务。";
}

}  // namespace

std::u16string LaunchFailure(std::u16string_view commandLine) {
    const std::u16string_view program = ProgramOf(commandLine);
    // Only the bare name matches: a command line giving a full path to the same program gets the
    // general message at the end.
    if (SameProgram(program, u"explorer.exe")) {
        return u"无法打开网页：本机没有找到打开网页的程序（explorer.exe）。";
    }
    if (SameProgram(program, u"calc.exe")) {
        return u"无法启动计算器：本机没有安装计算器程序。";
    }
    return u"无法启动程序：没有找到“" + std::u16string(program) + u"”。";
}

MessageAnswer Win32Desktop::ShowMessage(std::u16string_view text, std::u16string_view title,
                                        MessageIcon icon, MessageButtons buttons) {
    // The views need not end in a null, which MessageBoxW relies on; these copies do, and they
    // live until the box is closed.
    const std::u16string ownText(text);
    const std::u16string ownTitle(title);
    UINT style = icon == MessageIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION;
    style |= buttons == MessageButtons::YesNo ? MB_YESNO | MB_DEFBUTTON1 : MB_OK;
    HWND owner = owner_ != nullptr ? owner_->handle() : nullptr;
    const int answer = MessageBoxW(owner, Wide(ownText), Wide(ownTitle), style | MB_APPLMODAL);
    if (buttons == MessageButtons::Ok) {
        return MessageAnswer::Ok;
    }
    // Esc on a Yes/No box answers IDCANCEL under some systems: that is No.
    return answer == IDYES ? MessageAnswer::Yes : MessageAnswer::No;
}

void Win32Desktop::LaunchProgram(std::u16string_view commandLine, WindowState state) {
    std::u16string line(commandLine);  // CreateProcessW may write into its command line
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the new program's wShowWindow is ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(
        state == WindowState::MinimizedWithFocus ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, FALSE, 0,
                       nullptr, nullptr, &startup, &process)) {
        // Closing the handles does not end the program; it only gives up this process's hold on
        // it.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return;
    }
    ShowMessage(LaunchFailure(commandLine), kFailureTitle, MessageIcon::Warning,
                MessageButtons::Ok);
}

void Win32Desktop::PrintWindowImage() {
    if (owner_ == nullptr || owner_->handle() == nullptr) {
        return;
    }
    // Taken before any dialog opens, and shared with the print thread, so later changes to the
    // window, or its destruction, do not touch what is printed.
    const std::shared_ptr<Capture> capture = CaptureClientArea(owner_->handle());
    const Printing& printing = PrintingFunctions();
    if (printing.defaultPrinter == nullptr || printing.printDialog == nullptr) {
        ShowMessage(u"无法打印：本机的打印组件无法加载。", kFailureTitle, MessageIcon::Warning,
                    MessageButtons::Ok);
        return;
    }
    DWORD length = 0;
    // The first call only asks for the size, terminating null included; length stays 0 when there
    // is no default printer. The second call fills the buffer.
    printing.defaultPrinter(nullptr, &length);
    std::wstring name(length, L'\0');
    if (length == 0 || !printing.defaultPrinter(name.data(), &length)) {
        // No default printer: the system's print dialog, as elsewhere.
        PRINTDLGW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner_->handle();
        dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
        // Cancelling the dialog lands here as false and is passed over without a message.
        if (printing.printDialog(&dialog) && dialog.hDC != nullptr) {
            const std::u16string failure = PrintOn(dialog.hDC, *capture);
            DeleteDC(dialog.hDC);
            if (!failure.empty()) {
                ShowMessage(failure, kFailureTitle, MessageIcon::Warning, MessageButtons::Ok);
            }
        }
        // The dialog allocates these two blocks and leaves them to the caller, whether or not
        // anything was printed.
        for (HGLOBAL memory : {dialog.hDevMode, dialog.hDevNames}) {
            if (memory != nullptr) {
                GlobalFree(memory);
            }
        }
        return;
    }
    // Drops the terminating null counted in the length: for a printer named PDF, 4 characters
    // become 3.
    name.resize(wcslen(name.c_str()));
    // The spooler is asked off the window's thread: a print server that never answers keeps
    // only this thread waiting, and the window goes on. A failure is told in a box of its own.
    std::thread([capture, name] {
        // The thread uses only its own copies and no member of this object, because it is detached
        // and may outlive it.
        HDC printer = CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr);
        std::u16string failure = u"无法打印：无法连接打印机。";
        if (printer != nullptr) {
            failure = PrintOn(printer, *capture);
            DeleteDC(printer);
        }
        if (!failure.empty()) {
            const std::wstring text(failure.begin(), failure.end());
            MessageBoxW(nullptr, text.c_str(), L"Vantrel", MB_ICONWARNING | MB_OK | MB_TASKMODAL);
        }
    }).detach();
}

}  // namespace vantrel::platform
