// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/Screens.h"

#include "platform/base/Dispatcher.h"
#include "platform/base/Services.h"
#include "platform/elements/Form.h"
#include "platform/elements/Layout.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform {

// Keeps the forms and their views in two vectors that share an index, and runs the event loop over
// them. adopt() adds to both, undoing its work on failure, and release() empties both. The
// constructor registers two hooks: a check after each outermost handler, which calls Terminate()
// once no form is visible, and a focus listener, whose record front() uses when no window is
// active. That check does nothing until start() has shown the main form.
Screens::Screens(Services& services, const ViewMode& mode, SharedKeys keys)
    : services_(services), mode_(mode), keys_(std::move(keys)) {
    services_.dispatcher().afterOutermost([this] { endIfNothingShown(); });
    focusConnection_ =
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [this](QWindow* window) {
            // Null means the focus left the program; lastFocused_ then keeps the last of the
            // screens' windows that had it.
            if (!window) {
                return;
            }
            for (const auto& view : views_) {
                if (view->window()->windowHandle() == window) {
                    lastFocused_ = view->window();
                }
            }
        });
}

Screens::~Screens() {
    // Must come before release(), which resets views one by one: a focus change during that would
    // run the listener over null entries.
    QObject::disconnect(focusConnection_);
    release();
}

void Screens::release() {
    for (std::size_t i = 0; i < forms_.size(); ++i) {
        forms_[i]->closePlayers();
        views_[i].reset();
    }
    // Newest first, so the main form goes last; clear() promises no such order.
    while (!forms_.empty()) {
        forms_.pop_back();
    }
    views_.clear();
    for (auto& reset : globals_) {
        reset();
    }
    globals_.clear();
}

FormView& Screens::viewOf(const TForm& form) const {
    for (std::size_t i = 0; i < forms_.size(); ++i) {
        if (forms_[i].get() == &form) {
            return *views_[i];
        }
    }
    // The form must be one of forms_ with its view already made; there is no view to return for
    // another.
    std::abort();
}

void Screens::adopt(std::unique_ptr<TForm> form) {
    TForm& created = *form;
    // Taken before the push, so the list holds the earlier forms without the new one.
    std::vector<TForm*> madeBefore;
    for (const auto& other : forms_) {
        madeBefore.push_back(other.get());
    }
    if (forms_.empty()) {
        created.makeMain();
    }
    forms_.push_back(std::move(form));
    try {
        // The map entry is created here, empty, and its address stays valid because map nodes
        // don't move.
        loadLayout(created, madeBefore, {{"KeyCard", &keyCardPlaces_[&created]}});
        FormView* parent = created.PopupParent ? &viewOf(*created.PopupParent) : nullptr;
        views_.push_back(std::make_unique<FormView>(created, mode_, keys_, parent));
        created.create();
    } catch (...) {
        created.closePlayers();
        // Equal sizes mean the view was made and create() threw. After a failure in the layout or
        // the view's constructor there are, say, 3 forms and 2 views, and the last view belongs to
        // an earlier form.
        if (views_.size() == forms_.size()) {
            views_.pop_back();
        }
        keyCardPlaces_.erase(&created);
        forms_.pop_back();
        // The newest reset is the one CreateForm() registered for this form, so its global doesn't
        // keep pointing at a destroyed form.
        globals_.back()();
        globals_.pop_back();
        throw;
    }
}

TForm* Screens::front(TForm* taker) const {
    TForm* chosen = nullptr;
    TForm* focused = nullptr;
    TForm* lastShown = nullptr;
    for (std::size_t i = 0; i < forms_.size() && !chosen; ++i) {
        TForm* form = forms_[i].get();
        if (!form->Visible) {
            continue;
        }
        QWidget* window = views_[i]->window();
        if (window->isActiveWindow()) {
            chosen = form;
        }
        if (window == lastFocused_) {
            focused = form;
        }
        // Overwritten on each pass, so it ends as the visible form latest in creation order.
        lastShown = form;
    }
    if (!chosen) {
        chosen = taker ? taker : focused ? focused : lastShown;
    }
    if (!chosen) {
        return nullptr;
    }
    // Looks one level down: a visible form owned by the chosen one wins, but its own popups aren't
    // followed.
    for (const auto& form : forms_) {
        if (form->Visible && form->PopupParent == chosen) {
            return form.get();
        }
    }
    return chosen;
}

void Screens::sendKey(int qtKey, bool down, bool autoRepeat) {
    if (terminated_) {
        return;
    }
    QWidget* window = QApplication::activeModalWidget();
    if (!window) {
        TForm* form = front();
        if (!form) {
            return;
        }
        window = viewOf(*form).window();
    }
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier, QString(),
                    autoRepeat);
    // Delivered before the call returns, and the caller keeps ownership, so an event on the stack
    // will do.
    QApplication::sendEvent(target, &event);
}

void Screens::start() {
    if (TForm* main = MainForm()) {
        main->Show();
        // Set after Show(), so a check that runs during it can't find nothing visible and end the
        // run.
        started_ = true;
    }
}

int Screens::run() {
    // exit() has no effect before a loop runs, so a Terminate() made during start-up has to be
    // caught here.
    if (terminated_) {
        return 0;
    }
    looping_ = true;
    const int status = QCoreApplication::exec();
    looping_ = false;
    return status;
}

void Screens::Terminate() {
    terminated_ = true;
    services_.dispatcher().stop();
    // Not quit(): that first asks every visible window to close, a screen's
    // window turns the request into a hide and refuses, and the quit is dropped.
    if (looping_) {
        QCoreApplication::exit(0);
    }
}

// When no screen is left visible the run ends as closing the main screen
// does: nothing runs unseen. Only after the outermost handler: inside one, a
// screen may hide before the next one shows.
void Screens::endIfNothingShown() {
    if (!started_ || terminated_) {
        return;
    }
    for (const auto& form : forms_) {
        if (form->Visible) {
            return;
        }
    }
    Terminate();
}

void Screens::rescale() {
    for (std::size_t i = 0; i < forms_.size(); ++i) {
        if (!forms_[i]->PopupParent) {
            views_[i]->rescale();
        }
    }
    for (std::size_t i = 0; i < forms_.size(); ++i) {
        if (forms_[i]->PopupParent) {
            views_[i]->rescale();
        }
    }
}

} // namespace platform
