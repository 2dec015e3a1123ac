#include "platform/win32/win32_window.h"

#include <windowsx.h>

#include <optional>

#include "platform/win32/win32_group_frame.h"
#include "platform/win32/win32_label.h"
#include "platform/win32/win32_menu_bar.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_text_field.h"

namespace vantrel::platform {

// Every control's messages come here first, then go on to its own procedure. The window is
// found from the control itself: nothing is looked up per message.
void Win32Window::subclass(PlacedControl& e) {
    SetWindowLongPtrW(e.handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    e.original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        e.handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Window::ControlProcedure)));
}

LRESULT CALLBACK Win32Window::ControlProcedure(HWND control, UINT message, WPARAM w, LPARAM l) {
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(control, GWLP_USERDATA));
    const ControlId id = static_cast<ControlId>(GetDlgCtrlID(control)) - kFirstControlId;
    return window->controlMessage(control, id, message, w, l);
}

LRESULT Win32Window::controlMessage(HWND control, ControlId id, UINT message, WPARAM w, LPARAM l) {
    const PlacedControl& e = controls_[id];
    std::optional<LRESULT> answer;
    if (isField(id)) {
        answer = TextFieldMessage(e, id, events_, message, w);
    } else if (message == WM_NCPAINT) {
        // Labels, buttons and the frame have no border: nothing of theirs lies outside their
        // client area, so painting them fetches no device context for one.
        answer = 0;
    } else if (e.control->kind == Kind::Frame) {
        answer = GroupFrameMessage(e, look_, message, w);
    }
    if (answer) {
        return *answer;
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(e.original));
    }
    return CallWindowProcW(e.original, control, message, w, l);
}

// The labels are drawn by their owner, the window.
bool Win32Window::onDrawItem(const DRAWITEMSTRUCT& item) {
    const ControlId id = idOf(item.hwndItem);
    if (item.CtlType != ODT_STATIC || id >= controls_.size()) {
        return false;
    }
    DrawLabel(controls_[id], item.hDC, window_, look_);
    return true;
}

// The colours a static or an edit of the table paints with are the table's.
HBRUSH Win32Window::onControlColour(HWND window, HDC dc, HWND control, int type) {
    const ControlId id = idOf(control);
    if (id < controls_.size()) {
        return ControlColours(*controls_[id].control, dc, look_);
    }
    return type == CTLCOLOR_STATIC ? FORWARD_WM_CTLCOLORSTATIC(window, dc, control, DefWindowProcW)
                                   : FORWARD_WM_CTLCOLOREDIT(window, dc, control, DefWindowProcW);
}

// A menu entry chosen, or a control's notification, routed by the control's id to the
// reactions.
void Win32Window::onCommand(HWND window, int number, HWND control, UINT code) {
    const UINT entry = static_cast<UINT>(number);
    if (control == nullptr && entry >= kFirstMenuId) {
        if (menuEvents_ != nullptr && code == 0) {
            menuEvents_->MenuChosen(entry - kFirstMenuId);
        }
        return;
    }
    if (entry < kFirstControlId || entry - kFirstControlId >= controls_.size()) {
        FORWARD_WM_COMMAND(window, number, control, code, DefWindowProcW);
        return;
    }
    const ControlId id = entry - kFirstControlId;
    switch (code) {
        case EN_CHANGE:
            textMaybeChanged(id);
            break;
        case EN_SETFOCUS:
            fieldFocused(id);
            break;
        case BN_CLICKED:
            press(id);
            break;
        case BN_SETFOCUS:
            lastFocus_ = controls_[id].handle;
            savedFocus_ = lastFocus_;
            break;
        default:
            break;
    }
}

void Win32Window::onActivate(HWND window, UINT state, HWND other, BOOL minimized) {
    if (state == WA_INACTIVE) {
        HWND focused = GetFocus();
        if (focused != nullptr && GetParent(focused) == window_) {
            savedFocus_ = focused;
        }
    } else if (savedFocus_ != nullptr && !activating_) {
        // Back where it was, with no FocusGained: the focus only comes back.
        activating_ = true;
        if (GetFocus() != savedFocus_) {
            SetFocus(savedFocus_);
        }
        activating_ = false;
        return;
    }
    FORWARD_WM_ACTIVATE(window, state, other, minimized, DefWindowProcW);
}

bool Win32Window::isField(ControlId id) const {
    const Kind kind = controls_[id].control->kind;
    return kind == Kind::Input || kind == Kind::Output;
}

ControlId Win32Window::idOf(HWND control) const {
    for (ControlId id = 0; id < controls_.size(); ++id) {
        if (controls_[id].handle == control) {
            return id;
        }
    }
    return static_cast<ControlId>(-1);
}

void Win32Window::fieldFocused(ControlId id) {
    HWND field = controls_[id].handle;
    const bool fromElsewhere = lastFocus_ != field;
    lastFocus_ = field;
    savedFocus_ = field;
    if (fromElsewhere && events_ != nullptr) {
        events_->FocusGained(id);
    }
}

void Win32Window::textMaybeChanged(ControlId id) {
    PlacedControl& e = controls_[id];
    std::u16string now = Narrowed(WindowText(e.handle));
    if (now == e.shown) {
        return;
    }
    e.shown = std::move(now);
    if (events_ != nullptr) {
        events_->TextChanged(id);
    }
}

void Win32Window::press(ControlId button) {
    if (events_ != nullptr) {
        events_->Pressed(button);
    }
}

std::u16string Win32Window::Text(ControlId field) const {
    return Narrowed(WindowText(controls_.at(field).handle));
}

void Win32Window::SetText(ControlId field, std::u16string_view text) {
    PlacedControl& e = controls_.at(field);
    if (WindowText(e.handle) == WideString(text)) {
        return;
    }
    // EN_CHANGE arrives inside this call: the reactions nest in it.
    SetWindowTextW(e.handle, WideString(text).c_str());
    textMaybeChanged(field);
}

void Win32Window::Select(ControlId field, int start, int length) {
    SendMessageW(controls_.at(field).handle, EM_SETSEL, static_cast<WPARAM>(start),
                 static_cast<LPARAM>(start + length));
}

void Win32Window::Focus(ControlId field) {
    HWND target = controls_.at(field).handle;
    if (GetFocus() == target) {
        return;
    }
    if (GetActiveWindow() != window_ || !IsWindowEnabled(window_)) {
        // A box or another program has the keyboard: the field takes it when the window is
        // active again, and hears of it then.
        savedFocus_ = target;
        return;
    }
    SetFocus(target);
}

}  // namespace vantrel::platform
