#include "platform/qt/window_frame.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace vantrel::platform {

QPoint FramePlacement(QSize frame, const QRect& available) {
    const int x = available.left() + (available.width() - frame.width()) / 2;
    const int y = available.top() + (available.height() - frame.height()) / 2;
    return {std::max(x, available.left()), std::max(y, available.top())};
}

#if QT_CONFIG(xcb)
namespace {

// How long the window manager is given to say how wide its frame is.
constexpr auto kFrameAnswerTime = std::chrono::milliseconds(200);

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

bool WindowManagerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted) {
    const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// left, right, top, bottom, once the window manager has set them.
bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents,
                      QMargins& margins) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
        return false;
    }
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    margins = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                       static_cast<int>(v[3]));
    return true;
}

void SendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

std::optional<QMargins> AskWindowManager(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return {};
    }
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = RootOf(c, id);
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    if (root == XCB_WINDOW_NONE || !WindowManagerSupports(c, root, request)) {
        return {};
    }
    // The window manager counts in device pixels, the window in device-independent ones.
    const double ratio = window.devicePixelRatioF();
    auto scaled = [ratio](const QMargins& m) {
        auto s = [ratio](int v) { return static_cast<int>(std::ceil(v / ratio)); };
        return QMargins(s(m.left()), s(m.top()), s(m.right()), s(m.bottom()));
    };
    QMargins margins;
    if (ReadFrameExtents(c, id, extents, margins)) {
        return scaled(margins);
    }
    SendToRoot(c, root, id, request, {});
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + kFrameAnswerTime;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadFrameExtents(c, id, extents, margins)) {
            return scaled(margins);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

// The property of `window` as 32-bit values; empty when it has none of that type.
std::vector<std::uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 65536), nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {v, v + xcb_get_property_value_length(reply.get()) / 4};
}

// WM_CLASS holds the instance and the class name, each ended by a zero byte.
bool HasWindowClass(xcb_connection_t* c, xcb_window_t window, const QString& wanted) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8) {
        return false;
    }
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    for (const QByteArray& name : value.split('\0')) {
        if (!name.isEmpty() && QString::fromUtf8(name).compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Looks over the window manager's list of windows every so often until the started
// program's window is there, then asks for it to be maximized and active.
class StartedWindowWatch : public QObject {
public:
    StartedWindowWatch(xcb_connection_t* c, qint64 pid, QString windowClass,
                       std::chrono::milliseconds within)
        : QObject(qApp),
          c_(c),
          root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root),
          clientList_(Atom(c, "_NET_CLIENT_LIST")),
          pidAtom_(Atom(c, "_NET_WM_PID")),
          pid_(pid),
          windowClass_(std::move(windowClass)),
          within_(within) {
        const auto before = Cardinals(c_, root_, clientList_, XCB_ATOM_WINDOW);
        before_.assign(before.begin(), before.end());
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, &StartedWindowWatch::look);
        timer_.start(50);
    }

private:
    void look() {
        for (const std::uint32_t window : Cardinals(c_, root_, clientList_, XCB_ATOM_WINDOW)) {
            if (std::find(before_.begin(), before_.end(), window) != before_.end()) {
                continue;
            }
            const auto pid = Cardinals(c_, window, pidAtom_, XCB_ATOM_CARDINAL);
            if ((!pid.empty() && pid.front() == pid_) || HasWindowClass(c_, window, windowClass_)) {
                ask(window);
                deleteLater();
                timer_.stop();
                return;
            }
        }
        if (clock_.elapsed() >= within_.count()) {
            timer_.stop();
            deleteLater();
        }
    }

    void ask(xcb_window_t window) {
        // Source 2: the request stands for the user's own action (a menu command).
        constexpr std::uint32_t kAdd = 1;
        constexpr std::uint32_t kUserAction = 2;
        SendToRoot(c_, root_, window, Atom(c_, "_NET_WM_STATE"),
                   {kAdd, Atom(c_, "_NET_WM_STATE_MAXIMIZED_VERT"),
                    Atom(c_, "_NET_WM_STATE_MAXIMIZED_HORZ"), kUserAction});
        SendToRoot(c_, root_, window, Atom(c_, "_NET_ACTIVE_WINDOW"),
                   {kUserAction, XCB_CURRENT_TIME, 0});
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t clientList_;
    xcb_atom_t pidAtom_;
    qint64 pid_;
    QString windowClass_;
    std::chrono::milliseconds within_;
    std::vector<std::uint32_t> before_;
    QElapsedTimer clock_;
    QTimer timer_;
};

}  // namespace

void MaximizeWhenShown(qint64 pid, const QString& windowClass, std::chrono::milliseconds within) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;  // not X11: the compositor decides about other programs' windows
    }
    new StartedWindowWatch(x11->connection(), pid, windowClass, within);
}

#else

namespace {

std::optional<QMargins> AskWindowManager(QWidget&) {
    return {};
}

}  // namespace

void MaximizeWhenShown(qint64, const QString&, std::chrono::milliseconds) {}

#endif

QMargins ExpectedFrameMargins(QWidget& window) {
    window.winId();  // the native window, which the question is about
    if (const auto margins = AskWindowManager(window)) {
        return *margins;
    }
    // The platform's own idea: none on X11 without a window manager, its fixed frame offscreen.
    return window.windowHandle()->frameMargins();
}

}  // namespace vantrel::platform
