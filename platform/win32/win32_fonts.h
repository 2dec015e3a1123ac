// The window's two faces: the built-in sans for every control, and a bold Song face (the
// system's SimSun where it has one, else the built-in serif) for the labels that ask for it.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <initializer_list>
#include <string>

#include "platform/desktop.h"

namespace vantrel::platform {

// The built-in faces, private to this process: the window looks the same whatever faces the
// system has.
void RegisterBuiltInFaces();

// Loads the faces and their characters' metrics on a thread of its own while the window
// builds its controls, so that the first paint finds them ready: the first use of a face is
// most of the first paint's time.
void PrepareFaces(std::initializer_list<HFONT> fonts, std::wstring text);

class Win32Fonts {
public:
    Win32Fonts() = default;
    ~Win32Fonts() { release(); }
    Win32Fonts(const Win32Fonts&) = delete;
    Win32Fonts& operator=(const Win32Fonts&) = delete;

    // Both faces at the window's point size for DPI, in place of any made before.
    void load(UINT dpi);
    void release();

    HFONT regular() const { return regular_; }
    HFONT song() const { return song_; }
    HFONT of(Font font) const { return font == Font::BoldSong ? song_ : regular_; }
    // What the system's emboldening adds to an ideograph of song().
    int songWidened() const { return songWidened_; }

private:
    HFONT regular_ = nullptr;
    HFONT song_ = nullptr;
    int songWidened_ = 0;
};

}  // namespace vantrel::platform
