// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/private/FormWindow.h"

#include "platform/base/Services.h"
#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/input/KeyMap.h"
#include "platform/view/private/ControlPainter.h"
#include "platform/view/private/FormWidgets.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <utility>

namespace platform {

namespace {

// Paints a form's plain controls and turns mouse, key and close events into calls on the form, its
// handlers or the view's callbacks. Controls are measured in layout pixels and events arrive in
// window pixels; toWindow and toClient convert between them through scale_ and origin(). A press
// is remembered until the release, which decides whether it was a click. The division here rounds
// down, not toward zero: at scale 2 a point at -1 maps to -1, outside the form, where plain
// division would give 0, inside it.
int floorDiv(int a, int b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

} // namespace

FormWindow::FormWindow(TForm& form) : form_(form) {
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hovering.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // exposed region itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FormWindow::setScale(int scale, bool centred) {
    if (scale == scale_ && centred == centred_) {
        return;
    }
    scale_ = scale;
    centred_ = centred;
    unscaled_ = QImage();
    update();
}

QSize FormWindow::clientSize() const {
    return QSize(std::max(0, form_.ClientWidth()), std::max(0, form_.ClientHeight()));
}

QPoint FormWindow::origin() const {
    if (!centred_) {
        return QPoint();
    }
    // A 640 by 480 client at scale 2 on a 1920 by 1080 display leaves 640 by 120 to spare, so the
    // origin is (320, 60).
    const QSize spare = size() - clientSize() * scale_;
    return QPoint(spare.width() / 2, spare.height() / 2);
}

QRect FormWindow::toWindow(QRect client) const {
    return QRect(origin() + client.topLeft() * scale_, client.size() * scale_);
}

QPoint FormWindow::toClient(QPoint window) const {
    const QPoint p = window - origin();
    return QPoint(floorDiv(p.x(), scale_), floorDiv(p.y(), scale_));
}

void FormWindow::paintElements(QPainter& p, QRect ground) {
    p.fillRect(ground, toQColor(form_.Color, palette()));
    ControlPainter painter(p, *this, form_.Color, pressed_);
    // Components are painted in list order, later ones over earlier ones; controlAt relies on
    // this.
    for (Component* c : form_.components()) {
        auto* control = dynamic_cast<Control*>(c);
        if (control && control->Visible && !control->isWidget()) {
            painter.paint(*control);
        }
    }
}

void FormWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (scale_ == 1 && !centred_) {
        p.setClipRegion(event->region());
        paintElements(p, rect());
        return;
    }
    const QRect area = toWindow(QRect(QPoint(), clientSize()));
    const QColor around = centred_ ? QColor(Qt::black) : toQColor(form_.Color, palette());
    for (const QRect& r : event->region() - area) {
        p.fillRect(r, around);
    }
    // The client area at its own size, then each pixel as a block: what a
    // zoom 1 window shows, pixel for pixel, only bigger.
    const QRect wanted = event->rect() & area;
    if (!wanted.isEmpty()) {
        const QPoint from = toClient(wanted.topLeft());
        const QPoint to = toClient(wanted.bottomRight());
        // A layout pixel touched in part is redrawn whole. At scale 3 with the origin at 0, window
        // columns 4 to 10 become client columns 1 to 3, which are drawn back over columns 3 to 11.
        const QRect dirty = QRect(from, to) & QRect(QPoint(), clientSize());
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(clientSize()) * ratio).toSize();
        // The image is kept between paints and made again when the client size or the screen's
        // pixel ratio changes: 640 by 480 at ratio 1.5 needs 960 by 720.
        if (unscaled_.size() != pixels || unscaled_.devicePixelRatioF() != ratio) {
            unscaled_ = QImage(pixels, QImage::Format_RGB32);
            unscaled_.setDevicePixelRatio(ratio);
        }
        {
            // The block ends this painter before the image is drawn from.
            QPainter q(&unscaled_);
            q.setClipRect(dirty);
            paintElements(q, dirty);
        }
        // The source is counted in the image's own pixels, hence the ratio; the target is in
        // window coordinates.
        const QRectF source(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio);
        p.drawImage(QRectF(toWindow(dirty)), unscaled_, source);
    }
}

