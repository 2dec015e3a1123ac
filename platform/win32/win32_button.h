// A push button: the table's default button (Enter in a text field presses it) or its
// cancel button (Esc presses it). Its clicks, and the focus it takes, come to the window as
// notifications (BN_CLICKED, BN_SETFOCUS).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/desktop.h"
#include "platform/win32/win32_control.h"

namespace vantrel::platform {

ControlClass ButtonClass(const Control& button);

}  // namespace vantrel::platform
