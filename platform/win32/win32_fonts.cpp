#include "platform/win32/win32_fonts.h"

#include <algorithm>
#include <span>
#include <thread>
#include <vector>

#include "platform/win32/win32_resources.h"

namespace vantrel::platform {
namespace {

constexpr int kPointSize = 9;

std::span<const std::byte> Resource(int number) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), MAKEINTRESOURCEW(10));  // RCDATA
    if (found == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, found);
    return {static_cast<const std::byte*>(LockResource(loaded)), SizeofResource(module, found)};
}

// An enumeration callback: WINAPI, which 32-bit Windows calls differently from a lambda.
int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) {
    *reinterpret_cast<bool*>(flag) = true;
    return 0;
}

bool FaceInstalled(const wchar_t* family) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, &FaceFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

HFONT MakeFont(const wchar_t* family, bool bold, UINT dpi) {
    LOGFONTW font{};
    font.lfHeight = -MulDiv(kPointSize, static_cast<int>(dpi), 72);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, family, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

// How much wider the system draws an ideograph of `font` (selected into `dc`) than the same
// face at regular weight: a pixel where the face has no bold of its own and the system
// makes one, nothing where it has.
int Emboldened(HDC dc, HFONT font) {
    LOGFONTW regular{};
    GetObjectW(font, sizeof regular, &regular);
    regular.lfWeight = FW_NORMAL;
    HFONT plain = CreateFontIndirectW(&regular);
    SIZE bold{};
    SIZE normal{};
    GetTextExtentPoint32W(dc, L"\u4E2D", 1, &bold);
    const HGDIOBJ old = SelectObject(dc, plain);
    GetTextExtentPoint32W(dc, L"\u4E2D", 1, &normal);
    SelectObject(dc, old);
    DeleteObject(plain);
    return std::max(0, static_cast<int>(bold.cx - normal.cx));
}

}  // namespace

void RegisterBuiltInFaces() {
    for (int number : {VANTREL_FONT_SANS, VANTREL_FONT_SERIF_BOLD}) {
        const std::span<const std::byte> face = Resource(number);
        DWORD count = 0;
        if (!face.empty()) {
            AddFontMemResourceEx(const_cast<std::byte*>(face.data()),
                                 static_cast<DWORD>(face.size()), nullptr, &count);
        }
    }
}

void PrepareFaces(std::initializer_list<HFONT> fonts, std::wstring text) {
    std::vector<LOGFONTW> faces;
    for (HFONT font : fonts) {
        LOGFONTW face{};
        if (font != nullptr && GetObjectW(font, sizeof face, &face) != 0) {
            faces.push_back(face);
        }
    }
    std::thread([faces = std::move(faces), text = std::move(text)] {
        HDC dc = CreateCompatibleDC(nullptr);
        if (dc == nullptr) {
            return;
        }
        for (const LOGFONTW& face : faces) {
            HFONT font = CreateFontIndirectW(&face);
            HGDIOBJ old = SelectObject(dc, font);
            SIZE extent{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            SelectObject(dc, old);
            DeleteObject(font);
        }
        DeleteDC(dc);
    }).detach();
}

void Win32Fonts::load(UINT dpi) {
    release();
    regular_ = MakeFont(L"Vantrel Sans", false, dpi);
    const wchar_t* song = L"Vantrel Serif";
    for (const wchar_t* installed : {L"SimSun", L"宋体", L"NSimSun", L"新宋体"}) {
        if (FaceInstalled(installed)) {
            song = installed;
            break;
        }
    }
    song_ = MakeFont(song, true, dpi);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, song_);
    songWidened_ = Emboldened(dc, song_);
    SelectObject(dc, old);
    DeleteDC(dc);
}

void Win32Fonts::release() {
    for (HFONT font : {regular_, song_}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
    regular_ = nullptr;
    song_ = nullptr;
}

}  // namespace vantrel::platform
