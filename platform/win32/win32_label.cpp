#include "platform/win32/win32_label.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/caption.h"
#include "platform/win32/win32_text.h"

namespace vantrel::platform {

ControlClass LabelClass() {
    return {L"STATIC", SS_OWNERDRAW | SS_NOPREFIX};
}

void DrawCaption(HDC dc, const Win32Look& look, bool song, std::u16string_view text, Align align,
                 int left, int width, COLORREF colour, HBRUSH behind) {
    const HFONT font = song ? look.fonts.song() : look.fonts.regular();
    const HGDIOBJ oldFont = SelectObject(dc, font);
    LOGFONTW described{};
    GetObjectW(font, sizeof described, &described);
    const int em = std::abs(described.lfHeight);
    SetTextCharacterExtra(dc, 0);
    SIZE ideograph{};
    GetTextExtentPoint32W(dc, L"\u4E2D", 1, &ideograph);  // 中
    // The bold Song face is drawn a layout pixel apart, as the Qt binding spaces it: at
    // 144 dpi that is a pixel and a half, so each character is placed on its own. A face
    // without a bold of its own (SimSun) is made bold by the system, which widens every
    // character by a pixel already: that pixel is part of the spacing.
    const double spacing = song ? look.dpi / 96.0 : 0.0;
    const int widened = song ? std::min(look.fonts.songWidened(), static_cast<int>(spacing)) : 0;
    const double added = spacing - widened;
    // Where each character of a run ends, from the run's start, spacing included.
    auto ends = [dc, added](std::u16string_view run) {
        std::vector<int> fits(run.size());
        SIZE size{};
        GetTextExtentExPointW(dc, Wide(run), static_cast<int>(run.size()), 0, nullptr, fits.data(),
                              &size);
        std::vector<double> out(run.size());
        for (std::size_t i = 0; i < run.size(); ++i) {
            out[i] = fits[i] + added * static_cast<double>(i + 1);
        }
        return out;
    };
    const CaptionLayout layout = LayOutCaption(
        text, align, width, em, ideograph.cx - widened, spacing,
        [&](std::u16string_view run) { return run.empty() ? 0.0 : ends(run).back(); });
    if (behind != nullptr && !layout.runs.empty()) {
        const int start = left + static_cast<int>(std::lround(layout.runs.front().x));
        RECT line{start - 1, 0, start + static_cast<int>(std::ceil(layout.width)) + 1,
                  layout.baseline + 3};
        FillRect(dc, &line, behind);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
    for (const CaptionRun& run : layout.runs) {
        const double x = left + run.x;
        const std::vector<double> end = ends(run.text);
        std::vector<INT> advances(run.text.size());
        long from = std::lround(x);
        for (std::size_t i = 0; i < run.text.size(); ++i) {
            const long to = std::lround(x + end[i]);
            advances[i] = static_cast<INT>(to - from);
            from = to;
        }
        ExtTextOutW(dc, static_cast<int>(std::lround(x)), layout.baseline, 0, nullptr,
                    Wide(run.text), static_cast<UINT>(run.text.size()), advances.data());
    }
    SetTextAlign(dc, oldAlign);
    SetTextCharacterExtra(dc, 0);
    SelectObject(dc, oldFont);
}

void DrawLabel(const PlacedControl& label, HDC dc, HWND window, const Win32Look& look) {
    const Control& c = *label.control;
    RECT box{};
    GetClientRect(label.handle, &box);
    if (c.background == Background::Transparent) {
        // What lies below: the client area's face and picture, seen from the label's corner.
        RECT place = box;
        MapWindowPoints(label.handle, window, reinterpret_cast<POINT*>(&place), 2);
        POINT old{};
        SetViewportOrgEx(dc, -place.left, -place.top, &old);
        look.picture.paint(dc, window, look.face, look.dpi);
        SetViewportOrgEx(dc, old.x, old.y, nullptr);
    } else {
        FillRect(dc, &box, look.face);
    }
    const std::wstring text = WindowText(label.handle);
    DrawCaption(dc, look, c.font == Font::BoldSong, Narrowed(text), c.alignment, 0, box.right,
                ColourFor(c.colour), nullptr);
}

void ClipLabel(const PlacedControl& label, std::span<const PlacedControl> controls, int dpi,
               bool built) {
    const RECT own = PixelBox(label, dpi);
    HRGN region = nullptr;
    bool above = false;
    for (const PlacedControl& e : controls) {
        if (&e == &label) {
            above = true;
            continue;
        }
        RECT other = PixelBox(e, dpi);
        RECT overlap{};
        if (!above || !IntersectRect(&overlap, &own, &other)) {
            continue;
        }
        if (region == nullptr) {
            region = CreateRectRgn(0, 0, own.right - own.left, own.bottom - own.top);
        }
        HRGN cover = CreateRectRgn(overlap.left - own.left, overlap.top - own.top,
                                   overlap.right - own.left, overlap.bottom - own.top);
        CombineRgn(region, region, cover, RGN_DIFF);
        DeleteObject(cover);
    }
    if (region != nullptr || !built) {
        SetWindowRgn(label.handle, region, !built);  // the window owns the region now
    }
}

}  // namespace vantrel::platform
