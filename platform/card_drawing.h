// What printed pages (the planner's job cards) ask of a desktop, in plain values: a page as a
// list of drawing commands in black on white, and the one thing the layout must learn from
// the desktop before it places a text, how much room the text takes. The layout is decided
// once, without a toolkit; each binding only measures texts and draws the commands
// (card_pdf.h for Qt, win32_card_drawing.h for GDI).
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/desktop.h"

namespace vantrel::platform {

// Lengths are in points (1/72 inch) from the page's top left corner, y growing downward;
// the sizes of texts are in points too, as a font's size is.
enum class Weight { Regular, Bold };

struct TextStyle {
    double points;
    Weight weight;
};

// A text's room on one line: its advance and the height of a line of it (ascent and
// descent, no leading); and, for lines of a paragraph in that style, how far the top of one
// stands from the top of the next, as the desktop sets its paragraphs.
struct TextExtent {
    double width;
    double height;
    double lineSpacing;
};

// A straight line `width` wide, its ends squared off.
struct PageLine {
    double x1;
    double y1;
    double x2;
    double y2;
    double width;
};

// The outline of a rectangle, its line `width` wide and centred on the edges.
struct PageFrame {
    double left;
    double top;
    double width;
    double height;
    double lineWidth;
};

// One line of text in a box: aligned across the box, its top at the box's top (the baseline
// a line's ascent below it). The text never wraps; the layout has made it fit.
struct PageText {
    std::u16string text;
    double left;
    double top;
    double width;
    double height;
    TextStyle style;
    Align alignment;
};

using PageItem = std::variant<PageLine, PageFrame, PageText>;

struct Page {
    double width;  // points: A4 is 595.28 by 841.89
    double height;
    std::vector<PageItem> items;  // drawn in this order
};

// A document of pages as a binding makes it: a PDF file, a printer, a picture.
class PageSurface {
public:
    virtual ~PageSurface() = default;
    // The room `text` takes in `style`, as this surface will draw it.
    virtual TextExtent measure(std::u16string_view text, const TextStyle& style) = 0;
    // Draws `page` after those drawn before; false when no more pages can be taken (the
    // binding says why when its document ends).
    virtual bool draw(const Page& page) = 0;
};

}  // namespace vantrel::platform
