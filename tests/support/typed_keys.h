// Text typed into a widget a character at a time, each key press carrying its character
// (Chinese too, as an input method hands it over).
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace vantrel::testing {

inline void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        const Qt::Key key = c.unicode() < 0x80 ? QTest::asciiToKey(static_cast<char>(c.unicode()))
                                               : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}

}  // namespace vantrel::testing
