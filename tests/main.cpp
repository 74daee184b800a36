#include "platform/Fonts.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler toolkitDefault = nullptr;

// The headless platform can't raise windows and says so every time.
void quietHeadless(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support raise")))
        return;
    toolkitDefault(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    // Headless unless a test run asks for a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    toolkitDefault = qInstallMessageHandler(quietHeadless);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::installFonts(ZVORTAN_FONTS_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
