// Printed pages (the planner's job cards) as a PDF drawn by Qt, the faces embedded, every
// write to the file checked. Needs a QGuiApplication (no display).
#pragma once

#include <QStringList>

#include <memory>

#include "platform/card_drawing.h"

namespace vantrel::platform {

// The installed faces the cards are drawn in: those of the cards' own list that cover
// Simplified Chinese, else any face that does; empty when none does (the cards would show
// boxes).
QStringList CardFamilies();

// How a PDF ended: written, or why not.
struct PdfEnd {
    enum class Fault { None, File, CannotBegin, CannotEnd };
    Fault fault = Fault::None;
    int error = 0;  // the system's error number of the first write that failed (Fault::File)
};

// A PDF on the open file `fd`, which it leaves open, drawn in CardFamilies() at 300 dots per
// inch (the dots texts are measured and set in). Pages after the first take the size each
// asks for.
class CardPdf final : public PageSurface {
public:
    CardPdf(int fd, const QString& title, const QString& creator);
    ~CardPdf() override;
    CardPdf(const CardPdf&) = delete;
    CardPdf& operator=(const CardPdf&) = delete;

    TextExtent measure(std::u16string_view text, const TextStyle& style) override;
    bool draw(const Page& page) override;
    // Ends the document (an empty page when none was drawn) and writes what is still held.
    PdfEnd finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vantrel::platform
