// A single-line text field: an EDIT control, read-only for a result, which reports what the
// window's reactions need. Every typed character of an input goes to the reactions' filter
// before the field takes it; a paste is the EDIT's own, and only reported as a change of the
// text (EN_CHANGE, as any other).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

#include "platform/desktop.h"
#include "platform/win32/win32_control.h"

namespace vantrel::platform {

ControlClass TextFieldClass(const Control& field);

// What a field answers itself, ahead of the EDIT's own procedure: a typed character the
// input refuses (WM_CHAR); nothing for any other message.
std::optional<LRESULT> TextFieldMessage(const PlacedControl& field, ControlId id,
                                        WindowEvents* events, UINT message, WPARAM w);

}  // namespace vantrel::platform
