// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Types.h"

#include <QSize>
#include <QString>

#include <vector>

class QWidget;

namespace platform {

// One line of the card: the keys (and the pad's buttons) and what they do.
struct KeyCardLine {
    QString keys;
    QString what;
};

// The card's widget, shown in the middle of a screen's window and drawn as
// the volume notice is: at the screen's size, then zoomed with it. It goes
// with the window, or when deleted.
QWidget* makeKeyCardView(QWidget& window, std::vector<KeyCardLine> lines);

// The face of the keys (bold) and of what they do.
Font keyCardFace(bool bold);

// The card's size at zoom 1, in the screen's own pixels.
QSize keyCardSize(const std::vector<KeyCardLine>& lines);

} // namespace platform
