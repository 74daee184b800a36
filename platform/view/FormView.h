// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The toolkit side of a screen: its window and widgets, kept in step with its
// elements by listening to the screen. Made by the program's set of screens;
// no element or screen includes this.

#include "platform/elements/FormObserver.h"
#include "platform/input/KeyMap.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Control;
class FormWindow;
class TForm;

// How every screen is shown, beyond the described game: zoomed by a whole
// factor, or each filling the display. The program owns and changes it.
struct ViewMode {
    int zoom = 1;
    bool fullscreen = false;
};

// What the keys every screen shares do; the program says.
struct SharedKeys {
    std::function<void(ViewKey)> view;
    // With the screen that took the key.
    std::function<void(SoundKey, TForm&)> sound;
    std::function<void(TForm&)> keyCard;
};

class FormView : public FormObserver {
public:
    // `parent` is the view of the screen's PopupParent, made before it.
    FormView(TForm& form, const ViewMode& mode, const SharedKeys& keys, FormView* parent);
    ~FormView();

    // Caption, outer size, title-bar buttons.
    void syncWindow();
    // Shows the window (centred the first time) and makes it the active one.
    void present();
    void conceal();
    void raise();
    void controlChanged(const Control& control) override;
    void formChanged() override { syncWindow(); }
    void formShown() override { present(); }
    void formHidden() override { conceal(); }
    void formRaised() override { raise(); }
    // The program's zoom or fullscreen changed: size, place and redraw.
    void rescale();
    // How many times over each layout pixel is drawn now.
    int scale() const;
    // A caption over everything on the screen, in its middle, until hidden.
    void showNotice(const std::string& text);
    void hideNotice();
    // The caption shown now; empty when none is.
    const std::string& notice() const { return noticeText_; }

    QWidget* window() const;
    // The toolkit widget behind a push button or text box, if it is one.
    QWidget* widgetFor(const Control& control);

private:
    // Widgets cost a good deal to make and most screens wait a while before
    // they first show: they are made then, or when first asked for.
    void buildWidgets();
    void syncWidgets();
    void syncNotice();
    // A mode screen in fullscreen fills the display; its chooser stands over it.
    bool fillsDisplay() const;
    // The largest whole zoom at which the client area fits on the display.
    int fittingScale() const;
    // The outer size at `scale` and where the centring rule puts it.
    QSize outerSize(int scale) const;
    QPoint centred(int scale) const;
    // Ties a chooser to its mode screen's window, for the window manager.
    void tieToParent();

    TForm& form_;
    const ViewMode& mode_;
    FormView* parent_;
    std::unique_ptr<FormWindow> window_;
    std::map<const Control*, QWidget*> widgets_;
    std::map<const Control*, QRect> painted_;
    bool shownBefore_ = false;
    // Set by syncWindow for the next mapping.
    bool hideCloseUnderIcewm_ = false;
    bool tied_ = false;
    // What the window was drawn at when last placed.
    int placedScale_ = 1;
    // Where a window stood before fullscreen took it, to go back there.
    std::optional<QPoint> windowedAt_;
    bool widgetsBuilt_ = false;
    // Made the first time a caption shows: most runs never need one.
    QWidget* notice_ = nullptr;
    std::string noticeText_;
};

} // namespace platform
