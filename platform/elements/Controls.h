// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Types.h"
#include "platform/elements/Component.h"
#include "platform/elements/Picture.h"
#include "platform/elements/Property.h"

#include <string>
#include <vector>

namespace platform {

class Label;
class Image;
class Line;
class Button;
class SpeedButton;
class Memo;

// Every kind of element drawn on a screen. Whatever treats them by kind (the
// painter, the widget maker) answers each one, so a new kind added here and
// left out there fails to compile.
class ControlVisitor {
public:
    virtual void visit(const Label& label) = 0;
    virtual void visit(const Image& image) = 0;
    virtual void visit(const Line& line) = 0;
    virtual void visit(const Button& button) = 0;
    virtual void visit(const SpeedButton& button) = 0;
    virtual void visit(const Memo& memo) = 0;

protected:
    ~ControlVisitor() = default;
};

// An element drawn on a screen, in client-area pixels at 96 dpi.
class Control : public Component {
public:
    Control(TForm& owner, std::string name);

    Property<int> Left;
    Property<int> Top;
    Property<int> Width;
    Property<int> Height;
    Property<bool> Visible{true};
    Handler OnClick;

    bool contains(int x, int y) const;
    // Push buttons and text boxes are toolkit widgets, drawn above the rest.
    virtual bool isWidget() const { return false; }
    virtual void accept(ControlVisitor& visitor) const = 0;

protected:
    void changed();
    // Runs after every assignment to Left or Top.
    virtual void positionAssigned() {}
};

class Label : public Control {
public:
    Label(TForm& owner, std::string name);
    const char* kind() const override { return "Label"; }
    void accept(ControlVisitor& visitor) const override { visitor.visit(*this); }

    Property<std::string> Caption;
    platform::Font Font;
    bool Transparent = false;

    // Size follows the text; called when the caption or the font changes.
    void fitToText();
};

// A picture element. With AutoSize it takes its picture's size whenever a
// picture is loaded and whenever Left or Top is assigned, so one without a
// picture becomes 0 x 0 at the first such assignment.
class Image : public Control {
public:
    Image(TForm& owner, std::string name);
    const char* kind() const override { return "Image"; }
    void accept(ControlVisitor& visitor) const override { visitor.visit(*this); }

    platform::Picture Picture{*this};
    bool AutoSize = false;
    bool Stretch = false;
    bool Transparent = false;
    platform::Cursor Cursor = platform::Cursor::Default;

protected:
    void positionAssigned() override;

private:
    friend class platform::Picture;
    void pictureLoaded();
};

// The road edges: a one-pixel black vertical line.
class Line : public Control {
public:
    using Control::Control;
    const char* kind() const override { return "Line"; }
    void accept(ControlVisitor& visitor) const override { visitor.visit(*this); }
};

class Button : public Control {
public:
    Button(TForm& owner, std::string name);
    const char* kind() const override { return "Button"; }
    void accept(ControlVisitor& visitor) const override { visitor.visit(*this); }
    bool isWidget() const override { return true; }

    Property<std::string> Caption;
};

// Looks like a push button but never takes the keyboard focus.
class SpeedButton : public Control {
public:
    SpeedButton(TForm& owner, std::string name);
    const char* kind() const override { return "SpeedButton"; }
    void accept(ControlVisitor& visitor) const override { visitor.visit(*this); }

    Property<std::string> Caption;
};

// A read-only multi-line text box, words wrapped at its width.
class Memo : public Control {
public:
    using Control::Control;
    const char* kind() const override { return "Memo"; }
    void accept(ControlVisitor& visitor) const override { visitor.visit(*this); }
    bool isWidget() const override { return true; }

    std::vector<std::string> Lines;
    platform::Color Color = clWindow;
};

} // namespace platform
