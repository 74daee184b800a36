// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Push buttons and text boxes are real toolkit widgets, children of the
// screen's window and always above what it paints. Platform sources only.

#include "platform/base/Types.h"

class QRect;
class QSize;
class QString;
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

// A mouse press on the window: the focused push button's frame goes until
// the keyboard is used on the buttons again.
void hideFocusCues(QWidget& window);

// The notice's colours and face, which the key card shares: a hint-coloured
// box, readable on every screen's background, in the game's caption face.
constexpr Color kNoticeInk = clBlack;
constexpr Color kNoticeGround = 0xFFFFE1;
Font noticeFace(int height, bool bold);

// A short caption that stands above every element and widget of `window`
// (the sound level), ignoring the mouse and never taking the focus.
QWidget* makeNotice(QWidget& window);
// The layout pixels it needs for `text`.
QSize noticeSize(const QWidget& notice, const QString& text);
void syncNoticeWidget(QWidget& notice, const QString& text, const QRect& place, int scale);

} // namespace platform
