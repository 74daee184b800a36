// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/elements/Form.h"

#include "platform/base/Random.h"
#include "platform/base/Services.h"
#include "platform/elements/FormObserver.h"
#include "platform/elements/MediaPlayer.h"

namespace platform {

TForm::TForm(Services& services, std::string layout)
    : services_(services), layout_(std::move(layout)) {
    // The hook gets the value from before the assignment, which is how visibilityAssigned() tells
    // a real change from a repeated one.
    Visible.setHook([this](const bool& was) { visibilityAssigned(was); });
    auto resync = [this](const auto&) {
        if (observer_) {
            observer_->formChanged();
        }
    };
    Caption.setHook(resync);
    Width.setHook(resync);
    Height.setHook(resync);
}

TForm::~TForm() = default;

void TForm::registerComponent(Component& component) {
    components_.push_back(&component);
}

// The new list replaces the old one whole: a component left out would no longer be found by name,
// nor closed by closePlayers(). loadLayout() checks that none is missing before it calls this.
void TForm::reorder(std::vector<Component*> layoutOrder) {
    components_ = std::move(layoutOrder);
}

Component* TForm::find(const std::string& name) const {
    for (Component* c : components_) {
        if (c->Name() == name) {
            return c;
        }
    }
    return nullptr;
}

const Handler* TForm::findHandler(const std::string& name) const {
    auto it = handlers_.find(name);
    // Null also when the name belongs to a key handler, as both kinds share one map;
    // findKeyHandler() mirrors this.
    return it == handlers_.end() ? nullptr : std::get_if<Handler>(&it->second);
}

const KeyHandler* TForm::findKeyHandler(const std::string& name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : std::get_if<KeyHandler>(&it->second);
}

std::vector<std::string> TForm::handlerNames() const {
    std::vector<std::string> names;
    for (const auto& [name, handler] : handlers_) {
        names.push_back(name);
    }
    return names;
}

void TForm::controlChanged(const Control& control) {
    if (observer_) {
        observer_->controlChanged(control);
    }
}

// The players are opened before OnCreate runs, so the handler may already use them.
void TForm::create() {
    for (Component* c : components_) {
        if (auto* player = dynamic_cast<MediaPlayer*>(c)) {
            player->Open();
        }
    }
    if (OnCreate) {
        services_.dispatcher().call(OnCreate);
    }
}

void TForm::closePlayers() {
    for (Component* c : components_) {
        if (auto* player = dynamic_cast<MediaPlayer*>(c)) {
            player->Close();
        }
    }
}

void TForm::visibilityAssigned(bool wasVisible) {
    if (Visible == wasVisible) {
        return;
    }
    // OnShow runs before the observer is told, so what the handler sets on the screen is in place
    // when the window is shown.
    if (Visible) {
        if (OnShow) {
            services_.dispatcher().call(OnShow);
        }
        if (observer_) {
            observer_->formShown();
        }
    } else if (observer_) {
        observer_->formHidden();
    }
}

// For a hidden screen the assignment does the work, through the hook on Visible. A visible one
// would get nothing from it, so the observer is asked to raise it instead.
void TForm::Show() {
    if (!Visible) {
        Visible = true;
    } else if (observer_) {
        observer_->formRaised();
    }
}

void TForm::Hide() {
    Visible = false;
}

void TForm::Close() {
    if (main_) {
        services_.Terminate();
    } else {
        Hide();
    }
}

void TForm::keyDown(int key, bool autoRepeat) {
    // Zero stands for no known key, as in gameKeyNamed().
    if (key == 0) {
        return;
    }
    // A bound key returns here even when it is a repeat; otherwise holding it down would let the
    // repeats through to OnKeyDown.
    if (auto it = KeyBindings.find(key); it != KeyBindings.end()) {
        if (!autoRepeat) {
            services_.dispatcher().dispatch(it->second);
        }
        return;
    }
    if (OnKeyDown) {
        const KeyHandler& handler = OnKeyDown;
        services_.dispatcher().dispatch([&handler, key] { handler(key); });
    }
}

// An outer width of 408 leaves 400 for the client area; below, an outer height of 327 leaves 300.
int TForm::ClientWidth() const {
    return Width - kFrameWidth;
}
int TForm::ClientHeight() const {
    return Height - kFrameHeight;
}

int TForm::Random(int n) {
    return services_.random().draw(n);
}
void TForm::Randomize() {
    services_.random().randomize();
}

} // namespace platform
