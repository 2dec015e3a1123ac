#include "platform/win32/win32_card_drawing.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace vantrel::platform {
namespace {

// An enumeration callback: WINAPI, which 32-bit Windows calls differently from a lambda.
int CALLBACK FaceFound(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<std::wstring*>(found) = font->lfFaceName;
    return 0;
}

// The installed face named `family` with Chinese characters (any such face when empty).
std::wstring Installed(const wchar_t* family) {
    LOGFONTW wanted{};
    wanted.lfCharSet = GB2312_CHARSET;
    lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
    std::wstring found;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, &FaceFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

const wchar_t* Chars(std::u16string_view text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

}  // namespace

std::wstring CardFace() {
    for (const wchar_t* family : {L"Microsoft YaHei", L"SimHei", L"SimSun", L"Noto Sans CJK SC"}) {
        if (!Installed(family).empty()) {
            return family;
        }
    }
    return Installed(L"");
}

GdiPages::GdiPages(HDC dc, double dotsPerInch, POINT origin, bool pages)
    : dc_(dc), dotsPerInch_(dotsPerInch), origin_(origin), pages_(pages) {}

GdiPages GdiPages::ForPrinter(HDC dc) {
    return GdiPages(dc, GetDeviceCaps(dc, LOGPIXELSY),
                    POINT{GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY)},
                    true);
}

GdiPages::~GdiPages() {
    for (const auto& [key, font] : fonts_) {
        DeleteObject(font);
    }
}

int GdiPages::dots(double points) const {
    return static_cast<int>(std::lround(points * dotsPerInch_ / 72));
}

HFONT GdiPages::font(const TextStyle& style) {
    const std::pair key{static_cast<int>(std::lround(style.points * 10)),
                        style.weight == Weight::Bold};
    if (const auto found = fonts_.find(key); found != fonts_.end()) {
        return found->second;
    }
    LOGFONTW font{};
    font.lfHeight = -std::max(1, dots(style.points));  // the em, as a point size is
    font.lfWeight = key.second ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = ANTIALIASED_QUALITY;
    lstrcpynW(font.lfFaceName, face_.c_str(), LF_FACESIZE);
    HFONT made = CreateFontIndirectW(&font);
    fonts_.emplace(key, made);
    return made;
}

TextExtent GdiPages::measure(std::u16string_view text, const TextStyle& style) {
    const HGDIOBJ old = SelectObject(dc_, font(style));
    SIZE size{};
    GetTextExtentPoint32W(dc_, Chars(text), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    SelectObject(dc_, old);
    const double toPoints = 72 / dotsPerInch_;
    const double height = (metrics.tmAscent + metrics.tmDescent) * toPoints;
    return {size.cx * toPoints, height, height};
}

bool GdiPages::draw(const Page& page) {
    if (pages_ && StartPage(dc_) <= 0) {
        return false;
    }
    const int saved = SaveDC(dc_);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(0, 0, 0));
    SetTextAlign(dc_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    SelectObject(dc_, GetStockObject(NULL_BRUSH));
    auto x = [&](double points) { return dots(points) - origin_.x; };
    auto y = [&](double points) { return dots(points) - origin_.y; };
    auto pen = [&](double width) {
        const LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
        return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE | PS_JOIN_MITER,
                            static_cast<DWORD>(std::max(1, dots(width))), &black, 0, nullptr);
    };
    for (const PageItem& item : page.items) {
        std::visit(
            [&](const auto& drawn) {
                using Drawn = std::decay_t<decltype(drawn)>;
                if constexpr (std::is_same_v<Drawn, PageText>) {
                    const HGDIOBJ old = SelectObject(dc_, font(drawn.style));
                    const auto length = static_cast<UINT>(drawn.text.size());
                    int left = x(drawn.left);
                    if (drawn.alignment != Align::Left) {
                        SIZE size{};
                        GetTextExtentPoint32W(dc_, Chars(drawn.text), static_cast<int>(length),
                                              &size);
                        const int room = dots(drawn.width) - size.cx;
                        left += drawn.alignment == Align::Right ? room : room / 2;
                    }
                    ExtTextOutW(dc_, left, y(drawn.top), 0, nullptr, Chars(drawn.text), length,
                                nullptr);
                    SelectObject(dc_, old);
                } else {
                    double width = 0;
                    if constexpr (std::is_same_v<Drawn, PageFrame>) {
                        width = drawn.lineWidth;
                    } else {
                        width = drawn.width;
                    }
                    HPEN line = pen(width);
                    const HGDIOBJ old = SelectObject(dc_, line);
                    if constexpr (std::is_same_v<Drawn, PageFrame>) {
                        Rectangle(dc_, x(drawn.left), y(drawn.top), x(drawn.left + drawn.width),
                                  y(drawn.top + drawn.height));
                    } else {
                        MoveToEx(dc_, x(drawn.x1), y(drawn.y1), nullptr);
                        LineTo(dc_, x(drawn.x2), y(drawn.y2));
                    }
                    SelectObject(dc_, old);
                    DeleteObject(line);
                }
            },
            item);
    }
    RestoreDC(dc_, saved);
    return !pages_ || EndPage(dc_) > 0;
}

}  // namespace vantrel::platform
