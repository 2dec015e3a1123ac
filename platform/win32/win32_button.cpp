#include "platform/win32/win32_button.h"

namespace vantrel::platform {

ControlClass ButtonClass(const Control& button) {
    // Notifying of the focus as well as of clicks, so the window knows where the focus was.
    const DWORD push = button.kind == Kind::DefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    return {L"BUTTON", push | BS_NOTIFY};
}

}  // namespace vantrel::platform
