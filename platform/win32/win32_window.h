// The window binding on Win32: a top-level window built from the control table, its fields
// EDIT controls (win32_text_field.*), its labels STATIC controls drawn by the caption rule
// (win32_label.*), its frame a group box (win32_group_frame.*), its buttons push buttons
// (win32_button.*), the menu bar a menu (win32_menu_bar.*), the picture under them all
// (win32_picture.*); the tooltips, the faces and the spoken names in files of their own.
// win32_window.cpp keeps the window: its creation, its placing, its DPI and the message loop,
// where the keys that move between controls (Tab, Enter, Esc) are handled in the table's tab
// order. win32_window_controls.cpp keeps the window's side of its controls: the procedure
// ahead of each control's own, what the window paints for them, their notifications routed by
// control id to the reactions, and what the reactions ask of the fields.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/win32/win32_accessibility.h"
#include "platform/win32/win32_control.h"
#include "platform/win32/win32_tooltips.h"

namespace vantrel::platform {

class Win32Window final : public Window {
public:
    explicit Win32Window(const WindowDescription& description);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    HWND handle() const { return window_; }

    // Shows the window centred on the work area with the focus in the first control in tab
    // order.
    void showCentred();

    // Runs the messages until the window is closed; returns the program's exit status.
    int run();

    void SetEvents(WindowEvents& events) override { events_ = &events; }
    void SetMenuBar(std::span<const MenuItem> items, MenuEvents& events) override;
    std::u16string Text(ControlId field) const override;
    void SetText(ControlId field, std::u16string_view text) override;
    void Select(ControlId field, int start, int length) override;
    void Focus(ControlId field) override;

private:
    // Creation and placing.
    void build(const WindowDescription& description);
    std::vector<ControlId> stackingOrder(const WindowDescription& description) const;
    void subclass(PlacedControl& e);
    void placeControls(bool built);

    // The window's messages, one handler each.
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL onEraseBackground(HWND window, HDC dc);
    bool onDrawItem(const DRAWITEMSTRUCT& item);
    HBRUSH onControlColour(HWND window, HDC dc, HWND control, int type);
    void onCommand(HWND window, int number, HWND control, UINT code);
    void onActivate(HWND window, UINT state, HWND other, BOOL minimized);
    void onDpiChanged(UINT dpi, const RECT& suggested);
    void onTimer(HWND window, UINT timer);
    void onClose(HWND window);
    BOOL onQueryEndSession(HWND window);
    void onEndSession(HWND window, BOOL ending);
    void onDestroy(HWND window);

    // Every control's messages, ahead of its own procedure.
    static LRESULT CALLBACK ControlProcedure(HWND control, UINT message, WPARAM w, LPARAM l);
    LRESULT controlMessage(HWND control, ControlId id, UINT message, WPARAM w, LPARAM l);

    // The message loop's own: the keys that move between controls.
    bool translateKey(const MSG& message);
    void moveInTabOrder(bool backwards);

    // The reactions, as the controls' notifications reach them.
    void fieldFocused(ControlId id);
    void textMaybeChanged(ControlId id);
    void press(ControlId button);

    bool isField(ControlId id) const;
    ControlId idOf(HWND control) const;

    HWND window_ = nullptr;
    Win32Tooltips tooltips_;  // owned by the window: destroyed with it
    WindowEvents* events_ = nullptr;
    MenuEvents* menuEvents_ = nullptr;
    std::vector<PlacedControl> controls_;  // by row of the table
    std::vector<ControlId> tabOrder_;
    ControlId default_ = static_cast<ControlId>(-1);
    ControlId cancel_ = static_cast<ControlId>(-1);
    int clientWidth_ = 0;  // layout pixels
    int clientHeight_ = 0;
    Win32Look look_;
    HWND lastFocus_ = nullptr;   // the control of this window that last had the focus
    HWND savedFocus_ = nullptr;  // where the focus goes back to when the window is active again
    const WindowDescription* description_ = nullptr;
    Win32SpokenNames spokenNames_;
    bool closing_ = false;
    bool activating_ = false;
};

}  // namespace vantrel::platform
