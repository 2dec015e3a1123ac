#include "platform/qt/text_field.h"

#include <QKeyEvent>

#include <utility>

namespace vantrel::platform {

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

void TextField::setCharacterFilter(CharacterFilter filter) {
    filter_ = std::move(filter);
    // Typing reaches the filter only as key presses; an input method would bypass it.
    setAttribute(Qt::WA_InputMethodEnabled, !filter_);
    setAcceptDrops(!filter_);
}

char32_t TypedCharacter(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Insert:
            return 0;
        default:
            break;
    }
    const int key = event.key();
    if ((event.modifiers() & Qt::ControlModifier) && key >= Qt::Key_At &&
        key <= Qt::Key_Underscore) {
        return static_cast<char32_t>(key - Qt::Key_At);  // Ctrl+A is 1, Ctrl+Z is 26
    }
    const QString text = event.text();
    if (text.isEmpty()) {
        return 0;
    }
    return text.toUcs4().value(0);
}

void TextField::takeFocus() {
    leftFor_.reset();
    setFocus(Qt::OtherFocusReason);
}

namespace {

// Reasons for which the focus leaves only for a while and comes back to the same field.
bool IsPassing(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
           reason == Qt::MenuBarFocusReason;
}

}  // namespace

void TextField::focusInEvent(QFocusEvent* event) {
    const std::optional<Qt::FocusReason> leftFor = std::exchange(leftFor_, std::nullopt);
    QLineEdit::focusInEvent(event);
    if (!leftFor || !IsPassing(event->reason())) {
        emit focusGained();
    } else if (*leftFor == Qt::MenuBarFocusReason) {
        // Selecting from the far end leaves the caret where it was.
        const Caret& c = menuBarCaret_;
        if (c.selectionLength == 0) {
            setCursorPosition(c.cursor);
        } else if (c.cursor == c.selectionStart) {
            setSelection(c.selectionStart + c.selectionLength, -c.selectionLength);
        } else {
            setSelection(c.selectionStart, c.selectionLength);
        }
    }
}

void TextField::focusOutEvent(QFocusEvent* event) {
    if (IsPassing(event->reason())) {
        leftFor_ = event->reason();
    }
    if (event->reason() == Qt::MenuBarFocusReason) {
        menuBarCaret_ = {cursorPosition(), selectionStart(),
                         static_cast<int>(selectedText().size())};
    }
    QLineEdit::focusOutEvent(event);
}

void TextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit enterPressed();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->ignore();  // the window's cancel button takes it
        return;
    }
    if (filter_) {
        const char32_t typed = TypedCharacter(*event);
        if (typed != 0 && !filter_(typed)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace vantrel::platform
