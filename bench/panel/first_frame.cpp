// The time from starting a program to its first window mapped, and to that window painted, as
// the display sees it. Run on a display of its own with no window manager:
//
//   first_frame PROGRAM [ARGS...]
//
// prints "mapped MS painted MS pid PID" and leaves the program running (the caller ends it).
// Painted means that most points of a 5 x 5 grid over the window no longer show what the screen
// showed there before the program started: Qt paints a window's first frame whole.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Freer {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freer>;

struct Point {
    std::int16_t x;
    std::int16_t y;
};

std::optional<std::uint32_t> pixelOf(xcb_connection_t* c, xcb_get_image_cookie_t asked) {
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(c, asked, nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4) {
        return std::nullopt;
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    return static_cast<std::uint32_t>(data[0] | (data[1] << 8U) | (data[2] << 16U));
}

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_frame PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "first_frame: no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
    // What the screen shows before the program starts: under a window not yet painted, the
    // display still shows this.
    const std::uint16_t width = screen->width_in_pixels;
    const std::uint16_t height = screen->height_in_pixels;
    Reply<xcb_get_image_reply_t> shot(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, width, height, ~0U), nullptr));
    if (!shot || xcb_get_image_data_length(shot.get()) < width * height * 4) {
        std::fprintf(stderr, "first_frame: cannot read the screen\n");
        return 1;
    }
    const auto shown = [&](Point p) {
        const std::uint8_t* data =
            xcb_get_image_data(shot.get()) +
            ((static_cast<std::size_t>(p.y) * width) + static_cast<std::size_t>(p.x)) * 4;
        return static_cast<std::uint32_t>(data[0] | (data[1] << 8U) | (data[2] << 16U));
    };

    const Clock::time_point start = Clock::now();
    // The program writes nowhere the caller reads this program's answer from.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "first_frame: cannot start %s\n", argv[1]);
        return 1;
    }

    // The first top-level window mapped.
    xcb_window_t window = XCB_NONE;
    while (window == XCB_NONE) {
        Reply<xcb_generic_event_t> event(xcb_wait_for_event(c));
        if (!event) {
            return 1;
        }
        if ((event->response_type & 0x7FU) == XCB_MAP_NOTIFY) {
            window = reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window;
        }
    }
    const double mapped = millisSince(start);

    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) {
        return 1;
    }
    std::vector<Point> grid;
    std::vector<std::uint32_t> before;
    for (int i = 1; i <= 5; ++i) {
        for (int j = 1; j <= 5; ++j) {
            const Point p{static_cast<std::int16_t>(geometry->x + geometry->width * i / 6),
                          static_cast<std::int16_t>(geometry->y + geometry->height * j / 6)};
            if (p.x >= 0 && p.y >= 0 && p.x < width && p.y < height) {
                grid.push_back(p);
                before.push_back(shown(p));
            }
        }
    }

    // The grid's points are asked for together and answered in one trip, so that watching
    // takes as little of the display's time as it can from the program being watched.
    std::vector<xcb_get_image_cookie_t> asked(grid.size());
    for (;;) {
        for (std::size_t k = 0; k < grid.size(); ++k) {
            asked[k] =
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, grid[k].x, grid[k].y, 1, 1, ~0U);
        }
        std::size_t changed = 0;
        for (std::size_t k = 0; k < grid.size(); ++k) {
            const auto now = pixelOf(c, asked[k]);
            if (now && *now != before[k]) {
                ++changed;
            }
        }
        if (changed * 2 > grid.size()) {
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "first_frame: %s ended before painting\n", argv[1]);
            return 1;
        }
        usleep(1000);
    }
    std::printf("mapped %.0f painted %.0f pid %d\n", mapped, millisSince(start),
                static_cast<int>(pid));
    std::fflush(stdout);
    xcb_disconnect(c);
    return 0;
}
