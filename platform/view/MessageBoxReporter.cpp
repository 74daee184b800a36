// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/MessageBoxReporter.h"

#include "platform/base/Translation.h"
#include "platform/media/Fonts.h"

#include <QMessageBox>

namespace platform {

void MessageBoxReporter::showError(const std::string& title, const std::string& text) {
    awaitFonts();
    installToolkitLanguage();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok);
    // Runs its own event loop, so the caller continues only after the box is closed.
    box.exec();
}

// Shows the same box and returns once it is closed, without ending the program itself.
void MessageBoxReporter::showFatal(const std::string& title, const std::string& text) {
    showError(title, text);
}

} // namespace platform
