// Static text: a STATIC control drawn by its owner, the window (WM_DRAWITEM), by the caption
// rule all bindings share, so that its text keeps to the table: on the button face when
// opaque, over whatever lies below when transparent. The caption drawing serves the group
// frame as well.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <span>
#include <string_view>

#include "platform/win32/win32_control.h"

namespace vantrel::platform {

ControlClass LabelClass();

// Draws `text` in a box from `left` to `left + width` whose top is the DC's, by the caption
// rule, in the bold Song face spaced as the Qt binding spaces it when SONG, else in the
// regular face; `behind`, if given, fills the caption's line first.
void DrawCaption(HDC dc, const Win32Look& look, bool song, std::u16string_view text, Align align,
                 int left, int width, COLORREF colour, HBRUSH behind);

// A label as the Qt binding draws it, into DC: the client area of WINDOW under a transparent
// one, the button face under an opaque one, and its text where the caption rule puts it.
void DrawLabel(const PlacedControl& label, HDC dc, HWND window, const Win32Look& look);

// A label's region: its box without whatever CONTROLS (by row of the table) stacks above it,
// so a field stays whole wherever its label lies in the sibling order. A label nothing covers
// has no region; one just BUILT has had none yet.
void ClipLabel(const PlacedControl& label, std::span<const PlacedControl> controls, int dpi,
               bool built);

}  // namespace vantrel::platform
