// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Draws the elements a screen's window paints itself (all but the toolkit
// widgets), each by its kind. Platform sources only.

#include "platform/base/Types.h"
#include "platform/elements/Controls.h"

#include <QColor>
#include <QPalette>
#include <QRect>

class QPainter;
class QWidget;

namespace platform {

QColor toQColor(Color c, const QPalette& palette);
QRect rectOf(const Control& c);
// What of `at` (where the element is or was) its paint reaches: a line
// paints one column whatever its width.
QRect inkWithin(const Control& c, QRect at);

class ControlPainter final : private ControlVisitor {
public:
    // `window` lends its palette and style; `pressed` is the element the
    // pointer holds down, if any.
    ControlPainter(QPainter& painter, const QWidget& window, Color background,
                   const Control* pressed);

    void paint(const Control& control) { control.accept(*this); }

private:
    void visit(const Label& label) override;
    void visit(const Image& image) override;
    void visit(const Line& line) override;
    void visit(const SpeedButton& button) override;
    // Toolkit widgets draw themselves.
    void visit(const Button&) override {}
    void visit(const Memo&) override {}

    QPainter& p_;
    const QWidget& window_;
    QColor background_;
    const Control* pressed_;
};

} // namespace platform
