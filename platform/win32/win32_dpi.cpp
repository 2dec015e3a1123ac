#include "platform/win32/win32_dpi.h"

#include <string>

namespace vantrel::platform {
namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
// shcore's GetDpiForMonitor with MDT_EFFECTIVE_DPI (0).
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    // Through the generic function pointer type: GetProcAddress's own type is no other's.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

HMODULE User32() {
    return GetModuleHandleW(L"user32.dll");
}

// From the system folder only, never from beside the program.
HMODULE SystemLibrary(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
    if (length == 0 || length >= path.size()) {
        return nullptr;
    }
    path.resize(length);
    path += L'\\';
    path += name;
    return LoadLibraryW(path.c_str());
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
        Lookup<GetDpiForMonitorFunction>(SystemLibrary(L"shcore.dll"), "GetDpiForMonitor");
    UINT x = 0;
    UINT y = 0;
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
        Lookup<GetDpiForWindowFunction>(User32(), "GetDpiForWindow");
    if (forWindow != nullptr) {
        const UINT dpi = forWindow(window);
        return dpi != 0 ? dpi : 96;
    }
    return MonitorDpi(window);
}

void AdjustFrameForDpi(RECT& frame, DWORD style, bool menu, DWORD extendedStyle, UINT dpi) {
    static const AdjustWindowRectExForDpiFunction forDpi =
        Lookup<AdjustWindowRectExForDpiFunction>(User32(), "AdjustWindowRectExForDpi");
    if (forDpi != nullptr) {
        forDpi(&frame, style, menu, extendedStyle, dpi);
        return;
    }
    AdjustWindowRectEx(&frame, style, menu, extendedStyle);
}

}  // namespace vantrel::platform
