// A single-line text field that reports what the window's reactions need: focus gained,
// Enter, each typed character to a filter before the field takes it, and each paste to a
// filter before it lands.
#pragma once

#include <QClipboard>
#include <QLineEdit>

#include <functional>
#include <optional>

class QMenu;

namespace vantrel::platform {

class TextField : public QLineEdit {
    Q_OBJECT

public:
    // The character the field takes for a typed one; 0 discards it.
    using CharacterFilter = std::function<char32_t(char32_t)>;
    // The text the field takes for a pasted one.
    using PasteFilter = std::function<QString(const QString&)>;

    explicit TextField(QWidget* parent = nullptr);

    // Typed characters go through the filter; keys that type no character (Delete, arrows,
    // Home, End, Shift+Insert) do not. The field takes no input method: what the keys type
    // reaches the filter as it is, not composed.
    void setCharacterFilter(CharacterFilter filter);

    // Every paste goes through the filter: the paste keys, the context menu's, the middle
    // button's.
    void setPasteFilter(PasteFilter filter);

    // The program moving the focus here: the field gains the focus, now or, when the window
    // is not active, as soon as it is.
    void takeFocus();

signals:
    // The focus moved into the field from elsewhere in the window: Tab, Shift+Tab, a click,
    // a shortcut or the program. Not raised when the focus only comes back to where it was,
    // because the window is active again (its own box closed, the user switched back) or a
    // menu or popup closed; the caret and selection are then as they were.
    void focusGained();
    void enterPressed();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Inserts the clipboard's text, as the paste filter has it, where QLineEdit's paste would.
    void pasteFiltered(QClipboard::Mode mode);
    // QLineEdit's context menu, its paste through the paste filter; the caller owns it.
    QMenu* createContextMenu();

    CharacterFilter filter_;
    PasteFilter pasteFilter_;
    // Why the focus left, while it is away only for a while (another window active, a menu
    // open), so that its return is not taken for a new arrival.
    std::optional<Qt::FocusReason> leftFor_;
    // The caret and selection when the menu bar took the focus, which QLineEdit drops.
    struct Caret {
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
    };
    Caret menuBarCaret_;
};

// The character a key press types, as a control character where Ctrl makes one (Ctrl+V is
// 22), or 0 when the key types none.
char32_t TypedCharacter(const QKeyEvent& event);

}  // namespace vantrel::platform
