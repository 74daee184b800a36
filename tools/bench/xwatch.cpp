// SPDX-License-Identifier: GPL-3.0-or-later
// Times what a program shows on the X server, from the server's own events:
//
//   bench_xwatch launch LOG -- PROGRAM [ARG...]
//       Runs the program (its output into LOG) and prints its pid, then the
//       milliseconds from its exec to the map of its first top-level window
//       and to the first pixels it draws there. The program keeps running.
//   bench_xwatch frames WINDOW SECONDS X Y W H
//       Prints the time in ms and the rectangle of every drawing into that
//       rectangle of the window for that long.
//   bench_xwatch key WINDOW KEYSYM X Y W H
//       Waits until nothing draws into the rectangle, presses and releases
//       the key through XTEST and prints the ms until its pixels change.
//
// Drawing is seen through the Damage extension: the server reports each
// request that touches the window as it executes it, so nothing is polled
// and the program under test shares the CPU with no busy observer. Pixels
// are read back only when something was drawn, to tell what changed.
//
// Before the launch the root window is painted a colour no program here
// uses. A Qt window has no background of its own, so until the program
// first draws, its area still shows that colour: the first pixels are the
// first drawing that leaves anything else.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned long kRootColour = 0xff00ff;
constexpr double kLaunchTimeoutMs = 60000;
constexpr double kKeyTimeoutMs = 2000;
constexpr double kQuietMs = 120;
constexpr double kQuietTimeoutMs = 15000;

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "bench_xwatch: %s\n", message.c_str());
    std::exit(1);
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool meets(const XRectangle& r) const {
        return r.x < x + w && x < r.x + r.width && r.y < y + h && y < r.y + r.height;
    }
};

class Display_ {
public:
    Display_() {
        dpy = XOpenDisplay(nullptr);
        if (dpy == nullptr) {
            die("cannot open the display");
        }
        int error = 0;
        if (!XDamageQueryExtension(dpy, &damageEvent, &error)) {
            die("the X server has no Damage extension");
        }
        root = DefaultRootWindow(dpy);
        fcntl(ConnectionNumber(dpy), F_SETFD, FD_CLOEXEC);
    }
    ~Display_() { XCloseDisplay(dpy); }

    // The next event, or false once `deadline` has passed.
    bool next(XEvent& event, double deadline) {
        while (XPending(dpy) == 0) {
            const double left = deadline - nowMs();
            if (left <= 0) {
                return false;
            }
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            poll(&fd, 1, int(left) + 1);
        }
        XNextEvent(dpy, &event);
        return true;
    }

    bool isDamage(const XEvent& event) const { return event.type == damageEvent + XDamageNotify; }

    // The window's rectangle as the screen shows it, as 0xRRGGBB values.
    std::vector<std::uint32_t> pixels(Window window, const Rect& r) {
        XImage* image =
            XGetImage(dpy, window, r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap);
        std::vector<std::uint32_t> out;
        if (image == nullptr) {
            return out;
        }
        out.reserve(std::size_t(r.w) * std::size_t(r.h));
        for (int y = 0; y < r.h; ++y) {
            for (int x = 0; x < r.w; ++x) {
                if (image->bits_per_pixel == 32) {
                    out.push_back(reinterpret_cast<std::uint32_t*>(image->data +
                                                                   y * image->bytes_per_line)[x] &
                                  0xffffff);
                } else {
                    out.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xffffff);
                }
            }
        }
        XDestroyImage(image);
        return out;
    }

    Rect whole(Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(dpy, window, &attributes)) {
            die("no such window");
        }
        return {0, 0, attributes.width, attributes.height};
    }

    long pidOf(Window window) {
        const Atom atom = XInternAtom(dpy, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(dpy, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
            if (format == 32 && count == 1) {
                pid = *reinterpret_cast<long*>(data);
            }
            XFree(data);
        }
        return pid;
    }

    Display* dpy;
    Window root;
    int damageEvent = 0;
};

// Ignores errors about windows that went away while being looked at.
int tolerant(Display*, XErrorEvent*) {
    return 0;
}

