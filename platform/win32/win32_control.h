// What every control of the window shares: the record the window keeps of it, the window
// class and styles it is made with, and what drawing it needs of the window.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/desktop.h"
#include "platform/win32/win32_fonts.h"
#include "platform/win32/win32_picture.h"
#include "platform/win32/win32_resources.h"

namespace vantrel::platform {

// The control in row n of the table has the child window number kFirstControlId + n.
inline constexpr UINT kFirstControlId = VANTREL_FIRST_CONTROL;

// A control of the table as the window made it.
struct PlacedControl {
    const Control* control;
    HWND handle;
    int left;  // in the client area, in twips
    int top;
    std::u16string shown;        // the text last reported, so that an unchanged text raises nothing
    WNDPROC original = nullptr;  // the control's own procedure, behind the window's
};

// The box of a control in the client area, in pixels at DPI.
RECT PixelBox(const PlacedControl& placed, int dpi);

// The window class a control is made from, and its styles beyond the child's own.
struct ControlClass {
    const wchar_t* name;
    DWORD style;
    DWORD extended = 0;
};

// The class and styles of a control of the table, by its kind.
ControlClass ClassFor(const Control& control);

COLORREF ColourFor(Colour colour);

// How the window draws, at its present dpi: its faces, the button face, the picture under
// the client area.
struct Win32Look {
    Win32Look() = default;
    ~Win32Look();
    Win32Look(const Win32Look&) = delete;
    Win32Look& operator=(const Win32Look&) = delete;

    int scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi), 96); }

    UINT dpi = 96;
    Win32Fonts fonts;
    HBRUSH face = nullptr;
    Win32Picture picture;
};

// The colours a static or an edit of the table paints its text and background with, set in
// DC (WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT), and the brush it fills with: the table's text
// colour, on nothing for a transparent control, on the button face for an opaque one, a
// label or the frame, on the window colour for any other.
HBRUSH ControlColours(const Control& control, HDC dc, const Win32Look& look);

}  // namespace vantrel::platform
