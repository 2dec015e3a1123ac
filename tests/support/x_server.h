// What the X server holds about a window, read on a connection of its own: the title the
// window manager draws, the frame it put around the window, whom a box belongs to. Tests read
// these from the server, since the widget's own idea of them can differ.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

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
    // The window manager's first managed window whose WM_CLASS names `windowClass`, or 0.
    unsigned clientOfClass(const QString& windowClass);
    // _NET_WM_STATE: the names of the states the window manager gave the window.
    QStringList states(unsigned window);
    // _NET_ACTIVE_WINDOW.
    unsigned activeWindow();

private:
    unsigned atom(const char* name);
    std::vector<unsigned> cardinals(unsigned window, const char* property, unsigned type);

    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
};

}  // namespace vantrel::testing
