// The client area as pixels, read control by control from the window's table, the same way
// for every binding: where each label's ink lies, whether any of it runs under a control above
// it, and how the frame covers the picture. The checks know no toolkit; each binding's test
// hands in its own picture of the client area and its system colours.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/caption.h"
#include "platform/desktop.h"
#include "window/layout.h"

namespace vantrel::testing {

using Rgb = std::uint32_t;  // 0xRRGGBB

constexpr int Red(Rgb c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int Green(Rgb c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int Blue(Rgb c) {
    return static_cast<int>(c & 0xFF);
}
inline int Distance(Rgb a, Rgb b) {
    return std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b));
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row from the top
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A box of pixels, right and bottom not included.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    PixelBox grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
    bool operator==(const PixelBox&) const = default;
};

// The system colours the window is drawn in, as the binding gives them.
struct SystemColours {
    Rgb face;  // button face
    Rgb windowText;
    Rgb highlight;
    Rgb grayText;
    Rgb buttonShadow;
};

inline Rgb TextColour(platform::Colour colour, const SystemColours& system) {
    switch (colour) {
        case platform::Colour::Red:
            return 0xFF0000;
        case platform::Colour::Highlight:
            return system.highlight;
        case platform::Colour::GrayText:
            return system.grayText;
        case platform::Colour::ButtonShadow:
            return system.buttonShadow;
        case platform::Colour::WindowText:
            break;
    }
    return system.windowText;
}

// A control's box in the client area, at `dpi`, from its twips.
inline PixelBox BoxOf(const platform::Control& c, int dpi) {
    int left = c.box.left;
    int top = c.box.top;
    if (!c.parent.empty()) {
        const platform::Control& frame = window::kControls[window::Id(c.parent)];
        left += frame.box.left;
        top += frame.box.top;
    }
    const int x = platform::TwipsToPixels(left, dpi);
    const int y = platform::TwipsToPixels(top, dpi);
    return {x, y, x + platform::TwipsToPixels(c.box.width, dpi),
            y + platform::TwipsToPixels(c.box.height, dpi)};
}

// The background picture's place: 225 x 300 pixels at 96 dpi, at the client area's corner.
inline PixelBox PictureBox(int dpi) {
    return {0, 0, 225 * dpi / 96, 300 * dpi / 96};
}

// What a label's ink is: its text colour, where it lies on the picture; elsewhere anything
// well off the button face.
inline bool IsInk(Rgb pixel, bool onPicture, Rgb text, Rgb face) {
    return onPicture ? Distance(pixel, text) < 150 : Distance(pixel, face) > 96;
}

// Where a binding placed its controls, by name, in the picture's pixels. Above 96 dpi a
// binding may place a control a pixel off its twips (from 96-dpi pixels, scaled); a control
// not named here is taken at its twips.
using Placement = std::map<std::string, PixelBox, std::less<>>;

inline PixelBox PlacedBox(const platform::Control& c, int dpi, const Placement& placed) {
    const auto found = placed.find(c.name);
    return found != placed.end() ? found->second : BoxOf(c, dpi);
}

struct LabelInk {
    PixelBox box;            // empty: no ink at all
    int pixels = 0;          // ink pixels
    int red = 0;             // of them, plainly red
    std::string underCover;  // a control above the label that its ink runs into
};

// The ink of each label with a caption, by name; only what no control above it covers.
inline std::map<std::string, LabelInk> LabelInks(const Picture& shot, int dpi,
                                                 const SystemColours& colours,
                                                 const Placement& placed = {}) {
    std::map<std::string, LabelInk> inks;
    const auto& controls = window::kControls;
    const PixelBox picture = PictureBox(dpi);
    for (std::size_t row = 0; row < controls.size(); ++row) {
        const platform::Control& c = controls[row];
        if (c.kind != platform::Kind::Label || platform::Joined(c.text).empty()) {
            continue;
        }
        const PixelBox box = PlacedBox(c, dpi, placed);
        std::vector<std::pair<std::string_view, PixelBox>> covers;  // controls above it
        for (std::size_t above = row + 1; above < controls.size(); ++above) {
            const PixelBox other = PlacedBox(controls[above], dpi, placed);
            if (other.left < box.right && box.left < other.right && other.top < box.bottom &&
                box.top < other.bottom) {
                covers.emplace_back(controls[above].name, other);
            }
        }
        const Rgb text = TextColour(c.colour, colours);
        LabelInk ink{{box.right, box.bottom, box.left, box.top}, 0, 0, {}};
        for (int y = std::max(box.top, 0); y < std::min(box.bottom, shot.height); ++y) {
            for (int x = std::max(box.left, 0); x < std::min(box.right, shot.width); ++x) {
                const bool covered =
                    std::any_of(covers.begin(), covers.end(),
                                [x, y](const auto& cover) { return cover.second.contains(x, y); });
                const bool onPicture =
                    c.background == platform::Background::Transparent && picture.contains(x, y);
                const Rgb pixel = shot.at(x, y);
                if (covered || !IsInk(pixel, onPicture, text, colours.face)) {
                    continue;
                }
                ++ink.pixels;
                if (Red(pixel) > Green(pixel) + 100 && Red(pixel) > Blue(pixel) + 100) {
                    ++ink.red;
                }
                ink.box = {std::min(ink.box.left, x), std::min(ink.box.top, y),
                           std::max(ink.box.right, x + 1), std::max(ink.box.bottom, y + 1)};
                for (const auto& [name, cover] : covers) {
                    if (cover.grown(1).contains(x, y) && ink.underCover.empty()) {
                        ink.underCover = name;
                    }
                }
            }
        }
        if (ink.pixels == 0) {
            ink.box = {};
        }
        inks.emplace(c.name, ink);
    }
    return inks;
}

// What is wrong in the picture, one line each: a label without ink, or whose ink runs under
// a control above it; Label13 not red; the frame's face not hiding the picture's lowest
// 20 px (at 96 dpi); its caption not in the button shadow's grey on the face.
inline std::vector<std::string> PictureFaults(const Picture& shot, int dpi,
                                              const SystemColours& colours,
                                              const Placement& placed = {}) {
    std::vector<std::string> faults;
    for (const auto& [name, ink] : LabelInks(shot, dpi, colours, placed)) {
        if (ink.pixels == 0) {
            faults.push_back(name + ": no ink");
        } else if (!ink.underCover.empty()) {
            faults.push_back(name + ": ink runs under " + ink.underCover);
        }
        if (name == "Label13" && ink.red * 2 < ink.pixels) {
            faults.push_back("Label13: " + std::to_string(ink.red) + " of " +
                             std::to_string(ink.pixels) + " ink pixels red");
        }
    }

    const platform::Control& frame = window::kControls[window::Id("Frame1")];
    const PixelBox face = BoxOf(frame, dpi);
    const PixelBox picture = PictureBox(dpi);
    auto bluish = [](Rgb p) { return Blue(p) > Red(p) + 12; };
    int shown = 0;
    for (int y = face.top; y < picture.bottom; ++y) {
        for (int x = 0; x < picture.right; ++x) {
            shown += bluish(shot.at(x, y)) ? 1 : 0;
        }
    }
    if (!bluish(shot.at(picture.right / 2, face.top - 2))) {
        faults.push_back("the picture does not show above the frame");
    }
    if (shown > 0) {
        faults.push_back("Frame1: " + std::to_string(shown) + " pixels of the picture show");
    }

    // The caption: on the face from the frame's corner, above and across its line.
    const int indent = platform::kFrameCaptionIndent * dpi / 96;
    const int em = 12 * dpi / 96;
    const PixelBox caption{face.left + indent, face.top, face.left + indent + 100 * dpi / 96,
                           face.top + platform::CaptionBaseline(em) + 2};
    int ink = 0;
    int darkest = 255 * 3;
    bool grey = true;
    for (int y = caption.top; y < caption.bottom; ++y) {
        for (int x = caption.left; x < caption.right; ++x) {
            const Rgb p = shot.at(x, y);
            if (Distance(p, colours.face) <= 48) {
                continue;
            }
            ++ink;
            darkest = std::min(darkest, Red(p) + Green(p) + Blue(p));
            grey = grey && std::abs(Red(p) - Green(p)) < 24 && std::abs(Green(p) - Blue(p)) < 24;
        }
    }
    const Rgb shadow = colours.buttonShadow;
    const int shadowSum = Red(shadow) + Green(shadow) + Blue(shadow);
    if (ink == 0) {
        faults.push_back("Frame1: no caption");
    } else if (!grey || darkest < shadowSum - 90) {
        faults.push_back("Frame1: the caption is not in the button shadow's grey (darkest " +
                         std::to_string(darkest / 3) + ", shadow " + std::to_string(shadowSum / 3) +
                         ")");
    }
    if (Distance(shot.at(caption.left - 2, caption.top + 1), colours.face) > 24) {
        faults.push_back("Frame1: the caption is not on the face");
    }
    return faults;
}

// Ink boxes as text, a label a line: "Label1 262 21 334 33".
inline std::string InkText(const std::map<std::string, LabelInk>& inks) {
    std::ostringstream out;
    for (const auto& [name, ink] : inks) {
        out << name << ' ' << ink.box.left << ' ' << ink.box.top << ' ' << ink.box.right << ' '
            << ink.box.bottom << '\n';
    }
    return out.str();
}

inline std::map<std::string, PixelBox> ReadInkText(std::istream& in) {
    std::map<std::string, PixelBox> boxes;
    std::string name;
    PixelBox box;
    while (in >> name >> box.left >> box.top >> box.right >> box.bottom) {
        boxes[name] = box;
    }
    return boxes;
}

// Labels whose ink box differs from the other binding's by more than `slack` pixels at an edge.
inline std::vector<std::string> InkDifferences(const std::map<std::string, LabelInk>& ours,
                                               const std::map<std::string, PixelBox>& theirs,
                                               int slack) {
    std::vector<std::string> differences;
    for (const auto& [name, ink] : ours) {
        const auto other = theirs.find(name);
        if (other == theirs.end()) {
            differences.push_back(name + ": not in the other picture");
            continue;
        }
        const PixelBox& a = ink.box;
        const PixelBox& b = other->second;
        if (std::abs(a.left - b.left) > slack || std::abs(a.top - b.top) > slack ||
            std::abs(a.right - b.right) > slack || std::abs(a.bottom - b.bottom) > slack) {
            std::ostringstream line;
            line << name << ": ink " << a.left << ',' << a.top << '-' << a.right << ',' << a.bottom
                 << " here, " << b.left << ',' << b.top << '-' << b.right << ',' << b.bottom
                 << " there";
            differences.push_back(line.str());
        }
    }
    return differences;
}

}  // namespace vantrel::testing
