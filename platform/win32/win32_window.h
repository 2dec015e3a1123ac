// The window binding on Win32: a top-level window built from the control table, its fields
// EDIT controls, its labels STATIC controls, its frame a group box, its buttons push buttons,
// the menu bar a menu. Keys that move between controls (Tab, Enter, Esc) are handled by the
// message loop here, in the table's tab order.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <oleacc.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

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
    struct Entry {
        const Control* control;
        HWND handle;
        int left;  // in the client area, in twips
        int top;
        std::u16string shown;  // the text last reported, so that an unchanged text raises nothing
        WNDPROC original = nullptr;  // the control's own procedure, behind ControlProcedure
    };

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    static LRESULT CALLBACK ControlProcedure(HWND control, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    LRESULT controlMessage(HWND control, ControlId id, UINT message, WPARAM w, LPARAM l);
    std::optional<LRESULT> fieldMessage(HWND field, ControlId id, UINT message, WPARAM& w);
    std::optional<LRESULT> frameMessage(HWND frame, const Entry& e, UINT message, WPARAM w);
    void subclass(Entry& e);
    void drawLabel(const Entry& e, HDC dc);
    void drawFrame(const Entry& e, HDC dc);
    static int emboldened(HDC dc, HFONT font);
    std::vector<ControlId> stackingOrder(const WindowDescription& description) const;
    void drawCaption(HDC dc, HFONT font, bool spaced, std::u16string_view text, Align align,
                     int left, int width, COLORREF colour, HBRUSH behind) const;
    bool translateKey(const MSG& message);
    void relayToTooltips(MSG& message) const;
    void tellTooltipsWhereTheMouseIs() const;
    void build(const WindowDescription& description);
    void addTooltips();
    void nameForScreenReaders();
    void clipLabel(const Entry& label, bool built);
    void placeControls(bool built);
    void loadFonts();
    void paintBackground(HDC dc);
    void fieldFocused(ControlId id);
    void textMaybeChanged(ControlId id);
    void press(ControlId button);
    void moveInTabOrder(bool backwards);
    bool isField(ControlId id) const;
    ControlId idOf(HWND control) const;
    int scaled(int pixels) const;

    HWND window_ = nullptr;
    HWND tooltips_ = nullptr;  // owned by the window: destroyed with it
    WindowEvents* events_ = nullptr;
    MenuEvents* menuEvents_ = nullptr;
    std::vector<Entry> controls_;  // by row of the table
    std::vector<ControlId> tabOrder_;
    ControlId default_ = static_cast<ControlId>(-1);
    ControlId cancel_ = static_cast<ControlId>(-1);
    int clientWidth_ = 0;  // layout pixels
    int clientHeight_ = 0;
    UINT dpi_ = 96;
    HWND lastFocus_ = nullptr;   // the control of this window that last had the focus
    HWND savedFocus_ = nullptr;  // where the focus goes back to when the window is active again
    HFONT regular_ = nullptr;
    HFONT song_ = nullptr;
    int songWidened_ = 0;  // what the system's emboldening adds to an ideograph of song_
    HBRUSH face_ = nullptr;
    HBITMAP picture_ = nullptr;
    SIZE pictureSize_{};
    const WindowDescription* description_ = nullptr;
    IAccPropServices* accessibility_ = nullptr;  // holds the fields' spoken names
    void(WINAPI* comEnd_)() = nullptr;           // CoUninitialize, once COM is started
    bool closing_ = false;
    bool activating_ = false;
};

}  // namespace vantrel::platform
