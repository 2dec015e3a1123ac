#include "platform/win32/win32_tooltips.h"

#include <commctrl.h>

#include <string>

#include "platform/win32/win32_text.h"

namespace vantrel::platform {

void Win32Tooltips::make(HWND window, std::span<const PlacedControl> controls) {
    tooltips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tooltips_ == nullptr) {
        return;
    }
    for (const PlacedControl& e : controls) {
        if (e.control->tooltip.empty()) {
            continue;
        }
        std::wstring text = WideString(e.control->tooltip);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = window;
        tool.uId = reinterpret_cast<UINT_PTR>(e.handle);
        tool.lpszText = text.data();  // copied by the tooltip window
        SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void Win32Tooltips::setFont(HFONT font) const {
    if (tooltips_ != nullptr) {
        SendMessageW(tooltips_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

void Win32Tooltips::relay(MSG& message, HWND window) const {
    if (tooltips_ == nullptr || message.message < WM_MOUSEFIRST || message.message > WM_MOUSELAST ||
        message.hwnd == nullptr || (message.hwnd != window && GetParent(message.hwnd) != window)) {
        return;
    }
    SendMessageW(tooltips_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&message));
}

void Win32Tooltips::tellWhereTheMouseIs(HWND window) const {
    POINT at{};
    if (!GetCursorPos(&at)) {
        return;
    }
    HWND under = WindowFromPoint(at);
    POINT inside = at;
    ScreenToClient(under, &inside);
    MSG moved{under,
              WM_MOUSEMOVE,
              0,
              MAKELPARAM(inside.x, inside.y),
              static_cast<DWORD>(GetMessageTime()),
              at};
    relay(moved, window);
}

}  // namespace vantrel::platform
