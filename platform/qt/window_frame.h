// Where a top-level window goes on its screen: its frame (title bar and borders) centred, or,
// when the frame is larger than the screen, its title bar and top-left corner kept in reach.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>

class QWidget;

namespace vantrel::platform {

// The top-left corner for a frame of `frame` size on `available`: centred when it fits, and
// never above or left of the available area, so the title bar and the menus stay reachable.
//   1280x800 screen, 590x400 frame -> (345, 200)
//   1280x1024 screen, 1722x1077 frame -> (0, 0)
QPoint FramePlacement(QSize frame, const QRect& available);

// The frame the window manager will put around `window`, asked for before the window is
// shown (X11 window managers answer through _NET_FRAME_EXTENTS), so that the whole frame can be
// placed. Creates the native window. Returns no margins where nobody answers within a short
// time, or where, as on Wayland, the compositor places windows itself.
QMargins ExpectedFrameMargins(QWidget& window);

// Asks the window manager to maximize the first new window of a program just started (known
// by its process id, else by its window class) and to give it the focus. Watches for that
// window for at most `within` and returns at once. Only X11 window managers can be asked
// (_NET_WM_STATE, _NET_ACTIVE_WINDOW); elsewhere, as on Wayland, nothing is done.
void MaximizeWhenShown(qint64 pid, const QString& windowClass, std::chrono::milliseconds within);

}  // namespace vantrel::platform
