// What the planner asks of the system for its job cards, in UTF-8 standard strings: whether
// they can be drawn here at all, a PDF of them written to a file, and the cards sent to a
// printer. The pages themselves are laid out elsewhere, without a toolkit, and handed in as a
// drawing of them on a PageSurface (card_drawing.h). Each system has a binding of its own:
// platform/qt/ for Linux (a PDF, printed through CUPS), platform/win32/ for Windows (GDI on
// the printer's device context). Failures come back as the reason in Chinese.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/card_drawing.h"

namespace vantrel::platform {

// Draws the document's pages, in order, on the surface it is given.
using DrawPages = std::function<void(PageSurface&)>;

// Nothing where the cards can be written as a PDF file; else why not, in Chinese, as a usage
// error (Windows: the printer's "Microsoft Print to PDF" writes one instead).
std::optional<std::string> WhyNoCardPdf();

// The system's means of drawing the cards, for as long as it is held: on Linux an application
// of the toolkit with no display, its notes about the session kept quiet.
class CardDrawing {
public:
    // The toolkit's own errors, in UTF-8, go to `onError` while this is held.
    explicit CardDrawing(std::function<void(const std::string&)> onError);
    ~CardDrawing();
    CardDrawing(const CardDrawing&) = delete;
    CardDrawing& operator=(const CardDrawing&) = delete;

    // Nothing when the cards can be drawn; else why not ("系统中没有能显示中文的字体，请安装
    // fonts-noto-cjk 软件包": they would show boxes).
    std::optional<std::string> unavailable() const;

    // The pages as a PDF (faces embedded) on the open file `fd`, which is left open, every
    // write checked. Nothing when they were written; else why not. Only where WhyNoCardPdf()
    // says nothing.
    std::optional<std::string> writePdf(const DrawPages& draw, int fd);

    // The pages to the default printer, or to `printer` when one is named. Nothing when the
    // printer took them; else why not ("无法打印：本机没有设置默认打印机。").
    std::optional<std::string> print(const DrawPages& draw, const std::string& printer);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vantrel::platform
