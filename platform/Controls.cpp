/*
 * Makes plain assignments to a control's properties reach the screen: a hooked property ends in
 * changed(), which passes the control to its form's view once there is one. Labels and auto-sized
 * images also work out their own size, writing it with setQuietly so that the hooks stay silent
 * and a single changed() follows.
 */
#include "platform/Controls.h"

#include "platform/Form.h"
#include "platform/FormView.h"

namespace platform {

Control::Control(TForm& owner, std::string name) : Component(owner, std::move(name)) {
    // An auto-sized image corrects its size first, so the view is told of the final rectangle. The
    // hooks capture this, so a control must stay at its address.
    auto moved = [this](const int&) {
        positionAssigned();
        changed();
    };
    Left.setHook(moved);
    Top.setHook(moved);
    Width.setHook([this](const int&) { changed(); });
    Height.setHook([this](const int&) { changed(); });
    Visible.setHook([this](const bool&) { changed(); });
}

bool Control::contains(int x, int y) const {
    // The right and bottom edges lie outside: Left 10 and Width 20 cover x from 10 to 29.
    return x >= Left && x < Left + Width && y >= Top && y < Top + Height;
}

void Control::changed() {
    if (Owner().hasView())
        Owner().view().controlChanged(*this);
}

Label::Label(TForm& owner, std::string name) : Control(owner, std::move(name)) {
    Caption.setHook([this](const std::string&) { fitToText(); });
}

void Label::fitToText() {
    const auto [w, h] = FormView::textSize(Font, Caption);
    Width.setQuietly(w);
    Height.setQuietly(h);
    changed();
}

Image::Image(TForm& owner, std::string name) : Control(owner, std::move(name)) {}

void Image::positionAssigned() {
    if (!AutoSize)
        return;
    Width.setQuietly(Picture.Width());
    Height.setQuietly(Picture.Height());
}

void Image::pictureLoaded() {
    if (AutoSize) {
        Width.setQuietly(Picture.Width());
        Height.setQuietly(Picture.Height());
    }
    changed();
}

Button::Button(TForm& owner, std::string name) : Control(owner, std::move(name)) {
    Caption.setHook([this](const std::string&) { changed(); });
}

SpeedButton::SpeedButton(TForm& owner, std::string name) : Control(owner, std::move(name)) {
    Caption.setHook([this](const std::string&) { changed(); });
}

} // namespace platform
