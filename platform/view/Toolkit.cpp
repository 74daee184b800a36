// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/Toolkit.h"

#include "platform/base/RealClock.h"
#include "platform/media/Fonts.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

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

// Before the toolkit starts, which reads QT_QPA_PLATFORM once.
void pointAtWindowSystem(int argc, char** argv) {
    const char* requested = toolkitSetting(argc, argv, "-platform", "QT_QPA_PLATFORM");
    const bool xAnswers = xServerAnswers(toolkitSetting(argc, argv, "-display", "DISPLAY"));
    switch (chooseWindowSystem(requested ? requested : "", xAnswers, waylandAnswers())) {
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
                     std::filesystem::path(argc > 0 ? argv[0] : "zvortan").filename().c_str());
        std::exit(1);
    }
}

QtMessageHandler toolkitMessages = nullptr;

// A display that goes away while the toolkit connects to it (its server
// killed at that moment) makes the toolkit give up with a fatal message and
// abort(): like no display at all, that ends the program with status 1.
void noDisplayIsNoCrash(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    toolkitMessages(type, context, text);
    if (type == QtFatalMsg) {
        std::exit(1);
    }
}

// Watches the program's events until the first window paints.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(std::function<void()> then) : then_(std::move(then)) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            qApp->removeEventFilter(this);
            // Once the frame is out, not while it is drawn.
            QTimer::singleShot(0, this, std::move(then_));
        }
        return false;
    }

private:
    std::function<void()> then_;
};

int& afterPointing(int& argc, char** argv) {
    pointAtWindowSystem(argc, argv);
    installFontsSoon();
    toolkitMessages = qInstallMessageHandler(noDisplayIsNoCrash);
    return argc;
}

} // namespace

struct Toolkit::State {
    State(int& argc, char** argv) : app(afterPointing(argc, argv), argv) {}
    QApplication app;
    RealClock clock;
    std::unique_ptr<FirstFrame> firstFrame;
};

Toolkit::Toolkit(int& argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {
    qInstallMessageHandler(toolkitMessages);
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
    awaitFonts();
}

Clock& Toolkit::clock() {
    return state_->clock;
}

std::string Toolkit::programPath() const {
    return QCoreApplication::applicationFilePath().toStdString();
}

void Toolkit::afterFirstFrame(std::function<void()> then) {
    state_->firstFrame = std::make_unique<FirstFrame>(std::move(then));
}

std::string Toolkit::dataDir() const {
    const QDir beside(QCoreApplication::applicationDirPath());
    if (beside.exists(QStringLiteral("sounds"))) {
        return beside.path().toStdString();
    }
    return QDir::cleanPath(beside.filePath(QStringLiteral(ZVORTAN_INSTALLED_DATA))).toStdString();
}

} // namespace platform
