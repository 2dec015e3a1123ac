// Starts a program and reports, in milliseconds from the start, when its first top-level window
// was mapped, first drawn on and fully painted on the X display, then its resident memory after
// one idle second. Events come from the X server (MapNotify, DamageNotify), not from polling.
// Qt draws only after the Expose it receives, and a toolkit that draws in sub-windows starts with
// the server filling their backgrounds, so "painted" is the last drawing before the window has
// been still for a while: what the user sees as the finished window.
//
//   window_timer PROGRAM [ARGUMENTS...]
//   prints: map_ms first_drawn_ms painted_ms rss_kib
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

// No drawing for this long after the last one: the window is finished. Well below the caret's
// blink interval, well above the gaps between the pieces of one start-up paint.
constexpr double kStillMs = 150;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x) != 0) {
        std::fprintf(stderr, "window_timer: cannot open the X display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x, &xcb_damage_id);
    if (damage == nullptr || damage->present == 0) {
        std::fprintf(stderr, "window_timer: the X server has no DAMAGE extension\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(
        x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    const uint8_t damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;

    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(x);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }

    std::set<xcb_window_t> created;
    xcb_window_t mapped = XCB_NONE;
    double mapMs = -1;
    double drawnMs = -1;
    double paintedMs = -1;
    const int fd = xcb_get_file_descriptor(x);
    for (;;) {
        const double now = MillisecondsSince(start);
        if (paintedMs >= 0 && now > paintedMs + kStillMs) {
            break;
        }
        if (now > 20'000 || (mapMs >= 0 && paintedMs < 0 && now > mapMs + 5'000)) {
            break;  // never painted: report what was seen
        }
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (event == nullptr) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval wait{0, 10'000};
            select(fd + 1, &fds, nullptr, nullptr, &wait);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (e->parent == root && e->override_redirect == 0) {
                // Every drawing on the window or inside it, rectangle by rectangle.
                xcb_damage_create(x, xcb_generate_id(x), e->window,
                                  XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                xcb_flush(x);
                created.insert(e->window);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (mapped == XCB_NONE && e->override_redirect == 0 && created.count(e->window) != 0) {
                mapped = e->window;
                mapMs = now;
            }
        } else if (type == damageNotify) {
            auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (e->drawable == mapped) {
                paintedMs = MillisecondsSince(start);
                if (drawnMs < 0) {
                    drawnMs = paintedMs;
                }
            }
        }
        std::free(event);
    }

    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long rss = ResidentKiB(child);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(x);
    std::printf("%.1f %.1f %.1f %ld\n", mapMs, drawnMs, paintedMs, rss);
    return paintedMs >= 0 ? 0 : 1;
}
