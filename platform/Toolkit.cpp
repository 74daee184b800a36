/*
 * Owns the QApplication and the clock for a run, and finds the data folder by looking for sounds
 * beside the program before falling back to the installed path.
 */
#include "platform/Toolkit.h"

#include "platform/Fonts.h"
#include "platform/RealClock.h"

#include <QApplication>
#include <QDir>

namespace platform {

struct Toolkit::State {
    // QApplication keeps the reference to argc, so the caller's argc and argv must outlive this
    // object.
    State(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
    RealClock clock;
};

Toolkit::Toolkit(int& argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {
    // Screens hide and show each other; only closing the intro ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // dataDir() asks Qt for the program's folder, which needs the QApplication already made in
    // state_.
    installFonts(QString::fromStdString(dataDir()) + "/fonts");
}

Toolkit::~Toolkit() = default;

Clock& Toolkit::clock() {
    return state_->clock;
}

std::string Toolkit::programPath() const {
    return QCoreApplication::applicationFilePath().toStdString();
}

std::string Toolkit::dataDir() const {
    const QDir beside(QCoreApplication::applicationDirPath());
    if (beside.exists(QStringLiteral("sounds")))
        return beside.path().toStdString();
    return QDir::cleanPath(beside.filePath(QStringLiteral(ZVORTAN_INSTALLED_DATA))).toStdString();
}

} // namespace platform
