#include "platform/Toolkit.h"

#include "platform/Fonts.h"
#include "platform/RealClock.h"

#include <QApplication>

namespace platform {

struct Toolkit::State {
    State(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
    RealClock clock;
};

Toolkit::Toolkit(int& argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {
    // Screens hide and show each other; only closing the intro ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    installFonts(QCoreApplication::applicationDirPath() + "/fonts");
}

Toolkit::~Toolkit() = default;

Clock& Toolkit::clock() {
    return state_->clock;
}

std::string Toolkit::programPath() const {
    return QCoreApplication::applicationFilePath().toStdString();
}

std::string Toolkit::programDir() const {
    return QCoreApplication::applicationDirPath().toStdString();
}

} // namespace platform
