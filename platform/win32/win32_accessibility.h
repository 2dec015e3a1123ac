// What a screen reader says for a field where the description gives it (each input's label
// with its unit, each result the meaning of its line, as on Linux): the field's accessible
// name, annotated through the system's accessibility services. Without them (an older or a
// stripped system) the inputs keep the names their labels give them.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <oleacc.h>

#include <span>
#include <vector>

#include "platform/desktop.h"
#include "platform/win32/win32_control.h"

namespace vantrel::platform {

class Win32SpokenNames {
public:
    Win32SpokenNames() = default;
    Win32SpokenNames(const Win32SpokenNames&) = delete;
    Win32SpokenNames& operator=(const Win32SpokenNames&) = delete;

    bool given() const { return services_ != nullptr; }

    // Annotates each control of the description's spoken names (a row of CONTROLS) with its
    // name. COM is started for this alone: its DLL is loaded here, once the window has
    // painted, not at start.
    void give(const WindowDescription& description, const std::vector<PlacedControl>& controls);

    // Takes the names off CONTROLS (none when they are gone already) and lets the services go.
    void takeBack(std::span<const PlacedControl> controls);

    // Ends COM, if give() started it: the last thing the window does.
    void endCom();

private:
    IAccPropServices* services_ = nullptr;  // holds the fields' spoken names
    void(WINAPI* comEnd_)() = nullptr;      // CoUninitialize, once COM is started
};

}  // namespace vantrel::platform
