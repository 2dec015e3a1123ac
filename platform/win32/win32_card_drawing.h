// Printed pages (the planner's job cards) drawn with GDI on a device context: a printer's, or
// a bitmap's for a picture. Texts are measured and drawn in the same fonts, so the layout's
// lines fit as drawn.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>
#include <string>
#include <utility>

#include "platform/card_drawing.h"

namespace vantrel::platform {

// The face the cards are drawn in: the first installed of Microsoft YaHei, SimHei, SimSun
// and Noto Sans CJK SC, else any face with Chinese characters; empty when there is none.
std::wstring CardFace();

class GdiPages final : public PageSurface {
public:
    // Draws on `dc` at `dotsPerInch`, the page's corner at the device's (-origin.x,
    // -origin.y) (a printer's device starts at its printable area). With `pages`, each page is
    // begun and ended on the device (a printer's document, begun by the caller).
    GdiPages(HDC dc, double dotsPerInch, POINT origin, bool pages);
    // For a printer's device context: its resolution and printable area, a page each.
    static GdiPages ForPrinter(HDC dc);
    ~GdiPages() override;
    GdiPages(const GdiPages&) = delete;
    GdiPages& operator=(const GdiPages&) = delete;

    TextExtent measure(std::u16string_view text, const TextStyle& style) override;
    bool draw(const Page& page) override;

private:
    HFONT font(const TextStyle& style);
    int dots(double points) const;

    HDC dc_;
    double dotsPerInch_;
    POINT origin_;
    bool pages_;
    std::wstring face_ = CardFace();
    std::map<std::pair<int, bool>, HFONT> fonts_;  // by tenths of a point and boldness
};

}  // namespace vantrel::platform
