// A single-line text field that reports what the window's reactions need: focus gained,
// Enter, and each typed character to a filter before the field takes it.
#pragma once

#include <QLineEdit>

#include <functional>

namespace vantrel::window {

class TextField : public QLineEdit {
    Q_OBJECT

public:
    using CharacterFilter = std::function<bool(char32_t)>;

    explicit TextField(QWidget* parent = nullptr);

    // Typed characters the filter refuses are discarded. Keys that type no character (Delete,
    // arrows, Home, End, Shift+Insert) and the context menu's paste are not filtered.
    void setCharacterFilter(CharacterFilter filter);

signals:
    void focusGained();
    void enterPressed();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CharacterFilter filter_;
};

// The character a key press types, as a control character where Ctrl makes one (Ctrl+V is
// 22), or 0 when the key types none.
char32_t TypedCharacter(const QKeyEvent& event);

}  // namespace vantrel::window
