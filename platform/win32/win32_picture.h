// The picture under the client area: an opaque bitmap resource, the 2x one on displays above
// 96 dpi, shown as it is stored, with no image decoder to load at start.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace vantrel::platform {

class Win32Picture {
public:
    Win32Picture() = default;
    ~Win32Picture() { release(); }
    Win32Picture(const Win32Picture&) = delete;
    Win32Picture& operator=(const Win32Picture&) = delete;

    // The picture for DPI, in place of any loaded before.
    void load(UINT dpi);
    void release();

    // The client area of WINDOW as it lies under every control: the button FACE, the picture
    // over it from the corner, reduced to the window's scale at DPI.
    void paint(HDC dc, HWND window, HBRUSH face, UINT dpi) const;

private:
    HBITMAP bitmap_ = nullptr;
    SIZE size_{};
};

}  // namespace vantrel::platform
