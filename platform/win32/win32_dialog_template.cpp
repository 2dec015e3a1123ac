#include "platform/win32/win32_dialog_template.h"

#include <cstdlib>
#include <string>

#include "platform/win32/win32_text.h"

namespace vantrel::platform {
namespace {

// The face and point size of the system's message boxes ("Microsoft YaHei UI", 9 points, on a
// Chinese Windows 7 and later).
struct MessageFace {
    std::wstring name = L"MS Shell Dlg";
    WORD points = 9;
};

MessageFace SystemMessageFace() {
    MessageFace face;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) ||
        metrics.lfMessageFont.lfFaceName[0] == L'\0') {
        return face;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    const int height = std::abs(static_cast<int>(metrics.lfMessageFont.lfHeight));
    if (height > 0) {
        face.points = static_cast<WORD>(MulDiv(height, 72, dpi > 0 ? dpi : 96));
    }
    face.name = metrics.lfMessageFont.lfFaceName;
    return face;
}

}  // namespace

DialogTemplate::DialogTemplate(DWORD style, short width, short height, std::wstring_view title) {
    DLGTEMPLATE header{};
    header.style = style | DS_SETFONT;
    header.cx = width;
    header.cy = height;
    const auto* raw = reinterpret_cast<const WORD*>(&header);
    words_.assign(raw, raw + sizeof header / sizeof(WORD));
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the dialog's own class
    put(title);
    const MessageFace face = SystemMessageFace();
    words_.push_back(face.points);
    put(face.name);
}

void DialogTemplate::add(std::wstring_view className, std::wstring_view text, WORD id, DWORD style,
                         short x, short y, short width, short height) {
    align();
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = width;
    item.cy = height;
    item.id = id;
    const auto* raw = reinterpret_cast<const WORD*>(&item);
    words_.insert(words_.end(), raw, raw + sizeof item / sizeof(WORD));
    put(className);
    put(text);
    words_.push_back(0);  // no creation data
    // The header's count of controls, where the template starts.
    reinterpret_cast<DLGTEMPLATE*>(words_.data())->cdit += 1;
}

void DialogTemplate::put(std::wstring_view text) {
    words_.insert(words_.end(), text.begin(), text.end());
    words_.push_back(0);
}

// Each control's item starts on a DWORD boundary (the vector's memory is aligned wider).
void DialogTemplate::align() {
    if (words_.size() % 2 != 0) {
        words_.push_back(0);
    }
}

void GrowToText(HWND dialog, int id) {
    HWND label = GetDlgItem(dialog, id);
    if (label == nullptr) {
        return;
    }
    RECT box{};
    GetWindowRect(label, &box);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    const std::wstring text = WindowText(label);
    RECT needed{0, 0, box.right - box.left, 0};
    HDC dc = GetDC(label);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    const int more = (needed.bottom - needed.top) - (box.bottom - box.top);
    if (more <= 0) {
        return;
    }
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        if (child == label) {
            SetWindowPos(child, nullptr, 0, 0, place.right - place.left,
                         place.bottom - place.top + more, SWP_NOMOVE | SWP_NOZORDER);
        } else if (place.top >= box.bottom) {
            SetWindowPos(child, nullptr, place.left, place.top + more, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    RECT frame{};
    GetWindowRect(dialog, &frame);
    SetWindowPos(dialog, nullptr, frame.left, frame.top - more / 2, frame.right - frame.left,
                 frame.bottom - frame.top + more, SWP_NOZORDER);
}

}  // namespace vantrel::platform
