// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/FormView.h"

#include "platform/base/Services.h"
#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/media/Bitmap.h"
#include "platform/media/FontFaces.h"
#include "platform/media/Fonts.h"
#include "platform/view/private/ControlPainter.h"
#include "platform/view/private/FormWidgets.h"
#include "platform/view/private/FormWindow.h"
#include "platform/view/private/WindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Keeps a form's native window in step with the form. The constructor registers the view as the
// form's observer, and the form's changes then arrive as calls that sync, show, hide or raise the
// window. Controls that are widgets are tracked in widgets_; the others are painted by the window
// and their last place is kept in painted_, so that a change can repaint both the old and the new
// place. The view holds the program's mode_ by reference, so a change there takes effect through
// rescale, which sizes the window again and then moves it from the place and scale it had before.
FormView::FormView(TForm& form, const ViewMode& mode, const SharedKeys& keys, FormView* parent)
    : form_(form), mode_(mode), parent_(parent), window_(std::make_unique<FormWindow>(form)) {
    // In fullscreen a resize shifts the origin of the centred client area, so the widgets must be
    // placed again. Until they are built the map is empty and the call is harmless.
    window_->resized = [this] { syncWidgets(); };
    window_->viewKeyPressed = keys.view;
    if (keys.sound) {
        // The callback is copied, so keys need not outlive the constructor; the form is held by
        // reference and must outlive the window.
        window_->soundKeyPressed = [sound = keys.sound, &form](SoundKey key) { sound(key, form); };
    }
    if (keys.keyCard) {
        window_->keyCardPressed = [keyCard = keys.keyCard, &form] { keyCard(form); };
    }
    form_.setObserver(this);
    // Buttons and text boxes write in the screen's own font.
    window_->setFont(toQFont(form_.Font));
    syncWindow();
    if (!form_.Icon.empty()) {
        const QIcon icon(QPixmap::fromImage(Bitmap::builtIn(form_.Icon)->keyed()));
        window_->setWindowIcon(icon);
        // The main screen's icon stands for the whole program too.
        if (form_.isMain()) {
            QApplication::setWindowIcon(icon);
        }
    }
}

FormView::~FormView() {
    // The form must still be alive here; without this it would go on calling a destroyed view.
    form_.setObserver(nullptr);
}

QWidget* FormView::window() const {
    return window_.get();
}

QWidget* FormView::widgetFor(const Control& control) {
    buildWidgets();
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
}

void FormView::syncWindow() {
    // A chooser is a dialog to the window system: only a dialog is kept
    // above the window it belongs to.
    Qt::WindowFlags flags = (form_.PopupParent ? Qt::Dialog : Qt::Window) |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    const BorderIcons& icons = form_.BorderIcons;
    // Every screen may be closed (see CloseAsking); the toolkit gives
    // whatever may be closed a system menu too, and would make the window
    // again at every zoom if it were asked otherwise.
    const CloseAsking asking = icons.SystemMenu ? CloseAsking::Never : closeAsking();
    hideCloseUnderIcewm_ = asking == CloseAsking::AskAndHideUnderIcewm;
    if (icons.SystemMenu || asking != CloseAsking::Never) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (icons.Minimize) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (icons.Maximize) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    // Setting the flags hides a visible window, so it is done only when they differ.
    if (window_->windowFlags() != flags) {
        window_->setWindowFlags(flags);
    }
    window_->setWindowTitle(QString::fromStdString(form_.Caption));
    const int s = scale();
    const bool fills = fillsDisplay();
    // The scale goes in before the size changes, because a resize event runs syncWidgets, which
    // places widgets by the window's scale.
    window_->setScale(s, fills);
    const Qt::WindowStates state = window_->windowState();
    if (fills) {
        // A form with FixedSize has its limits pinned to the windowed size; they are lifted so
        // that the window can grow to the display.
        window_->setMinimumSize(0, 0);
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (!(state & Qt::WindowFullScreen)) {
            window_->setWindowState(state | Qt::WindowFullScreen);
        }
    } else {
        if (state & Qt::WindowFullScreen) {
            window_->setWindowState(state & ~Qt::WindowFullScreen);
        }
        const QSize client = window_->clientSize() * s;
        if (form_.FixedSize) {
            window_->setFixedSize(client);
        } else {
            window_->resize(client);
        }
    }
    // No resize event comes when the size stays the same, so the widgets are synced here in any
    // case.
    syncWidgets();
}

