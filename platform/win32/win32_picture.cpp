#include "platform/win32/win32_picture.h"

#include "platform/win32/win32_resources.h"

namespace vantrel::platform {

void Win32Picture::load(UINT dpi) {
    release();
    const int number = dpi > 96 ? VANTREL_BACKGROUND_2X : VANTREL_BACKGROUND;
    bitmap_ = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(number),
                                              IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP info{};
    if (bitmap_ != nullptr && GetObjectW(bitmap_, sizeof info, &info) != 0) {
        size_ = {info.bmWidth, info.bmHeight};
    }
}

void Win32Picture::release() {
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
}

void Win32Picture::paint(HDC dc, HWND window, HBRUSH face, UINT dpi) const {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, face);
    if (bitmap_ == nullptr) {
        return;
    }
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap_);
    const int scale = static_cast<int>(dpi);
    const int width = MulDiv(dpi > 96 ? size_.cx / 2 : size_.cx, scale, 96);
    const int height = MulDiv(dpi > 96 ? size_.cy / 2 : size_.cy, scale, 96);
    if (width == size_.cx && height == size_.cy) {
        BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, 0, 0, width, height, memory, 0, 0, size_.cx, size_.cy, SRCCOPY);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
}

}  // namespace vantrel::platform
