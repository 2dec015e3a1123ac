// Where a label's or a frame's caption goes in its box, the same for every binding: a binding
// measures the text in the control's face, this says where each piece of it is drawn.
//
// Captions count blanks in half-width cells, as fixed-pitch CJK (Song) faces draw them: a
// blank is half as wide as an ideograph of the control's face, plus the face's letter
// spacing, whatever face draws it, so a caption's parts stand where its blanks put them in
// any face. The text hangs from the box's top: ideographs span 0.88 em above the baseline and
// 0.12 em below, as a Song face draws them, so a caption fits a box one line high and is
// never centred in a taller one.
#pragma once

#include <cmath>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace vantrel::platform {

// The baseline's distance from the top of the box, in pixels, for a face `emPixels` high.
constexpr int CaptionBaseline(int emPixels) {
    // ceil(0.88 em), in whole numbers: 88 em / 100, rounded up.
    return (emPixels * 88 + 99) / 100;
}

// The width of one blank, for a face whose ideograph is `ideographAdvance` wide (its letter
// spacing not counted) with `letterSpacing` added after every character.
inline double BlankAdvance(double ideographAdvance, double letterSpacing) {
    return std::round(ideographAdvance / 2) + letterSpacing;
}

// A stretch of a caption between blanks, and where it starts from the box's left edge.
struct CaptionRun {
    std::u16string_view text;
    double x;
};

struct CaptionLayout {
    std::vector<CaptionRun> runs;
    double width;  // of the whole caption, blanks included
    int baseline;  // from the box's top
};

// Lays out `text` in a box `boxWidth` pixels wide: `measure(run)` gives a run's advance in the
// control's face (letter spacing included). The runs hold views into `text`.
template <typename Measure>
CaptionLayout LayOutCaption(std::u16string_view text, Align align, double boxWidth, int emPixels,
                            double ideographAdvance, double letterSpacing, Measure measure) {
    CaptionLayout layout{{}, 0, CaptionBaseline(emPixels)};
    const double blank = BlankAdvance(ideographAdvance, letterSpacing);
    double x = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        if (text[start] == u' ') {
            x += blank;
            ++start;
            continue;
        }
        std::size_t end = text.find(u' ', start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        const std::u16string_view run = text.substr(start, end - start);
        layout.runs.push_back({run, x});
        x += measure(run);
        start = end;
    }
    layout.width = x;
    double shift = 0;
    switch (align) {
        case Align::Right:
            shift = boxWidth - x;
            break;
        case Align::Centre:
            shift = std::round((boxWidth - x) / 2);
            break;
        case Align::Left:
            break;
    }
    for (CaptionRun& run : layout.runs) {
        run.x += shift;
    }
    return layout;
}

// Where a frame's caption starts, from the frame's left edge, at 96 dpi; its top border line
// runs through the middle of the caption's ideographs, half the baseline down.
inline constexpr int kFrameCaptionIndent = 8;
constexpr int FrameLine(int emPixels) {
    return CaptionBaseline(emPixels) / 2;
}

}  // namespace vantrel::platform
