// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/Toolkit.h"

#include "platform/base/RealClock.h"
#include "platform/media/Fonts.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

WindowSystem chooseWindowSystem(const std::string& requested, bool xAnswers, bool waylandAnswers) {
    if (requested.empty()) {
        if (xAnswers) {
            return WindowSystem::X11;
        }
        return waylandAnswers ? WindowSystem::Wayland : WindowSystem::None;
    }
    // The toolkit aborts on a named window system it can't reach.
    if ((requested == "xcb" && !xAnswers) || (requested == "wayland" && !waylandAnswers)) {
        return WindowSystem::None;
    }
    return WindowSystem::AsRequested;
}

namespace {

// What Qt takes from its -platform or -display option (one dash or two)
// before the variable that says the same.
const char* toolkitSetting(int argc, char** argv, std::string_view option, const char* variable) {
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == option || (arg.starts_with("--") && arg.substr(1) == option)) {
            return argv[i + 1];
        }
    }
    return std::getenv(variable);
}

bool xServerAnswers(const char* display) {
    if (!display || !*display) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The compositor's socket, where the Wayland client library would look.
bool waylandAnswers() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name && *name ? name : "wayland-0";
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) {
            return false;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool answers =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// What the program is called on the error stream, and where it was pointed.
std::string programName = "zvortan";
const char* xDisplay = nullptr;
WindowSystem pointedAt = WindowSystem::AsRequested;

bool displayStillAnswers() {
    switch (pointedAt) {
    case WindowSystem::X11:
        return xServerAnswers(xDisplay);
    case WindowSystem::Wayland:
        return waylandAnswers();
    case WindowSystem::AsRequested:
    case WindowSystem::None:
        break;
    }
    const QByteArray named = qgetenv("QT_QPA_PLATFORM");
    if (named == "xcb") {
        return xServerAnswers(xDisplay);
    }
    if (named.startsWith("wayland")) {
        return waylandAnswers();
    }
    return true;
}

// Before the toolkit starts, which reads QT_QPA_PLATFORM once.
void pointAtWindowSystem(int argc, char** argv) {
    programName = std::filesystem::path(argc > 0 ? argv[0] : "zvortan").filename().string();
    const char* requested = toolkitSetting(argc, argv, "-platform", "QT_QPA_PLATFORM");
    xDisplay = toolkitSetting(argc, argv, "-display", "DISPLAY");
    pointedAt =
        chooseWindowSystem(requested ? requested : "", xServerAnswers(xDisplay), waylandAnswers());
    switch (pointedAt) {
    case WindowSystem::AsRequested:
        break;
    case WindowSystem::X11:
        qputenv("QT_QPA_PLATFORM", "xcb");
        break;
    case WindowSystem::Wayland:
        qputenv("QT_QPA_PLATFORM", "wayland");
        break;
    case WindowSystem::None:
        std::fprintf(stderr,
                     "%s: no display to show the game on: start it on an X or Wayland desktop "
                     "(DISPLAY or WAYLAND_DISPLAY)\n",
                     programName.c_str());
        std::exit(1);
    }
}

// Ends at once, without exit()'s handlers: the device thread may be
// loading its libraries just then, and their destructors run under a
// library being loaded end the program in an abort (seen in OpenMP's, which
// FluidSynth brings).
[[noreturn]] void displayWentAway() {
    std::fprintf(stderr,
                 "%s: the display went away: start the game on an X or Wayland desktop "
                 "(DISPLAY or WAYLAND_DISPLAY)\n",
                 programName.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

// Xlib reports a connection lost inside its own calls (XOpenDisplay's among
// them, before the toolkit has set its handler) in three lines of its own;
// the player gets the one line instead. The toolkit sets its handler after
// connecting, and its words then come through toolkitMessage below. Xlib is
// the toolkit's to load: it is opened here only for a display that uses it.
void lostConnectionInOneLine() {
    const QByteArray named = qgetenv("QT_QPA_PLATFORM");
    if (pointedAt != WindowSystem::X11 && named != "xcb") {
        return;
    }
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (!xlib) {
        return;
    }
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"))) {
        set([](void*) -> int { displayWentAway(); });
    }
}

QtMessageHandler toolkitMessages = nullptr;

// A toolkit message, copied: the context's strings need not outlive the call.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

// Until the first frame is out, the toolkit's messages are held back. A
// display that goes away while the toolkit connects to it makes the toolkit
// say so in many ways (lost atoms and keymaps, a fatal message that advises
// a reinstall); the player gets the one line that says what happened
// instead. With a display that answers they all come, a little late.
std::mutex heldLock;
std::vector<HeldMessage> held;
bool holding = true;

void pass(const HeldMessage& m) {
    const auto orNull = [](const QByteArray& s) { return s.isEmpty() ? nullptr : s.constData(); };
    const QMessageLogContext context(orNull(m.file), m.line, orNull(m.function),
                                     orNull(m.category));
    toolkitMessages(m.type, context, m.text);
}

void releaseMessages() {
    std::vector<HeldMessage> out;
    {
        const std::lock_guard lock(heldLock);
        holding = false;
        out.swap(held);
    }
    for (const HeldMessage& m : out) {
        pass(m);
    }
}

// The toolkit's X connection, once it is made.
std::atomic<xcb_connection_t*> xConnection{nullptr};

void toolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The toolkit's words for a lost X connection, after which it ends the
    // program itself, and Xlib's handler would add two lines more; or any
    // of its complaints (a buffer it could not get, say) once the connection
    // is gone.
    xcb_connection_t* const connection = xConnection.load();
    if (text.startsWith(QLatin1String("The X11 connection broke")) ||
        (connection && xcb_connection_has_error(connection) != 0)) {
        displayWentAway();
    }
    HeldMessage m{type, context.file, context.function, context.category, context.line, text};
    if (type != QtFatalMsg) {
        const std::lock_guard lock(heldLock);
        if (holding) {
            held.push_back(std::move(m));
            return;
        }
    }
    if (type == QtFatalMsg) {
        // The toolkit gives up on a display it can't use, and would abort().
        if (!displayStillAnswers()) {
            displayWentAway();
        }
        releaseMessages();
        pass(m);
        std::exit(1);
    }
    pass(m);
}

// Watches the program's events until the first window paints.
class FirstFrame : public QObject {
public:
    FirstFrame() { qApp->installEventFilter(this); }

    // Runs `then` once the frame is out, or at once if it is.
    void then(std::function<void()> then) {
        if (out_) {
            then();
        } else {
            then_ = std::move(then);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            qApp->removeEventFilter(this);
            // Once the frame is out, not while it is drawn.
            QTimer::singleShot(0, this, [this] {
                out_ = true;
                releaseMessages();
                if (then_) {
                    std::exchange(then_, nullptr)();
                }
            });
        }
        return false;
    }

private:
    bool out_ = false;
    std::function<void()> then_;
};

// The toolkit may come up on a connection that broke while it was made.
void checkConnection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Qt's offscreen platform has the interface too, with no connection.
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection && xcb_connection_has_error(connection) != 0) {
        displayWentAway();
    }
    xConnection = connection;
}

