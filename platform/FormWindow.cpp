/*
 * Turns the toolkit's events on one window into work on its form. Painting walks the form's
 * components in list order and hit testing walks the same list backwards, so the element painted
 * last is the first to take a click. A left press is remembered in pressed_ and
 * pressedOnBackground_, and the next left release uses up both to decide whether a click happened.
 * Click and close handlers go through the application's dispatch, while keys go straight to the
 * form.
 */
#include "platform/FormWindow.h"

#include "platform/Application.h"
#include "platform/ControlPainter.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <utility>

namespace platform {

namespace {

int virtualKey(int qtKey) {
    switch (qtKey) {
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
        // Qt's codes for letters and digits are their upper-case ASCII values, as virtual key
        // codes are, so they pass unchanged: Qt::Key_A is 0x41 in both.
        if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) ||
            (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
            return qtKey;
        return 0;
    }
}

} // namespace

FormWindow::FormWindow(TForm& form) : form_(form) {
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so paintEvent must cover the whole
    // exposed region itself, which its fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FormWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setClipRegion(event->region());
    p.fillRect(rect(), toQColor(form_.Color, palette()));
    ControlPainter painter(p, *this, form_.Color, pressed_);
    for (Component* c : form_.components()) {
        auto* control = dynamic_cast<Control*>(c);
        if (control && control->Visible && !control->isWidget())
            painter.paint(*control);
    }
    form_.app().framePainted();
}

void FormWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    pressed_ = controlAt(e->position().toPoint());
    pressedOnBackground_ = pressed_ == nullptr;
    if (pressed_)
        update(rectOf(*pressed_));
}

void FormWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    Control* target = controlAt(e->position().toPoint());
    // Both marks are cleared before any handler runs and whatever the outcome, so a press never
    // counts for a later release.
    Control* pressed = std::exchange(pressed_, nullptr);
    const bool onBackground = std::exchange(pressedOnBackground_, false);
    if (pressed)
        update(rectOf(*pressed));
    Application& app = form_.app();
    // Pressing one element and releasing on another clicks neither: target differs from pressed,
    // and onBackground is false. The rect() test below matters because a drag can end outside the
    // window, where target is null too.
    if (pressed && target == pressed) {
        if (pressed->OnClick)
            app.dispatch(pressed->OnClick);
    } else if (onBackground && !target && rect().contains(e->position().toPoint())) {
        if (form_.OnClick)
            app.dispatch(form_.OnClick);
    }
}

void FormWindow::mouseMoveEvent(QMouseEvent* e) {
    // Over bare background controlAt gives null, which the cast passes on, so the arrow returns.
    auto* image = dynamic_cast<Image*>(controlAt(e->position().toPoint()));
    setCursor(image && image->Cursor == Cursor::HandPoint ? Qt::PointingHandCursor
                                                          : Qt::ArrowCursor);
}

void FormWindow::keyPressEvent(QKeyEvent* e) {
    form_.keyDown(virtualKey(e->key()), e->isAutoRepeat());
}

void FormWindow::closeEvent(QCloseEvent* e) {
    // The model decides: the main screen ends the program, others hide.
    e->ignore();
    form_.app().dispatch([this] { form_.Close(); });
}

Control* FormWindow::controlAt(QPoint p) const {
    const auto& all = form_.components();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        auto* control = dynamic_cast<Control*>(*it);
        if (control && control->Visible && !control->isWidget() && control->contains(p.x(), p.y()))
            return control;
    }
    return nullptr;
}

} // namespace platform
