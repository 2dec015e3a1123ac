// A captioned group frame: a BUTTON group box whose whole painting is the window's, as the Qt
// binding draws it: an opaque button face, an etched border whose top line runs through the
// middle of the caption, the caption in its table colour on the face.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

#include "platform/win32/win32_control.h"

namespace vantrel::platform {

ControlClass GroupFrameClass();

// What the frame answers itself, ahead of the group box's own procedure: its erasing and
// painting; nothing for any other message.
std::optional<LRESULT> GroupFrameMessage(const PlacedControl& frame, const Win32Look& look,
                                         UINT message, WPARAM w);

}  // namespace vantrel::platform
