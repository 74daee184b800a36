// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/view/FormView.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Services;
class TForm;

// The program's screens in creation order, each with the view that shows it;
// the one rule for the screen in front; and the run, which ends when nothing
// is shown.
class Screens {
public:
    Screens(Services& services, const ViewMode& mode, SharedKeys keys);
    ~Screens();
    Screens(const Screens&) = delete;
    Screens& operator=(const Screens&) = delete;

    // Creates a screen and sets its global; the first one becomes the main
    // screen. Throws SoundOpenError when one of its sound files can't be opened.
    template <class T> void CreateForm(T*& global) {
        auto form = std::make_unique<T>(services_);
        global = form.get();
        globals_.push_back([&global] { global = nullptr; });
        adopt(std::move(form));
    }

    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
    const std::vector<std::unique_ptr<TForm>>& forms() const { return forms_; }
    FormView& viewOf(const TForm& form) const;
    // Which keys the key card lists on this screen, besides those of every
    // screen ("race", "menu", …; see keyCardLines): its layout's "KeyCard".
    const std::string& keyCardPlace(const TForm& form) const { return keyCardPlaces_.at(&form); }

    // The screen in front, which the pads, the level and the key card go by:
    // the shown screen whose window is active; with none, `taker` (the screen
    // a key came from) if given, or else the one that last had the focus
    // while still shown, or else the one shown last in creation order. A
    // chooser shown over that screen stands in front of it. Null when
    // nothing is shown.
    TForm* front(TForm* taker = nullptr) const;
    // As the keyboard's key, to the widget with the focus in the front
    // window (a message box over the game first), which passes what it does
    // not take on to its screen.
    void sendKey(int qtKey, bool down, bool autoRepeat);
    // sendKey, for a source of keys such as the pads.
    std::function<void(int qtKey, bool down, bool autoRepeat)> keyboard() {
        return [this](int qtKey, bool down, bool autoRepeat) { sendKey(qtKey, down, autoRepeat); };
    }

    // Shows the main screen; from then on the run ends once nothing is shown.
    void start();
    // Runs the toolkit's event loop until Terminate. Returns the exit status.
    int run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The view's zoom or fullscreen changed: owners first, as a chooser in
    // fullscreen takes its mode screen's zoom.
    void rescale();
    // Closes the windows and the sound players, then the screens go.
    void release();

private:
    void adopt(std::unique_ptr<TForm> form);
    void endIfNothingShown();

    Services& services_;
    const ViewMode& mode_;
    SharedKeys keys_;
    std::vector<std::unique_ptr<TForm>> forms_;
    // Beside forms_, one for one.
    std::vector<std::unique_ptr<FormView>> views_;
    std::vector<std::function<void()>> globals_;
    std::map<const TForm*, std::string> keyCardPlaces_;
    bool terminated_ = false;
    bool looping_ = false;
    // Set once the main screen is up: before that, no screen shows by design.
    bool started_ = false;
    // The game's window that last had the keyboard focus.
    QPointer<QWidget> lastFocused_;
    QMetaObject::Connection focusConnection_;
};

} // namespace platform
