#include "platform/qt/static_label.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include "platform/qt/text.h"

namespace vantrel::platform {

CaptionLayout LayOutCaption(const QFont& font, std::u16string_view text, Align align, qreal width) {
    const QFontMetricsF metrics(font);
    const qreal spacing =
        font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0;
    return LayOutCaption(
        text, align, width, QFontInfo(font).pixelSize(), metrics.horizontalAdvance(QChar(u'中')),
        spacing,
        [&](std::u16string_view run) { return metrics.horizontalAdvance(ToQString(run)); });
}

void DrawCaption(QPainter& painter, const CaptionLayout& layout, qreal left, qreal top) {
    for (const CaptionRun& run : layout.runs) {
        painter.drawText(QPointF(left + run.x, top + layout.baseline), ToQString(run.text));
    }
}

StaticLabel::StaticLabel(const QString& text, bool opaque, Align align, QWidget* parent)
    : QLabel(text, parent), opaque_(opaque), align_(align) {
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void StaticLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (opaque_) {
        painter.fillRect(rect(), palette().button());
    }
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QString caption = text();
    DrawCaption(painter, LayOutCaption(font(), ToView(caption), align_, width()), 0, 0);
}

}  // namespace vantrel::platform