int launch(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "--") != 0) {
        die("usage: launch LOG -- PROGRAM [ARG...]");
    }
    const char* log = argv[0];
    Display_ x;
    XSetErrorHandler(tolerant);
    XSetWindowBackground(x.dpy, x.root, kRootColour);
    XClearWindow(x.dpy, x.root);
    XSelectInput(x.dpy, x.root, SubstructureNotifyMask);
    XSync(x.dpy, False);

    // The child says when it execs; the pipe closes on a successful exec.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        die("pipe");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        die("fork");
    }
    if (pid == 0) {
        const int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        const double t0 = nowMs();
        (void)!write(pipeFds[1], &t0, sizeof t0);
        execvp(argv[2], argv + 2);
        const int error = errno;
        (void)!write(pipeFds[1], &error, sizeof error);
        _exit(127);
    }
    close(pipeFds[1]);
    double execMs = 0;
    int error = 0;
    if (read(pipeFds[0], &execMs, sizeof execMs) != sizeof execMs) {
        die("the child did not start");
    }
    if (read(pipeFds[0], &error, sizeof error) == sizeof error) {
        die(std::string("cannot run ") + argv[2] + ": " + std::strerror(error));
    }
    std::printf("pid %d\n", int(pid));
    std::fflush(stdout);

    Window window = None;
    Rect area;
    double mapMs = -1;
    const double deadline = execMs + kLaunchTimeoutMs;
    XEvent event;
    // When what was drawn reached the server; the look at it comes after.
    double pixelsMs = -1;
    auto drawn = [&] {
        const double seen = nowMs() - execMs;
        for (std::uint32_t pixel : x.pixels(window, area)) {
            if (pixel != kRootColour) {
                pixelsMs = seen;
                return true;
            }
        }
        return false;
    };
    while (x.next(event, deadline)) {
        if (window == None && event.type == MapNotify && event.xmap.event == x.root &&
            !event.xmap.override_redirect) {
            const long owner = x.pidOf(event.xmap.window);
            if (owner != -1 && owner != pid) {
                continue;
            }
            mapMs = nowMs() - execMs;
            window = event.xmap.window;
            area = x.whole(window);
            XDamageCreate(x.dpy, window, XDamageReportNonEmpty);
            std::printf("window 0x%lx\nmap_ms %.2f\n", window, mapMs);
            std::fflush(stdout);
            if (drawn()) {
                break;
            }
        } else if (window != None && x.isDamage(event)) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            XDamageSubtract(x.dpy, damage.damage, None, None);
            if (drawn()) {
                break;
            }
        }
    }
    if (window == None) {
        die("the program mapped no window");
    }
    if (pixelsMs < 0) {
        die("the program drew nothing");
    }
    std::printf("pixels_ms %.2f\n", pixelsMs);
    return 0;
}

Rect rectArgs(char** argv) {
    return {std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
}

int frames(int argc, char** argv) {
    if (argc != 6) {
        die("usage: frames WINDOW SECONDS X Y W H");
    }
    Display_ x;
    const Window window = std::strtoul(argv[0], nullptr, 0);
    const double end = nowMs() + std::atof(argv[1]) * 1000;
    const Rect rect = rectArgs(argv + 2);
    XDamageCreate(x.dpy, window, XDamageReportRawRectangles);
    XSync(x.dpy, False);
    // A new damage object reports the whole window once; nothing was drawn.
    XEvent event;
    while (XPending(x.dpy) > 0) {
        XNextEvent(x.dpy, &event);
    }
    const double start = nowMs();
    while (x.next(event, end)) {
        if (!x.isDamage(event)) {
            continue;
        }
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        const double t = nowMs();
        if (rect.meets(damage.area)) {
            std::printf("%.3f %d %d %d %d\n", t - start, damage.area.x, damage.area.y,
                        damage.area.width, damage.area.height);
        }
    }
    return 0;
}

int key(int argc, char** argv) {
    if (argc != 6) {
        die("usage: key WINDOW KEYSYM X Y W H");
    }
    Display_ x;
    const Window window = std::strtoul(argv[0], nullptr, 0);
    const KeySym keysym = XStringToKeysym(argv[1]);
    const KeyCode code = XKeysymToKeycode(x.dpy, keysym);
    Rect rect = rectArgs(argv + 2);
    // The player's rows are given in the race's size; a smaller window (a
    // floor) has only part of them, and reading outside it fails.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.dpy, window, &attributes) == 0) {
        die("no such window");
    }
    rect.w = std::min(rect.w, attributes.width - rect.x);
    rect.h = std::min(rect.h, attributes.height - rect.y);
    int ignored = 0;
    if (rect.w <= 0 || rect.h <= 0 || keysym == NoSymbol || code == 0 ||
        !XTestQueryExtension(x.dpy, &ignored, &ignored, &ignored, &ignored)) {
        die("cannot press that key");
    }
    XSetInputFocus(x.dpy, window, RevertToPointerRoot, CurrentTime);
    XDamageCreate(x.dpy, window, XDamageReportRawRectangles);
    XSync(x.dpy, False);

    // Something else moving through the rectangle would be taken for the
    // key's answer: wait for a moment when nothing does.
    XEvent event;
    const double giveUp = nowMs() + kQuietTimeoutMs;
    double quietSince = nowMs();
    for (;;) {
        if (x.next(event, quietSince + kQuietMs)) {
            if (x.isDamage(event) &&
                rect.meets(reinterpret_cast<const XDamageNotifyEvent&>(event).area)) {
                quietSince = nowMs();
            }
            if (nowMs() > giveUp) {
                std::printf("busy\n");
                return 0;
            }
            continue;
        }
        break;
    }
    const auto before = x.pixels(window, rect);
    const double pressed = nowMs();
    XTestFakeKeyEvent(x.dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(x.dpy, code, False, CurrentTime);
    XFlush(x.dpy);
    while (x.next(event, pressed + kKeyTimeoutMs)) {
        if (!x.isDamage(event) ||
            !rect.meets(reinterpret_cast<const XDamageNotifyEvent&>(event).area)) {
            continue;
        }
        const double seen = nowMs();
        if (x.pixels(window, rect) != before) {
            std::printf("%.3f\n", seen - pressed);
            return 0;
        }
    }
    std::printf("none\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "launch") {
        return launch(argc - 2, argv + 2);
    }
    if (command == "frames") {
        return frames(argc - 2, argv + 2);
    }
    if (command == "key") {
        return key(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "usage: bench_xwatch launch|frames|key ...\n");
    return 2;
}
