/*
 * Sits between Qt's key and focus events and the line edit, deciding which reach it and which
 * become signals. A key press is tested for Enter and Escape first, then offered to the filter,
 * and only then edits the text. Focus loss records why the focus left and where the caret stood;
 * the next focus gain reads that record to tell a return from a fresh entry.
 */
#include "window/text_field.h"

#include <QKeyEvent>

namespace vantrel::window {

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

void TextField::setCharacterFilter(CharacterFilter filter) {
    filter_ = std::move(filter);
    // Typing reaches the filter only as key presses; an input method would bypass it.
    setAttribute(Qt::WA_InputMethodEnabled, !filter_);
    // Dropped text would arrive without a key press, so drops are refused while a filter is set;
    // an empty filter allows them again.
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
    // UCS-4 joins a surrogate pair into one character; only the first character of the text is
    // reported.
    return text.toUcs4().value(0);
}

// Clearing the flag first makes the coming focus gain count as fresh, so focusGained is emitted
// even if the focus had left for a menu or another window.
void TextField::takeFocus() {
    away_ = false;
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
    const bool returning = away_ && IsPassing(event->reason());
    away_ = false;
    QLineEdit::focusInEvent(event);
    if (returning) {
        if (leftForMenuBar_) {
            setCursorPosition(cursor_);
            if (selectionStart_ >= 0) {
                // Selecting from the far end leaves the caret where it was.
                const bool caretAtStart = cursor_ == selectionStart_;
                // With characters 2 to 4 selected and the caret at 2, this calls setSelection(5,
                // -3), which ends at 2.
                setSelection(caretAtStart ? selectionStart_ + selectionLength_ : selectionStart_,
                             caretAtStart ? -selectionLength_ : selectionLength_);
            }
        }
        return;
    }
    emit focusGained();
}

void TextField::focusOutEvent(QFocusEvent* event) {
    away_ = IsPassing(event->reason());
    leftForMenuBar_ = event->reason() == Qt::MenuBarFocusReason;
    // Saved before the base handler runs, because that drops the selection when the menu bar takes
    // the focus.
    cursor_ = cursorPosition();
    selectionStart_ = selectionStart();
    selectionLength_ = static_cast<int>(selectedText().size());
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
            // Accepting the refused key keeps it from travelling on to the parent widget.
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace vantrel::window
