// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Types.h"
#include "platform/elements/Component.h"
#include "platform/elements/Property.h"

#include <initializer_list>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Control;
class FormObserver;
class Services;

// Title bar and frame around the client area, as the classic desktop drew
// them; the layouts' outer sizes count them in.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

// Which title-bar buttons a screen has; none at all leaves only the caption.
struct BorderIcons {
    bool SystemMenu = false;
    bool Minimize = false;
    bool Maximize = false;
};

// A top-level screen. Width and Height are the outer size, title bar and
// frame included. A screen is centred on the desktop the first time it is
// shown and afterwards reappears where it last was.
class TForm {
public:
    // `layout` names the screen's layout resource, e.g. "game/Unit2.json".
    TForm(Services& services, std::string layout);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    Property<std::string> Caption;
    Property<int> Width;
    Property<int> Height;
    // Assigning true makes a hidden screen visible and active; a visible one
    // is left as it is. Assigning false hides it.
    Property<bool> Visible;
    platform::Color Color = clBtnFace;
    platform::Font Font;
    platform::BorderIcons BorderIcons;
    bool FixedSize = true;
    // A built-in picture for the title bar and task list (a layout resource
    // name; empty for the toolkit's own). The main screen's is the program's.
    std::string Icon;
    // The screen this one belongs to (a vehicle chooser's mode screen): it
    // stays above it while both are shown, and places itself as any screen.
    TForm* PopupParent = nullptr;

    Handler OnCreate;
    Handler OnShow;
    Handler OnClick;
    KeyHandler OnKeyDown;
    // Keys the layout gives handlers of their own ("Keys"), by virtual key
    // code. These keys never reach OnKeyDown.
    std::map<int, Handler> KeyBindings;

    // Makes the screen visible and brings it to the front.
    void Show();
    void Hide();
    // The main screen's close ends the program; any other screen just hides.
    void Close();

    // A key-down from the window. A bound key runs its handler once per
    // press: held down, it does not repeat. Any other key goes to OnKeyDown,
    // repeats included.
    void keyDown(int key, bool autoRepeat = false);

    int ClientWidth() const;
    int ClientHeight() const;

    // A uniform integer from 0 to n - 1 (0 when n < 1).
    int Random(int n);
    // Seeds the random generator from the clock.
    void Randomize();

    Services& services() const { return services_; }
    const std::string& layoutName() const { return layout_; }

    // Platform side: the elements in layout order, the window, the handlers.
    const std::vector<Component*>& components() const { return components_; }
    void registerComponent(Component& component);
    void reorder(std::vector<Component*> layoutOrder);
    // An element tells its screen it changed; the screen tells its observer.
    void controlChanged(const Control& control);
    // Whoever shows the screen; null before it is shown anywhere.
    void setObserver(FormObserver* observer) { observer_ = observer; }
    FormObserver* observer() const { return observer_; }
    // The first screen made: its close ends the program.
    bool isMain() const { return main_; }
    void makeMain() { main_ = true; }
    const Handler* findHandler(const std::string& name) const;
    const KeyHandler* findKeyHandler(const std::string& name) const;
    std::vector<std::string> handlerNames() const;
    // Once the layout is loaded: opens the sound players and runs OnCreate.
    void create();
    Component* find(const std::string& name) const;
    // Closes the sound players before the elements go, at the end of the run.
    void closePlayers();

protected:
    template <class F> struct Binding {
        const char* name;
        std::variant<void (F::*)(), void (F::*)(int)> method;
    };

    // Names the handlers a layout may bind, so layouts are checked against
    // the class and every handler is used.
    template <class F> void bind(std::initializer_list<Binding<F>> bindings) {
        for (const auto& b : bindings) {
            F* self = static_cast<F*>(this);
            if (auto plain = std::get_if<void (F::*)()>(&b.method)) {
                auto m = *plain;
                handlers_[b.name] = Handler([self, m] { (self->*m)(); });
            } else {
                auto m = std::get<void (F::*)(int)>(b.method);
                handlers_[b.name] = KeyHandler([self, m](int key) { (self->*m)(key); });
            }
        }
    }

private:
    void visibilityAssigned(bool wasVisible);

    Services& services_;
    std::string layout_;
    std::vector<Component*> components_;
    std::map<std::string, std::variant<Handler, KeyHandler>> handlers_;
    FormObserver* observer_ = nullptr;
    bool main_ = false;
};

} // namespace platform
