// What the window's reactions and the menu commands need of the desktop, in plain values: a
// window built from a table of controls and a tree of menu entries; reading and setting its
// fields' texts and selections and moving the focus; the events the reactions answer; modal
// message boxes, starting another program and printing the window. Each desktop has a
// binding of its own (qt_window.h and qt_desktop.h for Qt); the reactions reach the desktop
// through these classes only, so that tests can stand in for any of them.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::platform {

// --- The window, as a table ----------------------------------------------------------------

enum class Kind {
    Input,          // editable single-line field
    Output,         // read-only field: still takes the focus and a selection
    DefaultButton,  // Enter in a text field presses it
    CancelButton,   // Esc presses it
    Label,
    Frame,  // a captioned group frame, holding controls of its own
};

enum class Align { Left, Right, Centre };  // texts are always centred vertically
enum class Font { Regular, BoldSong };
enum class Colour { WindowText, Red, Highlight, GrayText, ButtonShadow };  // system roles
enum class Background { Plain, Opaque, Transparent };  // Plain: the control's own colours

// Places and sizes in twips, from the client area's corner or, inside a frame, the frame's.
struct Twips {
    int left;
    int top;
    int width;
    int height;
};

// The one conversion to layout pixels: 15 twips are one pixel at 96 dpi.
constexpr int TwipsToPixels(int twips) {
    return (twips >= 0 ? twips + 7 : twips - 7) / 15;
}

// Twips to device pixels on a display of `dpi` dots per inch, rounded half away from zero:
// from the twips themselves, never from pixels already rounded at 96 dpi. At 96 dpi it is
// the conversion above.
constexpr int TwipsToPixels(int twips, int dpi) {
    const long long scaled = static_cast<long long>(twips) * dpi;
    return static_cast<int>((scaled >= 0 ? scaled + 720 : scaled - 720) / 1440);
}

struct Control {
    std::string_view name;
    Kind kind;
    std::string_view parent;  // empty: the client area
    Twips box;
    std::array<std::u16string_view, 4> text;  // joined; most texts have one part
    Align alignment;
    Font font;
    Colour colour;
    Background background;
    std::u16string_view tooltip;
    int tabIndex;  // -1: takes no focus
};

// A control is known by its row in the window's table.
using ControlId = std::size_t;

// A text kept as parts (a fixed text and a setting, say), joined.
template <std::size_t N>
std::u16string Joined(const std::array<std::u16string_view, N>& parts) {
    std::u16string text;
    for (std::u16string_view part : parts) {
        text += part;
    }
    return text;
}

struct WindowDescription {
    std::u16string title;
    Twips clientArea;
    // In stacking order, lowest first; a frame comes before the controls it holds.
    std::span<const Control> controls;
    // What a screen reader says for a field, where no label says it.
    std::vector<std::pair<ControlId, std::u16string>> spokenNames;
    // Labels that name a field (label, field): read with the field, and its mnemonic target.
    std::vector<std::pair<ControlId, ControlId>> labelFor;
};

// --- The menu bar --------------------------------------------------------------------------

struct MenuItem {
    std::string_view name;
    std::string_view parent;  // empty: the bar itself
    std::u16string caption;   // shown as written: no character in it is an access key
};

// An entry is known by its place in the list the bar is built from.
using MenuId = std::size_t;

// An entry with children opens them; one without raises MenuChosen.
class MenuEvents {
public:
    virtual ~MenuEvents() = default;
    virtual void MenuChosen(MenuId entry) = 0;
};

// --- Events of the window ------------------------------------------------------------------

// Raised on the window's thread, one at a time, except that TextChanged nests inside the
// SetText that raised it.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;

    // The focus moved into a text field from elsewhere in the window (Tab, a click, a shortcut,
    // Window::Focus). Not raised when the focus only comes back to where it was, after another
    // window, a box, a menu or a popup had it: the selection is then as it was.
    virtual void FocusGained(ControlId field) = 0;

    // A character typed into an editable field, before the field takes it; returns the
    // character the field takes in its place, 0 to discard it. Control characters a key makes
    // (Backspace is 8, Ctrl+V 22) are delivered too; keys that type nothing (arrows, Delete,
    // Home, End) are not, nor is a paste, which raises TextPasting.
    virtual char32_t CharacterTyped(ControlId field, char32_t character) = 0;

    // A paste into an editable field (a paste key, the field's menu), before it lands; returns
    // the text the field takes in its place, over the selection as the paste would have.
    virtual std::u16string TextPasting(ControlId field, std::u16string_view text) = 0;

    // A field's text changed, by typing, pasting or SetText; never for an unchanged text.
    virtual void TextChanged(ControlId field) = 0;

    // A button was pressed: clicked, Space or Enter on it, Enter in a text field for the
    // default button, Esc for the cancel button.
    virtual void Pressed(ControlId button) = 0;

    // Any request to close the window (the close box, the window menu, the session ending);
    // false refuses it and the window stays as it is. Once closed the program ends.
    virtual bool CloseRequested() = 0;
};

// --- Operations on the window --------------------------------------------------------------

class Window {
public:
    virtual ~Window() = default;

    // Where the window's events go; set once, before it is shown.
    virtual void SetEvents(WindowEvents& events) = 0;

    // The menu bar, built from `items` (parents before their children, in display order).
    virtual void SetMenuBar(std::span<const MenuItem> items, MenuEvents& events) = 0;

    virtual std::u16string Text(ControlId field) const = 0;

    // Sets a field's text. When it differs from the text there, TextChanged runs, with any
    // reactions nested in it, before this returns; an unchanged text raises nothing.
    virtual void SetText(ControlId field, std::u16string_view text) = 0;

    // Selects `length` characters from `start`, the caret at the end of the selection.
    virtual void Select(ControlId field, int start, int length) = 0;

    // Moves the focus to the field, raising FocusGained unless it is there already: now, or
    // when the window is active again where a box or another program has the focus.
    virtual void Focus(ControlId field) = 0;
};

// --- Boxes, programs, printing --------------------------------------------------------------

enum class MessageIcon { Warning, Information };
enum class MessageButtons { Ok, YesNo };  // with YesNo, Yes is the default button
enum class MessageAnswer { Ok, Yes, No };
enum class WindowState { MinimizedWithFocus, MaximizedWithFocus };

class Desktop {
public:
    virtual ~Desktop() = default;

    // A modal box owned by the window; returns the button pressed once it is closed.
    virtual MessageAnswer ShowMessage(std::u16string_view text, std::u16string_view title,
                                      MessageIcon icon, MessageButtons buttons) = 0;

    // Starts the program named by the command line and returns at once.
    virtual void LaunchProgram(std::u16string_view commandLine, WindowState state) = 0;

    // Prints an image of the window's client area, controls as they stand, on the default
    // printer, without a dialog. Returns at once; failures are told in boxes of its own.
    virtual void PrintWindowImage() = 0;
};

}  // namespace vantrel::platform
