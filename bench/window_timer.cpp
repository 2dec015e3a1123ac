// Starts a program and reports, in milliseconds from the start, when its first top-level window
// was mapped and first exposed on the X display, then its resident memory after one idle
// second. Events come from the X server (MapNotify, Expose), not from polling.
//
//   window_timer PROGRAM [ARGUMENTS...]
//   prints: map_ms expose_ms rss_kib
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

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
    double exposeMs = -1;
    const int fd = xcb_get_file_descriptor(x);
    while (exposeMs < 0) {
        if (MillisecondsSince(start) > 20'000 ||
            (mapMs >= 0 && MillisecondsSince(start) > mapMs + 2'000)) {
            break;  // no expose seen: report the map time alone
        }
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (event == nullptr) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval wait{0, 50'000};
            select(fd + 1, &fds, nullptr, nullptr, &wait);
            continue;
        }
        switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (e->parent == root && e->override_redirect == 0) {
                    const uint32_t mask = XCB_EVENT_MASK_EXPOSURE;
                    xcb_change_window_attributes(x, e->window, XCB_CW_EVENT_MASK, &mask);
                    xcb_flush(x);
                    created.insert(e->window);
                }
                break;
            }
            case XCB_MAP_NOTIFY: {
                auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (mapped == XCB_NONE && e->override_redirect == 0 &&
                    created.count(e->window) != 0) {
                    mapped = e->window;
                    mapMs = MillisecondsSince(start);
                }
                break;
            }
            case XCB_EXPOSE: {
                auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
                if (e->window == mapped) {
                    exposeMs = MillisecondsSince(start);
                }
                break;
            }
            default:
                break;
        }
        std::free(event);
    }

    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long rss = ResidentKiB(child);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(x);
    std::printf("%.1f %.1f %ld\n", mapMs, exposeMs >= 0 ? exposeMs : mapMs, rss);
    return mapMs >= 0 ? 0 : 1;
}
