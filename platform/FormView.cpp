/*
 * Keeps a Qt window in step with a form. Push buttons and text boxes become child widgets, while
 * the window paints the other controls itself. For those, painted_ remembers the rectangle each
 * one last filled, so that a change repaints both the old place and the new. The first present
 * records the starting rectangles, and changes to painted controls before then need no repaint.
 */
#include "platform/FormView.h"

#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/ControlPainter.h"
#include "platform/Controls.h"
#include "platform/FontFaces.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/FormWidgets.h"
#include "platform/FormWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace platform {

FormView::FormView(TForm& form) : form_(form), window_(std::make_unique<FormWindow>(form)) {
    // Buttons and text boxes write in the screen's own font.
    window_->setFont(toQFont(form_.Font));
    syncWindow();
    if (!form_.Icon.empty()) {
        const QIcon icon(QPixmap::fromImage(Bitmap::builtIn(form_.Icon)->keyed()));
        window_->setWindowIcon(icon);
        // The main screen's icon stands for the whole program too.
        if (&form_ == form_.app().MainForm()) {
            QApplication::setWindowIcon(icon);
        }
    }
}

// Defaulted here, where FormWindow is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
FormView::~FormView() = default;

QWidget* FormView::window() const {
    return window_.get();
}

QWidget* FormView::widgetFor(const Control& control) {
    buildWidgets();
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
}

void FormView::syncWindow() {
    // CustomizeWindowHint drops Qt's default title-bar buttons, so only those added below appear.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    const BorderIcons& icons = form_.BorderIcons;
    if (icons.SystemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (icons.Minimize) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (icons.Maximize) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    // Qt hides a visible window when its flags are set, so they are set only when they differ.
    if (window_->windowFlags() != flags) {
        window_->setWindowFlags(flags);
    }
    window_->setWindowTitle(QString::fromStdString(form_.Caption));
    const QSize client(std::max(0, form_.ClientWidth()), std::max(0, form_.ClientHeight()));
    if (form_.FixedSize) {
        window_->setFixedSize(client);
    } else {
        window_->resize(client);
    }
}

void FormView::present() {
    // Fonts may still be loading on a background thread, and text must not be measured or drawn
    // for the screen before they are in. Later calls return at once.
    awaitFonts();
    if (!shownBefore_) {
        shownBefore_ = true;
        buildWidgets();
        // Until now nothing was on the screen to repaint where a control moves.
        for (Component* c : form_.components()) {
            auto* control = dynamic_cast<Control*>(c);
            if (control && !control->isWidget()) {
                painted_[control] = control->Visible ? rectOf(*control) : QRect();
            }
        }
        // On the primary monitor, which need not stand at the desktop's top left.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect monitor = screen->geometry();
            // A monitor starting at x 1920 and 1920 wide puts a form 800 wide at 1920 + 560 =
            // 2480. A form larger than the monitor starts at its top left edge instead of off it.
            window_->move(monitor.x() + std::max(0, (monitor.width() - form_.Width) / 2),
                          monitor.y() + std::max(0, (monitor.height() - form_.Height) / 2));
        }
    }
    window_->show();
    raise();
}

void FormView::conceal() {
    window_->hide();
}

void FormView::raise() {
    window_->raise();
    window_->activateWindow();
}

void FormView::buildWidgets() {
    // The flag is set before the work, so the widgets are made once, whether present or widgetFor
    // asks first.
    if (std::exchange(widgetsBuilt_, true)) {
        return;
    }
    for (Component* c : form_.components()) {
        auto* control = dynamic_cast<Control*>(c);
        if (!control || !control->isWidget()) {
            continue;
        }
        if (QWidget* widget = makeWidget(*control, *window_, form_.app().dispatcher())) {
            widgets_[control] = widget;
            syncWidget(*widget, *control);
        }
    }
}

void FormView::controlChanged(const Control& control) {
    if (control.isWidget()) {
        // A widget not made yet needs no update: buildWidgets syncs it from the control's current
        // values.
        if (auto it = widgets_.find(&control); it != widgets_.end()) {
            syncWidget(*it->second, control);
        }
        return;
    }
    if (!shownBefore_) {
        return;
    }
    const QRect now = control.Visible ? rectOf(control) : QRect();
    // An empty rectangle stands for nothing drawn. Hiding a control therefore repaints only its
    // old place, showing it only the new one, and moving it both.
    auto it = painted_.try_emplace(&control, QRect()).first;
    if (!it->second.isEmpty()) {
        window_->update(inkWithin(control, it->second));
    }
    if (!now.isEmpty()) {
        window_->update(inkWithin(control, now));
    }
    it->second = now;
}

} // namespace platform