int& afterPointing(int& argc, char** argv) {
    pointAtWindowSystem(argc, argv);
    lostConnectionInOneLine();
    installFontsSoon();
    toolkitMessages = qInstallMessageHandler(toolkitMessage);
    return argc;
}

} // namespace

struct Toolkit::State {
    State(int& argc, char** argv) : app(afterPointing(argc, argv), argv) {}
    QApplication app;
    RealClock clock;
    FirstFrame firstFrame;
};

Toolkit::Toolkit(int& argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {
    checkConnection();
    // Screens hide and show each other; the application decides when the run ends.
    QApplication::setQuitOnLastWindowClosed(false);
    // The launcher matches the running game by these: StartupWMClass with the
    // X window's class, whatever the program file is called, and the desktop
    // entry's name with the Wayland app id.
    QCoreApplication::setApplicationName(QStringLiteral(ZVORTAN_WINDOW_CLASS));
    QGuiApplication::setDesktopFileName(QStringLiteral(ZVORTAN_APP_ID));
    installFontsSoon(QString::fromStdString(dataDir()) + "/fonts");
}

Toolkit::~Toolkit() {
    // The connection goes with the toolkit.
    xConnection = nullptr;
    awaitFonts();
    releaseMessages();
}

Clock& Toolkit::clock() {
    return state_->clock;
}

std::string Toolkit::programPath() const {
    return QCoreApplication::applicationFilePath().toStdString();
}

void Toolkit::afterFirstFrame(std::function<void()> then) {
    state_->firstFrame.then(std::move(then));
}

std::string Toolkit::dataDir() const {
    const QDir beside(QCoreApplication::applicationDirPath());
    if (beside.exists(QStringLiteral("sounds"))) {
        return beside.path().toStdString();
    }
    return QDir::cleanPath(beside.filePath(QStringLiteral(ZVORTAN_INSTALLED_DATA))).toStdString();
}

} // namespace platform
