// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Push buttons and text boxes are real toolkit widgets, children of the
// screen's window and always above what it paints. Platform sources only.

class QRect;
class QWidget;

namespace platform {

class Dispatcher;
class Control;

// The widget for `control` on `window`, its clicks sent through `dispatcher`;
// nullptr for an element the window paints itself.
QWidget* makeWidget(const Control& control, QWidget& window, Dispatcher& dispatcher);
// Visibility and caption as the element has them now, at `place` in the
// window, which draws every layout pixel `scale` times over.
void syncWidget(QWidget& widget, const Control& control, const QRect& place, int scale);

} // namespace platform