int FormView::scale() const {
    if (!mode_.fullscreen) {
        return mode_.zoom;
    }
    // A chooser takes its parent's scale, not one fitted to its own client area, so that layout
    // pixels are equally big in both windows.
    if (parent_) {
        return parent_->scale();
    }
    return fittingScale();
}

bool FormView::fillsDisplay() const {
    return mode_.fullscreen && !parent_;
}

int FormView::fittingScale() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize client = window_->clientSize();
    if (!screen || client.isEmpty()) {
        return 1;
    }
    const QSize display = screen->geometry().size();
    // A 640 by 480 client on a 1920 by 1080 display gives min(3, 2) = 2. A client larger than the
    // display divides to 0, which is raised to 1.
    return std::max(1,
                    std::min(display.width() / client.width(), display.height() / client.height()));
}

QSize FormView::outerSize(int scale) const {
    return window_->clientSize() * scale + QSize(kFrameWidth, kFrameHeight);
}

QPoint FormView::centred(int scale) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return window_->pos();
    }
    // On the primary monitor, which need not stand at the desktop's top left.
    const QRect monitor = screen->geometry();
    // An outer size of 800 by 600 on a 1920 by 1080 monitor leaves 1120 by 480 to spare, so the
    // window stands 560 right and 240 down from the monitor's corner. A window too big for the
    // monitor starts at that corner.
    const QSize spare = monitor.size() - outerSize(scale);
    return monitor.topLeft() +
           QPoint(std::max(0, spare.width() / 2), std::max(0, spare.height() / 2));
}

void FormView::present() {
    awaitFonts();
    if (!shownBefore_) {
        shownBefore_ = true;
        buildWidgets();
        // Until now nothing was on the screen to repaint where a control moves.
        for (Component* c : form_.components()) {
            auto* control = dynamic_cast<Control*>(c);
            if (control && !control->isWidget()) {
                // A hidden control is recorded as an empty rectangle, so controlChanged finds no
                // old place to repaint when it appears.
                painted_[control] = control->Visible ? rectOf(*control) : QRect();
            }
        }
        placedScale_ = scale();
        // A move would end fullscreen.
        if (!fillsDisplay()) {
            window_->move(centred(placedScale_));
        }
        // A form first shown in fullscreen has no earlier place to return to, so rescale is given
        // the one it would have had at the windowed zoom.
        if (mode_.fullscreen) {
            windowedAt_ = centred(mode_.zoom);
        }
    }
    tieToParent();
    if (hideCloseUnderIcewm_) {
        noCloseButtonUnderIcewm(*window_);
    }
    window_->show();
    raise();
}

void FormView::tieToParent() {
    if (tied_ || !parent_) {
        return;
    }
    tied_ = true;
    // Native windows now, so that the tie is there when the chooser is mapped.
    window_->winId();
    QWidget* parent = parent_->window();
    // windowHandle() is null until winId() has made the native window, so both windows need the
    // call before they are tied.
    parent->winId();
    window_->windowHandle()->setTransientParent(parent->windowHandle());
}

