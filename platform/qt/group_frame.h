// A captioned group frame: an etched border whose top line runs through the middle of the
// caption, on an opaque face. It holds controls of its own.
#pragma once

#include <QWidget>

#include "platform/caption.h"

namespace vantrel::platform {

class GroupFrame : public QWidget {
    Q_OBJECT

public:
    GroupFrame(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return caption_; }

    // Where the caption starts, from the frame's left edge.
    static constexpr int kCaptionIndent = kFrameCaptionIndent;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

}  // namespace vantrel::platform
