// A single-line text field: an EDIT control, read-only for a result, which reports what the
// window's reactions need. Every typed character of an input goes to the reactions' filter
// before the field takes it, and a paste to the reactions before it lands: the field takes
// what they make of it (digits typed or pasted in full-width forms arrive as ASCII).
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

// A field just made: an input takes no input method's composition, so that the keys type
// digits and '.' themselves.
void TextFieldMade(const PlacedControl& field);

// What a field answers itself, ahead of the EDIT's own procedure: a typed character the
// input refuses, or takes in another form (put in its place in `w`, for the EDIT: WM_CHAR);
// a paste, which lands as the input takes it (WM_PASTE, however the paste is asked for);
// nothing for any other message.
std::optional<LRESULT> TextFieldMessage(const PlacedControl& field, ControlId id,
                                        WindowEvents* events, UINT message, WPARAM& w);

}  // namespace vantrel::platform
