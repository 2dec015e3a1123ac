// A window's DPI and the frame around a client area at a DPI, from Windows 7 on. The
// per-monitor functions of later systems are looked up when first asked for; without them the
// answers are the system's DPI and the frame at that DPI, as Windows 7 has them.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace vantrel::platform {

// GetDpiForWindow (Windows 10 1607 on), else the DPI of the window's monitor (Windows 8.1 on),
// else the system's DPI; 96 where nothing answers.
UINT WindowDpi(HWND window);

// AdjustWindowRectExForDpi (Windows 10 1607 on), else AdjustWindowRectEx.
void AdjustFrameForDpi(RECT& frame, DWORD style, bool menu, DWORD extendedStyle, UINT dpi);

}  // namespace vantrel::platform
