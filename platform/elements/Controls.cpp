// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/elements/Controls.h"

#include "platform/elements/Form.h"
#include "platform/media/FontFaces.h"

#include <memory>
#include <optional>
#include <utility>

namespace platform {

Control::Control(TForm& owner, std::string name) : Component(owner, std::move(name)) {
    // positionAssigned() comes first, so that an auto-sized image already has its new size when
    // the screen hears of the change.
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

// The right and bottom edges lie outside: with Left 10 and Width 5, x from 10 to 14 is inside and
// 15 is not. An element of zero width or height contains no point.
bool Control::contains(int x, int y) const {
    return x >= Left && x < Left + Width && y >= Top && y < Top + Height;
}

void Control::changed() {
    Owner().controlChanged(*this);
}

Label::Label(TForm& owner, std::string name) : Control(owner, std::move(name)) {
    Caption.setHook([this](const std::string&) { fitToText(); });
}

// Measuring loads the face, and most labels wait on screens not shown yet:
// the size is taken at the first read, of the text and font as they are now.
void Label::fitToText() {
    // Shared by the two closures below, so the text is measured once, whichever of Width and
    // Height is read first. They hold copies of the font and caption, and a later change needs
    // another fitToText().
    auto size = std::make_shared<std::optional<std::pair<int, int>>>();
    auto measure = [size, font = Font, caption = Caption.get()] {
        if (!*size) {
            *size = textSize(font, caption);
        }
        return **size;
    };
    Width.setLater([measure] { return measure().first; });
    Height.setLater([measure] { return measure().second; });
    changed();
}

Image::Image(TForm& owner, std::string name) : Control(owner, std::move(name)) {}

void Image::positionAssigned() {
    if (!AutoSize) {
        return;
    }
    // Set quietly, since the hook that called this announces the change itself right afterwards.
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
