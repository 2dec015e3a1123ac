// One tooltip window for the whole window, one tool per control with a tooltip. It is made a
// moment after the window shows (after the first paint and the activation), and the message
// loop hands it the mouse messages of the window and its controls, so no control is
// subclassed for it.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <span>

#include "platform/win32/win32_control.h"

namespace vantrel::platform {

class Win32Tooltips {
public:
    // The timer of the window that makes the tooltips, and how long after the window shows it
    // runs out: well before anyone could rest the mouse on a control for the tooltip's own
    // delay, and after the first paint and the activation.
    static constexpr UINT_PTR kTimer = 1;
    static constexpr UINT kAfterMs = 250;

    bool made() const { return tooltips_ != nullptr; }

    // Makes the tooltip window, owned by WINDOW and destroyed with it, with a tool for each of
    // CONTROLS that has a tooltip. Without it the window works all the same.
    void make(HWND window, std::span<const PlacedControl> controls);

    void setFont(HFONT font) const;

    // A mouse message for WINDOW or one of its controls, told to the tooltip window, which
    // shows and hides each control's tooltip from it; the window's own too, so that the mouse
    // leaving a control for it hides the tooltip.
    void relay(MSG& message, HWND window) const;

    // A mouse already resting on a control when the tooltips come moves no more: the tooltip
    // window hears where it is, and shows that control's tooltip in its own time.
    void tellWhereTheMouseIs(HWND window) const;

private:
    HWND tooltips_ = nullptr;
};

}  // namespace vantrel::platform
