// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/elements/Form.h"

#include "platform/elements/Layout.h"
#include "platform/elements/MediaPlayer.h"
#include "platform/program/Application.h"
#include "platform/view/FormView.h"

namespace platform {

TForm::TForm(Application& app, std::string layout) : app_(app), layout_(std::move(layout)) {
    Visible.setHook([this](const bool& was) { visibilityAssigned(was); });
    auto resync = [this](const auto&) {
        if (view_) {
            view_->syncWindow();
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
    if (view_) {
        view_->controlChanged(control);
    }
}

void TForm::create() {
    loadLayout(*this);
    view_ = std::make_unique<FormView>(*this);
    for (Component* c : components_) {
        if (auto* player = dynamic_cast<MediaPlayer*>(c)) {
            player->Open();
        }
    }
    if (OnCreate) {
        app_.dispatcher().call(OnCreate);
    }
}

void TForm::rescaleView() {
    if (view_) {
        view_->rescale();
    }
}

void TForm::releaseView() {
    for (Component* c : components_) {
        if (auto* player = dynamic_cast<MediaPlayer*>(c)) {
            player->Close();
        }
    }
    view_.reset();
}

void TForm::visibilityAssigned(bool wasVisible) {
    if (Visible == wasVisible) {
        return;
    }
    if (Visible) {
        if (OnShow) {
            app_.dispatcher().call(OnShow);
        }
        if (view_) {
            view_->present();
        }
    } else if (view_) {
        view_->conceal();
    }
}

void TForm::Show() {
    if (!Visible) {
        Visible = true;
    } else if (view_) {
        view_->raise();
    }
}

void TForm::Hide() {
    Visible = false;
}

void TForm::Close() {
    if (this == app_.MainForm()) {
        app_.Terminate();
    } else {
        Hide();
    }
}

void TForm::keyDown(int key, bool autoRepeat) {
    if (key == 0) {
        return;
    }
    if (auto it = KeyBindings.find(key); it != KeyBindings.end()) {
        if (!autoRepeat) {
            app_.dispatcher().dispatch(it->second);
        }
        return;
    }
    if (OnKeyDown) {
        const KeyHandler& handler = OnKeyDown;
        app_.dispatcher().dispatch([&handler, key] { handler(key); });
    }
}

int TForm::ClientWidth() const {
    return Width - kFrameWidth;
}
int TForm::ClientHeight() const {
    return Height - kFrameHeight;
}

int TForm::Random(int n) {
    return app_.random().draw(n);
}
void TForm::Randomize() {
    app_.random().randomize();
}

} // namespace platform
