// The calculator's one window: six inputs, three results, Clear and Calculate, the decorative
// picture, and the menu bar the menus fill. Its field texts are its whole state; this class
// holds the window's reactions and reaches the controls through the desktop's window.
#pragma once

#include <string>
#include <string_view>

#include "calc/input_field.h"
#include "platform/desktop.h"

namespace vantrel::window {

// What the desktop builds the window from: the control table, title and client area, and what
// screen readers say for each field.
const platform::WindowDescription& MainFormDescription();

class MainForm final : public platform::WindowEvents {
public:
    // Takes the window's events from now on.
    MainForm(platform::Window& window, platform::Desktop& desktop);

    void FocusGained(platform::ControlId field) override;
    char32_t CharacterTyped(platform::ControlId field, char32_t character) override;
    std::u16string TextPasting(platform::ControlId field, std::u16string_view text) override;
    void TextChanged(platform::ControlId field) override;
    void Pressed(platform::ControlId button) override;
    bool CloseRequested() override;

private:
    std::u16string text(std::string_view name) const;
    void setText(std::string_view name, std::u16string_view text);

    // Reactions, one per control and event.
    void onInputFocusGained(platform::ControlId field);
    void onText2Changed();
    void onText3Changed();
    void onText4Changed();
    void onText5Changed();
    void onText9Changed();
    void onText8Changed();
    void onText11Changed();
    void onCommand1Pressed();
    void onCommand2Pressed();
    bool onMainFormCloseRequested();

    void warnIfOutOfRange(Role role);
    void reformatAsWholeNumber(std::string_view name);

    platform::Window& window_;
    platform::Desktop& desktop_;
};

}  // namespace vantrel::window
