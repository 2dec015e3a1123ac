/*
 * Answers DPI and frame-size questions with the newest system function available, each looked up
 * once and kept in a static, and falls back step by step to what older systems offer.
 */
#include "platform/win32/win32_dpi.h"

#include "platform/win32/win32_system_library.h"

namespace vantrel::platform {
namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
// shcore's GetDpiForMonitor with MDT_EFFECTIVE_DPI (0).
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// Takes no reference: user32 stays loaded anyway, as this program links to it directly.
HMODULE User32() {
    return GetModuleHandleW(L"user32.dll");
}

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT MonitorDpi(HWND window) {
    static const GetDpiForMonitorFunction forMonitor =
        SystemFunction<GetDpiForMonitorFunction>(SystemLibrary(L"shcore.dll"), "GetDpiForMonitor");
    UINT x = 0;
    UINT y = 0;
    // The nearest monitor stands in for a window that lies off every screen.
    if (forMonitor != nullptr &&
        SUCCEEDED(forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &x, &y)) &&
        x > 0) {
        return x;
    }
    return SystemDpi();
}

}  // namespace

UINT WindowDpi(HWND window) {
    static const GetDpiForWindowFunction forWindow =
        SystemFunction<GetDpiForWindowFunction>(User32(), "GetDpiForWindow");
    if (forWindow != nullptr) {
        const UINT dpi = forWindow(window);
        // A zero means the window handle was not valid; the answer is then 96, without asking the
        // monitor.
        return dpi != 0 ? dpi : 96;
    }
    return MonitorDpi(window);
}

// Grows the client rectangle in `frame` outward in place, so left and top can turn negative and
// callers take differences for the size. The fallback ignores `dpi`.
void AdjustFrameForDpi(RECT& frame, DWORD style, bool menu, DWORD extendedStyle, UINT dpi) {
    static const AdjustWindowRectExForDpiFunction forDpi =
        SystemFunction<AdjustWindowRectExForDpiFunction>(User32(), "AdjustWindowRectExForDpi");
    if (forDpi != nullptr) {
        forDpi(&frame, style, menu, extendedStyle, dpi);
        return;
    }
    AdjustWindowRectEx(&frame, style, menu, extendedStyle);
}

}  // namespace vantrel::platform
