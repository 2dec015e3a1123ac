// The desktop binding on Win32: MessageBoxW for messages, CreateProcessW for the system's
// programs, GDI for printing.
#pragma once

#include <string>

#include "platform/desktop.h"
#include "platform/win32/win32_window.h"

namespace vantrel::platform {

// What a failed start is told as: the same words as the Linux binding's.
std::u16string LaunchFailure(std::u16string_view commandLine);

class Win32Desktop final : public Desktop {
public:
    // The window every box belongs to, and the window printing prints.
    void setOwner(Win32Window* window) { owner_ = window; }

    MessageAnswer ShowMessage(std::u16string_view text, std::u16string_view title, MessageIcon icon,
                              MessageButtons buttons) override;
    // The command line as given, no shell; the window state through STARTUPINFOW.
    void LaunchProgram(std::u16string_view commandLine, WindowState state) override;
    void PrintWindowImage() override;

private:
    Win32Window* owner_ = nullptr;
};

}  // namespace vantrel::platform