void FormWindow::resizeEvent(QResizeEvent*) {
    if (resized) {
        resized();
    }
}

void FormWindow::mousePressEvent(QMouseEvent* e) {
    hideFocusCues(*this);
    if (e->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = controlAt(toClient(e->position().toPoint()));
    // A null pressed_ alone could not tell a press on the background from no press at all.
    pressedOnBackground_ = pressed_ == nullptr;
    if (pressed_) {
        update(toWindow(rectOf(*pressed_)));
    }
}

void FormWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = toClient(e->position().toPoint());
    Control* target = controlAt(at);
    // Both marks are cleared before anything is dispatched, so the button is repainted raised and
    // no press is left pending.
    Control* pressed = std::exchange(pressed_, nullptr);
    const bool onBackground = std::exchange(pressedOnBackground_, false);
    if (pressed) {
        update(toWindow(rectOf(*pressed)));
    }
    Dispatcher& dispatcher = form_.services().dispatcher();
    // A click needs press and release on the same control; sliding off cancels it. The form's own
    // click likewise needs both on the background.
    if (pressed && target == pressed) {
        if (pressed->OnClick) {
            dispatcher.dispatch(pressed->OnClick);
        }
    } else if (onBackground && !target && onScreen(e->position().toPoint())) {
        if (form_.OnClick) {
            dispatcher.dispatch(form_.OnClick);
        }
    }
}

void FormWindow::mouseMoveEvent(QMouseEvent* e) {
    // A control lying over an image is found first and hides the image's hand cursor; with no
    // control the cast gives null and the arrow is set.
    auto* image = dynamic_cast<Image*>(controlAt(toClient(e->position().toPoint())));
    setCursor(image && image->Cursor == Cursor::HandPoint ? Qt::PointingHandCursor
                                                          : Qt::ArrowCursor);
}

void FormWindow::keyPressEvent(QKeyEvent* e) {
    Dispatcher& dispatcher = form_.services().dispatcher();
    // Shared keys are tested before the game's. Once matched, a key stops here, even when it
    // repeats or has no callback, so the form never sees it.
    if (keyCardKey(e->key(), e->modifiers())) {
        if (!e->isAutoRepeat() && keyCardPressed) {
            dispatcher.dispatch([this] { keyCardPressed(); });
        }
        return;
    }
    if (const auto key = viewKey(e->key(), e->modifiers())) {
        if (!e->isAutoRepeat() && viewKeyPressed) {
            dispatcher.dispatch([this, key] { viewKeyPressed(*key); });
        }
        return;
    }
    if (const auto key = soundKey(e->key(), e->modifiers())) {
        // Held down, the level keeps stepping; the sound is not switched on and off.
        if ((*key != SoundKey::Mute || !e->isAutoRepeat()) && soundKeyPressed) {
            dispatcher.dispatch([this, key] { soundKeyPressed(*key); });
        }
        return;
    }
    form_.keyDown(gameKey(e->key()), e->isAutoRepeat());
}

void FormWindow::closeEvent(QCloseEvent* e) {
    // The model decides: the main screen ends the program, others hide.
    e->ignore();
    form_.services().dispatcher().dispatch([this] { form_.Close(); });
}

bool FormWindow::onScreen(QPoint window) const {
    if (scale_ == 1 && !centred_) {
        return rect().contains(window);
    }
    // Only the client area is drawn zoomed: the rest is no part of the screen.
    return QRect(QPoint(), clientSize()).contains(toClient(window));
}

Control* FormWindow::controlAt(QPoint p) const {
    // A control may reach past the client area, but when zoomed or centred that part is not drawn
    // and must not take the mouse.
    if ((scale_ != 1 || centred_) && !QRect(QPoint(), clientSize()).contains(p)) {
        return nullptr;
    }
    const auto& all = form_.components();
    // Searched from the end, so that where controls overlap the one painted last, on top, is
    // found.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        auto* control = dynamic_cast<Control*>(*it);
        if (control && control->Visible && !control->isWidget() &&
            control->contains(p.x(), p.y())) {
            return control;
        }
    }
    return nullptr;
}

} // namespace platform
