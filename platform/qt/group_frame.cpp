#include "platform/qt/group_frame.h"

#include <QFontInfo>
#include <QPainter>

#include <cmath>

#include "platform/qt/static_label.h"
#include "platform/qt/text.h"

namespace vantrel::platform {

GroupFrame::GroupFrame(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.button());

    const CaptionLayout caption = LayOutCaption(font(), ToView(caption_));
    const int line = FrameLine(QFontInfo(font()).pixelSize());
    const int right = width() - 2;
    const int bottom = height() - 2;
    painter.setPen(colours.color(QPalette::Dark));
    painter.drawRect(0, line, right, bottom - line);
    painter.setPen(colours.color(QPalette::Light));
    painter.drawLine(1, line + 1, right - 1, line + 1);
    painter.drawLine(1, line + 1, 1, bottom - 1);
    painter.drawLine(0, bottom + 1, right + 1, bottom + 1);
    painter.drawLine(right + 1, line, right + 1, bottom + 1);

    const int captionWidth = static_cast<int>(std::ceil(caption.width));
    painter.fillRect(kCaptionIndent - 1, 0, captionWidth + 2, caption.baseline + 3,
                     colours.button());
    painter.setFont(font());
    painter.setPen(colours.color(QPalette::WindowText));
    DrawCaption(painter, caption, kCaptionIndent, 0);
}

}  // namespace vantrel::platform
