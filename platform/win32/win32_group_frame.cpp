#include "platform/win32/win32_group_frame.h"

#include <cstdlib>
#include <string>

#include "platform/caption.h"
#include "platform/win32/win32_label.h"

namespace vantrel::platform {
namespace {

void DrawFrame(const PlacedControl& frame, HDC dc, const Win32Look& look) {
    RECT box{};
    GetClientRect(frame.handle, &box);
    FillRect(dc, &box, look.face);
    LOGFONTW described{};
    GetObjectW(look.fonts.regular(), sizeof described, &described);
    const int em = std::abs(described.lfHeight);
    const int line = FrameLine(em);
    const int right = box.right - 2;
    const int bottom = box.bottom - 2;
    const HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    const HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    auto lineFrom = [dc](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
    };
    const HGDIOBJ oldPen = SelectObject(dc, dark);
    lineFrom(0, line, right, line);
    lineFrom(right, line, right, bottom);
    lineFrom(right, bottom, 0, bottom);
    lineFrom(0, bottom, 0, line);
    SelectObject(dc, light);
    lineFrom(1, line + 1, right - 1, line + 1);
    lineFrom(1, line + 1, 1, bottom);
    lineFrom(0, bottom + 1, right + 2, bottom + 1);
    lineFrom(right + 1, line, right + 1, bottom + 1);
    SelectObject(dc, oldPen);
    DeleteObject(dark);
    DeleteObject(light);

    const Control& c = *frame.control;
    const std::u16string caption = Joined(c.text);
    const int indent = look.scaled(kFrameCaptionIndent);
    // On the face, where the line would cross it.
    DrawCaption(dc, look, false, caption, Align::Left, indent, box.right - indent,
                ColourFor(c.colour), look.face);
}

}  // namespace

ControlClass GroupFrameClass() {
    return {L"BUTTON", BS_GROUPBOX};
}

std::optional<LRESULT> GroupFrameMessage(const PlacedControl& frame, const Win32Look& look,
                                         UINT message, WPARAM w) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the whole face is painted below
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(frame.handle, &paint);
            DrawFrame(frame, dc, look);
            EndPaint(frame.handle, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            DrawFrame(frame, reinterpret_cast<HDC>(w), look);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace vantrel::platform
