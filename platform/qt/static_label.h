// Static text: a caption drawn from the top-left corner of a fixed box, on the button face
// when opaque, over whatever lies below when transparent. A QLabel underneath, so screen
// readers read it and it can name the field it stands for (its buddy).
#pragma once

#include <QLabel>

#include <functional>

namespace vantrel::platform {

class StaticLabel : public QLabel {
    Q_OBJECT

public:
    StaticLabel(const QString& text, bool opaque, QWidget* parent = nullptr);

    bool isOpaque() const { return opaque_; }

    // Where the caption's baseline lies, from the box's top: the em box of a CJK character
    // sits at the top, as a Song face draws it, so a caption fits a box one line high.
    static int Baseline(const QFont& font);

    // Captions count blanks in half-width cells, as fixed-pitch CJK faces draw them: a blank
    // is half as wide as a CJK character (plus the font's letter spacing), whatever the face.
    // Calls `run` with each stretch of text between blanks and where it starts; returns the
    // width of the whole caption.
    static qreal LayOut(const QFont& font, const QString& text,
                        const std::function<void(const QString& run, qreal x)>& run);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool opaque_;
};

}  // namespace vantrel::platform
