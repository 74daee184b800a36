// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/FormWindow.h"

#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/program/Application.h"
#include "platform/view/ControlPainter.h"
#include "platform/view/FormWidgets.h"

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

// A Russian layout turns the letter keys into Cyrillic ones. The game's
// letter keys go by the key itself, so each Cyrillic letter counts as the
// Latin one on the same key of the standard ЙЦУКЕН layout.
int latinKey(int qtKey) {
    static constexpr std::pair<char16_t, char> kSameKey[] = {
        {u'Й', 'Q'}, {u'Ц', 'W'}, {u'У', 'E'}, {u'К', 'R'}, {u'Е', 'T'}, {u'Н', 'Y'}, {u'Г', 'U'},
        {u'Ш', 'I'}, {u'Щ', 'O'}, {u'З', 'P'}, {u'Ф', 'A'}, {u'Ы', 'S'}, {u'В', 'D'}, {u'А', 'F'},
        {u'П', 'G'}, {u'Р', 'H'}, {u'О', 'J'}, {u'Л', 'K'}, {u'Д', 'L'}, {u'Я', 'Z'}, {u'Ч', 'X'},
        {u'С', 'C'}, {u'М', 'V'}, {u'И', 'B'}, {u'Т', 'N'}, {u'Ь', 'M'},
    };
    for (const auto& [cyrillic, latin] : kSameKey) {
        if (qtKey == cyrillic) {
            return latin;
        }
    }
    return qtKey;
}

int virtualKey(int qtKey) {
    switch (latinKey(qtKey)) {
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_F2:
        return VK_F2;
    case Qt::Key_Pause:
        return VK_PAUSE;
    default:
        if (const int latin = latinKey(qtKey); (latin >= Qt::Key_A && latin <= Qt::Key_Z) ||
                                               (latin >= Qt::Key_0 && latin <= Qt::Key_9)) {
            return latin;
        }
        return 0;
    }
}

// The keys that zoom and switch fullscreen, on every screen: Ctrl with
// Plus (or Equals, its unshifted key), Minus or 0, and F11.
std::optional<ViewKey> viewKey(const QKeyEvent& e) {
    const Qt::KeyboardModifiers mods =
        e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (e.key() == Qt::Key_F11 && mods == Qt::NoModifier) {
        return ViewKey::Fullscreen;
    }
    if (mods != Qt::ControlModifier) {
        return std::nullopt;
    }
    switch (e.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return ViewKey::ZoomIn;
    case Qt::Key_Minus:
        return ViewKey::ZoomOut;
    case Qt::Key_0:
        return ViewKey::ZoomReset;
    default:
        return std::nullopt;
    }
}

// The keys for how loud the game is, on every screen: M turns the sound off
// and on, Plus and Minus (the keypad's too) step the level. Equals counts as
// Plus, being its unshifted key on common layouts, and Underscore as Minus
// for a Shift still held from it. With Ctrl they zoom instead.
std::optional<SoundKey> soundKey(const QKeyEvent& e) {
    const Qt::KeyboardModifiers mods =
        e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (mods != Qt::NoModifier) {
        return std::nullopt;
    }
    switch (latinKey(e.key())) {
    case Qt::Key_M:
        return SoundKey::Mute;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return SoundKey::Louder;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return SoundKey::Quieter;
    default:
        return std::nullopt;
    }
}

int floorDiv(int a, int b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

} // namespace

FormWindow::FormWindow(TForm& form) : form_(form) {
    setMouseTracking(true);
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
        const QRect dirty = QRect(from, to) & QRect(QPoint(), clientSize());
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(clientSize()) * ratio).toSize();
        if (unscaled_.size() != pixels || unscaled_.devicePixelRatioF() != ratio) {
            unscaled_ = QImage(pixels, QImage::Format_RGB32);
            unscaled_.setDevicePixelRatio(ratio);
        }
        {
            QPainter q(&unscaled_);
            q.setClipRect(dirty);
            paintElements(q, dirty);
        }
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
    Control* pressed = std::exchange(pressed_, nullptr);
    const bool onBackground = std::exchange(pressedOnBackground_, false);
    if (pressed) {
        update(toWindow(rectOf(*pressed)));
    }
    Dispatcher& dispatcher = form_.app().dispatcher();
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
    auto* image = dynamic_cast<Image*>(controlAt(toClient(e->position().toPoint())));
    setCursor(image && image->Cursor == Cursor::HandPoint ? Qt::PointingHandCursor
                                                          : Qt::ArrowCursor);
}

void FormWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
        if (!e->isAutoRepeat()) {
            form_.app().dispatcher().dispatch(
                [&app = form_.app(), &form = form_] { app.showKeyCard(form); });
        }
        return;
    }
    if (const auto key = viewKey(*e)) {
        if (!e->isAutoRepeat()) {
            form_.app().dispatcher().dispatch([&app = form_.app(), key] { app.viewKey(*key); });
        }
        return;
    }
    if (const auto key = soundKey(*e)) {
        // Held down, the level keeps stepping; the sound is not switched on and off.
        if (*key != SoundKey::Mute || !e->isAutoRepeat()) {
            form_.app().dispatcher().dispatch(
                [&app = form_.app(), &form = form_, key] { app.soundKey(*key, form); });
        }
        return;
    }
    form_.keyDown(virtualKey(e->key()), e->isAutoRepeat());
}

void FormWindow::closeEvent(QCloseEvent* e) {
    // The model decides: the main screen ends the program, others hide.
    e->ignore();
    form_.app().dispatcher().dispatch([this] { form_.Close(); });
}

bool FormWindow::onScreen(QPoint window) const {
    if (scale_ == 1 && !centred_) {
        return rect().contains(window);
    }
    // Only the client area is drawn zoomed: the rest is no part of the screen.
    return QRect(QPoint(), clientSize()).contains(toClient(window));
}

Control* FormWindow::controlAt(QPoint p) const {
    if ((scale_ != 1 || centred_) && !QRect(QPoint(), clientSize()).contains(p)) {
        return nullptr;
    }
    const auto& all = form_.components();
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
