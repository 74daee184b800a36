// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The toolkit window behind a screen: paints its elements in layout order and
// takes the player's clicks, keys and closes to the screen's handlers.
// Platform sources only.

#include <QImage>
#include <QRect>
#include <QWidget>

#include "platform/input/KeyMap.h"

#include <functional>

namespace platform {

class Control;
class TForm;

class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm& form);

    // Every layout pixel is drawn as a `scale` x `scale` block; a `centred`
    // client area stands in the middle of the window, on black.
    void setScale(int scale, bool centred);
    int scale() const { return scale_; }
    QSize clientSize() const;
    // Where a rectangle of the client area lies in the window.
    QRect toWindow(QRect client) const;
    // The client point under a window point (outside the area when there is none).
    QPoint toClient(QPoint window) const;
    // Runs when the window's size has changed, once its children may need placing anew.
    std::function<void()> resized;
    // What the keys every screen shares do, as handlers of this screen.
    std::function<void(ViewKey)> viewKeyPressed;
    std::function<void(SoundKey)> soundKeyPressed;
    std::function<void()> keyCardPressed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void paintElements(QPainter& p, QRect ground);
    // The client area's top-left in the window.
    QPoint origin() const;
    // Whether a window point is on the screen's own background.
    bool onScreen(QPoint window) const;
    // The topmost visible painted element under client point `p`.
    Control* controlAt(QPoint p) const;

    TForm& form_;
    Control* pressed_ = nullptr;
    bool pressedOnBackground_ = false;
    int scale_ = 1;
    bool centred_ = false;
    // A zoomed window paints the client area at its own size first.
    QImage unscaled_;
};

} // namespace platform
