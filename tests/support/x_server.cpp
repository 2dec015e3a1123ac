/*
 * Asks the X server about windows over an xcb connection of its own, and asks the window manager
 * to close one. Queries wait for their reply straight away, and a missing reply becomes 0 or an
 * empty value. Client list, active window, work area and states come from properties that a window
 * manager maintains, so they depend on one running. The constructor leaves connection_ null if it
 * cannot connect; the queries need a live connection and the root window it finds.
 */
#include "x_server.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vantrel::testing {
namespace {

// xcb allocates replies with malloc, so they must be released with free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

XServer::XServer() {
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    // xcb_connect returns an object even on failure, and that too has to be disconnected. The null
    // then tells the destructor that nothing is left to close.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The display name picks the screen: ":0.1" gives 1, so the iterator moves on once from the
    // first.
    for (int i = 0; i < screen; ++i) {
        xcb_screen_next(&it);
    }
    root_ = it.data->root;
}

XServer::~XServer() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

// The 0 for only-if-exists makes the server create an unknown atom, so 0 comes back only when the
// request fails.
unsigned XServer::atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : 0;
}

QString XServer::title(unsigned window) {
    // The length counts 32-bit units, so up to 4096 bytes of title are read. A property of another
    // type than UTF8_STRING yields no bytes and thus an empty title.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"),
                                                atom("UTF8_STRING"), 0, 1024),
                               nullptr));
    if (!reply) {
        return {};
    }
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

QRect XServer::client(unsigned window) {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // A window's geometry is relative to its parent, which may be a frame, so its origin is
    // translated to root coordinates. The size excludes the border.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!geometry || !origin) {
        return {};
    }
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

// Climbs to the ancestor directly below the root, which is the frame if the window manager has put
// the window in one, else the window itself. That makes the position relative to the root.
QRect XServer::frame(unsigned window) {
    unsigned top = window;
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr));
        if (!tree || tree->parent == root_ || tree->parent == 0) {
            break;
        }
        top = tree->parent;
    }
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, top), nullptr));
    if (!geometry) {
        return {};
    }
    // The border the server draws around the frame belongs to it too.
    const int border = geometry->border_width;
    // The position is already the border's outer corner, so only the size grows: 800 wide with a
    // border of 1 gives 802.
    return {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
}

unsigned XServer::transientFor(unsigned window) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // One window id takes four bytes; any other length means the property is absent or not of the
    // window type.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
        return 0;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

QRect XServer::workArea() {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // Four 32-bit values, x, y, width and height, make 16 bytes. The property can hold such a set
    // for each desktop, and only the first is read. Without it the whole root window counts as the
    // work area.
    if (reply && xcb_get_property_value_length(reply.get()) == 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return QRect(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                     static_cast<int>(v[3]));
    }
    return client(root_);
}

void XServer::requestClose(unsigned window) {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_CLOSE_WINDOW");
    message.data.data32[1] = 2;  // from a pager or a user's action
    // Goes to the root with both substructure masks, which is how a window manager gets such
    // requests; the window itself is only named in the message.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // No reply is awaited here, so without the flush the request could stay in xcb's buffer.
    xcb_flush(connection_);
}

std::vector<unsigned> XServer::cardinals(unsigned window, const char* property, unsigned type) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(property), type, 0, 4096),
        nullptr));
    // A missing property comes back with format 0 and gives an empty list, as do 8-bit and 16-bit
    // data, which cannot be read as 32-bit values.
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {v, v + xcb_get_property_value_length(reply.get()) / 4};
}

unsigned XServer::clientOfClass(const QString& windowClass) {
    for (const unsigned window : cardinals(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            nullptr));
        if (!reply) {
            continue;
        }
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               xcb_get_property_value_length(reply.get()));
        // WM_CLASS holds the instance and class names, each ended by a zero byte, so "app\0App\0"
        // matches either "app" or "App". The first match in the client list wins.
        if (value.split('\0').contains(windowClass.toUtf8())) {
            return window;
        }
    }
    return 0;
}

QStringList XServer::states(unsigned window) {
    QStringList names;
    for (const unsigned state : cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
        Reply<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, state), nullptr));
        // A state whose name cannot be fetched is left out of the list.
        if (name) {
            names << QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                         xcb_get_atom_name_name_length(name.get()));
        }
    }
    return names;
}

unsigned XServer::activeWindow() {
    const auto active = cardinals(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // 0 stands for no active window, whether the property is missing or itself holds 0.
    return active.empty() ? 0 : active.front();
}

}  // namespace vantrel::testing
