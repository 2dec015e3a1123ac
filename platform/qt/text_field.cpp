#include "platform/qt/text_field.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <utility>

namespace vantrel::platform {

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

void TextField::setCharacterFilter(CharacterFilter filter) {
    filter_ = std::move(filter);
    // Typing reaches the filter only as key presses; an input method would bypass it, and
    // with none the keys type their own characters ('.' is '.', never a composed '。').
    setAttribute(Qt::WA_InputMethodEnabled, !filter_);
    setAcceptDrops(!filter_);
}

void TextField::setPasteFilter(PasteFilter filter) {
    pasteFilter_ = std::move(filter);
}

void TextField::pasteFiltered(QClipboard::Mode mode) {
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    if (pasted.isEmpty() && !hasSelectedText()) {
        return;  // as QLineEdit's own paste: nothing to put in, nothing to replace
    }
    insert(pasteFilter_(pasted));
}

QMenu* TextField::createContextMenu() {
    QMenu* menu = createStandardContextMenu();
    if (pasteFilter_) {
        // The paste entry is the one whose command is QLineEdit's paste: it is not named.
        for (QAction* action : menu->actions()) {
            // Connected by name or by pointer, depending on the Qt version.
            if (disconnect(action, SIGNAL(triggered(bool)), this, SLOT(paste())) ||
                disconnect(action, &QAction::triggered, this, &QLineEdit::paste)) {
                connect(action, &QAction::triggered, this,
                        [this] { pasteFiltered(QClipboard::Clipboard); });
            }
        }
    }
    return menu;
}

void TextField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextField::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the X selection at the caret.
    if (pasteFilter_ && event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        insert(pasteFilter_(QGuiApplication::clipboard()->text(QClipboard::Selection)));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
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
        const char32_t taken = typed != 0 ? filter_(typed) : 0;
        if (typed != 0 && taken == 0) {
            event->accept();
            return;
        }
        if (taken != typed) {
            // The same key, typing the character the filter gives in its place.
            QKeyEvent replaced(event->type(), event->key(), event->modifiers(),
                               QString::fromUcs4(&taken, 1), event->isAutoRepeat(),
                               static_cast<quint16>(event->count()));
            QLineEdit::keyPressEvent(&replaced);
            event->setAccepted(replaced.isAccepted());
            return;
        }
    }
    if (pasteFilter_ && !isReadOnly() && event->matches(QKeySequence::Paste)) {
        // Ctrl+Shift+Insert pastes the X selection, as in QLineEdit.
        const bool selection = event->key() == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               QGuiApplication::clipboard()->supportsSelection();
        pasteFiltered(selection ? QClipboard::Selection : QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace vantrel::platform
