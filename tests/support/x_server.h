// What the X server holds about a window, read on a connection of its own: the title the
// window manager draws, the frame it put around the window, whom a box belongs to. Tests read
// these from the server, since the widget's own idea of them can differ.
#pragma once

#include <QRect>
#include <QString>

#include <memory>

struct xcb_connection_t;

namespace vantrel::testing {

class XServer {
public:
    XServer();  // to $DISPLAY
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool connected() const { return connection_ != nullptr; }

    // _NET_WM_NAME, the title the window manager shows.
    QString title(unsigned window);
    // The frame the window manager reparented the window into, in root coordinates; the
    // window's own box where it has none.
    QRect frame(unsigned window);
    // The window's client box in root coordinates.
    QRect client(unsigned window);
    // WM_TRANSIENT_FOR: the window a box says it belongs to, or 0.
    unsigned transientFor(unsigned window);
    // _NET_WORKAREA of the first desktop, or the whole root window.
    QRect workArea();
    // Asks the window manager to close the window, as its close box does.
    void requestClose(unsigned window);

private:
    unsigned atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
};

}  // namespace vantrel::testing