void FormView::rescale() {
    const QSize before = outerSize(placedScale_);
    // Read before syncWindow, since going fullscreen or back can change the position.
    const QPoint was = window_->pos();
    syncWindow();
    window_->update();
    if (!shownBefore_) {
        return;
    }
    const int now = scale();
    if (fillsDisplay()) {
        // Stored only when empty: a second rescale during fullscreen would otherwise overwrite the
        // windowed place with the fullscreen one.
        if (!windowedAt_) {
            windowedAt_ = was;
        }
    } else if (mode_.fullscreen) {
        // A chooser over its mode screen, wherever it stood before.
        if (!windowedAt_) {
            windowedAt_ = was;
        }
        window_->move(centred(now));
    } else if (windowedAt_) {
        window_->move(*windowedAt_);
        // Cleared so that the next switch to fullscreen records a fresh place.
        windowedAt_.reset();
    } else {
        // Zoomed about its middle: a centred screen stays centred.
        const QSize grown = outerSize(now) - before;
        const QPoint at = was == centred(placedScale_)
                              ? centred(now)
                              : was - QPoint(grown.width() / 2, grown.height() / 2);
        window_->move(std::max(0, at.x()), std::max(0, at.y()));
    }
    placedScale_ = now;
}

void FormView::conceal() {
    window_->hide();
}

void FormView::raise() {
    window_->raise();
    window_->activateWindow();
}

void FormView::buildWidgets() {
    if (std::exchange(widgetsBuilt_, true)) {
        return;
    }
    for (Component* c : form_.components()) {
        auto* control = dynamic_cast<Control*>(c);
        if (!control || !control->isWidget()) {
            continue;
        }
        if (QWidget* widget = makeWidget(*control, *window_, form_.services().dispatcher())) {
            // The window owns the widget as its Qt parent; the map only borrows the pointer.
            widgets_[control] = widget;
            syncWidget(*widget, *control, window_->toWindow(rectOf(*control)), window_->scale());
        }
    }
}

void FormView::syncWidgets() {
    for (const auto& [control, widget] : widgets_) {
        syncWidget(*widget, *control, window_->toWindow(rectOf(*control)), window_->scale());
    }
    syncNotice();
}

void FormView::showNotice(const std::string& text) {
    // Stored first, because syncNotice does nothing while the text is empty.
    noticeText_ = text;
    if (!notice_) {
        notice_ = makeNotice(*window_);
    }
    syncNotice();
    notice_->raise();
    notice_->show();
}

void FormView::hideNotice() {
    noticeText_.clear();
    if (notice_) {
        notice_->hide();
    }
}

void FormView::syncNotice() {
    if (!notice_ || noticeText_.empty()) {
        return;
    }
    const QString text = QString::fromStdString(noticeText_);
    const QSize size = noticeSize(*notice_, text);
    const QSize client = window_->clientSize();
    // Worked out in layout pixels and scaled afterwards: a 200 by 28 notice in a 640 by 480 client
    // goes to (220, 226), which at scale 2 is (440, 452) from the origin.
    const QRect place(
        QPoint((client.width() - size.width()) / 2, (client.height() - size.height()) / 2), size);
    syncNoticeWidget(*notice_, text, window_->toWindow(place), window_->scale());
}

void FormView::controlChanged(const Control& control) {
    if (control.isWidget()) {
        // Before the widgets are built nothing is found and the change can be passed over:
        // buildWidgets reads the control's current state.
        if (auto it = widgets_.find(&control); it != widgets_.end()) {
            syncWidget(*it->second, control, window_->toWindow(rectOf(control)), window_->scale());
        }
        return;
    }
    // Nothing has been painted yet; present records the places when the window first shows.
    if (!shownBefore_) {
        return;
    }
    const QRect now = control.Visible ? rectOf(control) : QRect();
    // A control not recorded before starts with an empty rectangle, so only its new place is
    // repainted.
    auto it = painted_.try_emplace(&control, QRect()).first;
    if (!it->second.isEmpty()) {
        window_->update(window_->toWindow(inkWithin(control, it->second)));
    }
    if (!now.isEmpty()) {
        window_->update(window_->toWindow(inkWithin(control, now)));
    }
    it->second = now;
}

} // namespace platform
