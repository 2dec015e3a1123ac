// The planner's job cards on Windows: drawn with GDI (win32_card_drawing.h) on the device
// context of the default printer or the one named, a page of the spooler's document each.
// Windows writes no PDF of its own here: the printer "Microsoft Print to PDF" does.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <winspool.h>

#include <string>
#include <utility>

#include "platform/job_cards.h"
#include "platform/win32/win32_card_drawing.h"
#include "platform/win32/win32_job_cards.h"
#include "platform/win32/win32_plan_failures.h"
#include "platform/win32/win32_system_library.h"

namespace vantrel::platform {
namespace {

// The spooler's DLL, loaded the first time the cards are printed, as the window's printing
// loads it: most runs never print.
struct Spooler {
    BOOL(WINAPI* defaultPrinter)(LPWSTR, LPDWORD) = nullptr;
    BOOL(WINAPI* openPrinter)(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW) = nullptr;
    BOOL(WINAPI* closePrinter)(HANDLE) = nullptr;
};

const Spooler& SpoolerFunctions() {
    static const Spooler functions = [] {
        const HMODULE spooler = SystemLibrary(L"winspool.drv");
        return Spooler{
            SystemFunction<BOOL(WINAPI*)(LPWSTR, LPDWORD)>(spooler, "GetDefaultPrinterW"),
            SystemFunction<BOOL(WINAPI*)(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW)>(spooler,
                                                                                 "OpenPrinterW"),
            SystemFunction<BOOL(WINAPI*)(HANDLE)>(spooler, "ClosePrinter")};
    }();
    return functions;
}

// The texts the Linux binding gives for the same faults (platform/qt/print_job.cpp).
const char* const kNoDefault = "无法打印：本机没有设置默认打印机。";
const char* const kUnreachable = "无法打印：无法连接打印服务。";

std::string NoSuchPrinter(const std::string& printer) {
    return "无法打印：打印服务中没有名为“" + printer + "”的打印机。";
}

std::string Refused(const std::string& printer) {
    return "无法打印：打印机“" + printer + "”现在不接受打印任务。";
}

// The binding's pages, remembering whether one of them was refused.
class Watched final : public PageSurface {
public:
    explicit Watched(GdiPages& pages) : pages_(pages) {}
    TextExtent measure(std::u16string_view text, const TextStyle& style) override {
        return pages_.measure(text, style);
    }
    bool draw(const Page& page) override {
        const bool drawn = pages_.draw(page);
        refused_ = refused_ || !drawn;
        return drawn;
    }
    bool refused() const { return refused_; }

private:
    GdiPages& pages_;
    bool refused_ = false;
};

}  // namespace

std::optional<std::string> PrintCardPages(const DrawPages& draw, const std::wstring& printer,
                                          const DEVMODEW* settings) {
    const std::string named = Utf8FromWide(printer);
    HDC dc = CreateDCW(L"WINSPOOL", printer.c_str(), nullptr, settings);
    if (dc == nullptr) {
        return Refused(named);
    }
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = L"整经任务卡";
    std::optional<std::string> failure;
    if (StartDocW(dc, &document) <= 0) {
        failure = Refused(named);
    } else {
        GdiPages pages = GdiPages::ForPrinter(dc);
        Watched watched(pages);
        draw(watched);
        if (watched.refused()) {
            AbortDoc(dc);
            failure = Refused(named);
        } else if (EndDoc(dc) <= 0) {
            failure = Refused(named);
        }
    }
    DeleteDC(dc);
    return failure;
}

std::optional<std::string> WhyNoCardPdf() {
    return "Windows 上不能写出 PDF 任务卡，请用 --print-cards 交给打印机（可选 Microsoft Print "
           "to PDF）";
}

struct CardDrawing::State {
    std::wstring face = CardFace();
};

CardDrawing::CardDrawing(std::function<void(const std::string&)>)
    : state_(std::make_unique<State>()) {}

CardDrawing::~CardDrawing() = default;

std::optional<std::string> CardDrawing::unavailable() const {
    if (state_->face.empty()) {
        return "系统中没有能显示中文的字体，请在 Windows 中添加简体中文语言";
    }
    return std::nullopt;
}

std::optional<std::string> CardDrawing::writePdf(const DrawPages&, int) {
    return WhyNoCardPdf();
}

std::optional<std::string> CardDrawing::print(const DrawPages& draw, const std::string& printer) {
    const Spooler& spooler = SpoolerFunctions();
    if (spooler.defaultPrinter == nullptr || spooler.openPrinter == nullptr ||
        spooler.closePrinter == nullptr) {
        return "无法打印：本机的打印组件无法加载。";
    }
    std::wstring name = WideFromUtf8(printer);
    if (name.empty()) {
        DWORD length = 0;
        spooler.defaultPrinter(nullptr, &length);
        name.assign(length, L'\0');
        if (length == 0 || !spooler.defaultPrinter(name.data(), &length)) {
            // The spooler answers "not found" when no printer is the default.
            return GetLastError() == ERROR_FILE_NOT_FOUND ? kNoDefault : kUnreachable;
        }
        name.resize(wcslen(name.c_str()));
    } else {
        HANDLE opened = nullptr;
        if (!spooler.openPrinter(name.data(), &opened, nullptr)) {
            return GetLastError() == ERROR_INVALID_PRINTER_NAME ? NoSuchPrinter(printer)
                                                                : kUnreachable;
        }
        spooler.closePrinter(opened);
    }
    return PrintCardPages(draw, name, nullptr);
}

}  // namespace vantrel::platform
