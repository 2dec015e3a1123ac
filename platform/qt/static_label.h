// Static text: a caption drawn from the top of a fixed box, on the button face when opaque,
// over whatever lies below when transparent, placed by the caption rule all bindings share. A
// QLabel underneath, so screen readers read it and it can name the field it stands for (its
// buddy).
#pragma once

#include <QLabel>

#include <string_view>

#include "platform/caption.h"

namespace vantrel::platform {

// The caption rule in a Qt font: where each run of `text` starts in a box `width` wide.
CaptionLayout LayOutCaption(const QFont& font, std::u16string_view text, Align align = Align::Left,
                            qreal width = 0);

// Draws a caption laid out as above, its baseline `top` plus the layout's baseline down.
void DrawCaption(QPainter& painter, const CaptionLayout& layout, qreal left, qreal top);

class StaticLabel : public QLabel {
    Q_OBJECT

public:
    StaticLabel(const QString& text, bool opaque, Align align, QWidget* parent = nullptr);

    bool isOpaque() const { return opaque_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool opaque_;
    Align align_;
};

}  // namespace vantrel::platform
