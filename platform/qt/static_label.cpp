#include "platform/qt/static_label.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantrel::platform {

StaticLabel::StaticLabel(const QString& text, bool opaque, QWidget* parent)
    : QLabel(text, parent), opaque_(opaque) {
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

int StaticLabel::Baseline(const QFont& font) {
    // Ideographs span 0.88 em above the baseline and 0.12 em below.
    return static_cast<int>(std::ceil(QFontInfo(font).pixelSize() * 0.88));
}

qreal StaticLabel::LayOut(const QFont& font, const QString& text,
                          const std::function<void(const QString&, qreal)>& run) {
    const QFontMetricsF metrics(font);
    const qreal spacing =
        font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0;
    const qreal blank = std::round(metrics.horizontalAdvance(QChar(u'中')) / 2) + spacing;
    qreal x = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        if (text[start] == u' ') {
            x += blank;
            ++start;
            continue;
        }
        qsizetype end = text.indexOf(u' ', start);
        if (end < 0) {
            end = text.size();
        }
        const QString piece = text.mid(start, end - start);
        if (run) {
            run(piece, x);
        }
        x += metrics.horizontalAdvance(piece);
        start = end;
    }
    return x;
}

void StaticLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (opaque_) {
        painter.fillRect(rect(), palette().button());
    }
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const int baseline = Baseline(font());
    LayOut(font(), text(),
           [&](const QString& piece, qreal x) { painter.drawText(QPointF(x, baseline), piece); });
}

}  // namespace vantrel::platform
