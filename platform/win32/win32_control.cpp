#include "platform/win32/win32_control.h"

#include "platform/win32/win32_button.h"
#include "platform/win32/win32_group_frame.h"
#include "platform/win32/win32_label.h"
#include "platform/win32/win32_text_field.h"

namespace vantrel::platform {

RECT PixelBox(const PlacedControl& placed, int dpi) {
    const int left = TwipsToPixels(placed.left, dpi);
    const int top = TwipsToPixels(placed.top, dpi);
    return RECT{left, top, left + TwipsToPixels(placed.control->box.width, dpi),
                top + TwipsToPixels(placed.control->box.height, dpi)};
}

COLORREF ColourFor(Colour colour) {
    switch (colour) {
        case Colour::Red:
            return RGB(255, 0, 0);
        case Colour::Highlight:
            return GetSysColor(COLOR_HIGHLIGHT);
        case Colour::GrayText:
            return GetSysColor(COLOR_GRAYTEXT);
        case Colour::ButtonShadow:
            return GetSysColor(COLOR_BTNSHADOW);
        case Colour::WindowText:
            break;
    }
    return GetSysColor(COLOR_WINDOWTEXT);
}

ControlClass ClassFor(const Control& control) {
    switch (control.kind) {
        case Kind::Input:
        case Kind::Output:
            return TextFieldClass(control);
        case Kind::DefaultButton:
        case Kind::CancelButton:
            return ButtonClass(control);
        case Kind::Frame:
            return GroupFrameClass();
        case Kind::Label:
            break;
    }
    return LabelClass();
}

HBRUSH ControlColours(const Control& control, HDC dc, const Win32Look& look) {
    SetTextColor(dc, ColourFor(control.colour));
    if (control.background == Background::Transparent) {
        SetBkMode(dc, TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    if (control.background == Background::Opaque || control.kind == Kind::Label ||
        control.kind == Kind::Frame) {
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return look.face;
    }
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return GetSysColorBrush(COLOR_WINDOW);
}

Win32Look::~Win32Look() {
    if (face != nullptr) {
        DeleteObject(face);
    }
}

}  // namespace vantrel::platform
