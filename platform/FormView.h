#pragma once

// The toolkit side of a screen: its window and widgets, kept in step with its
// elements. Only the screen (Form.cpp) and tests include this.

#include <QRect>
#include <QWidget>

#include <map>
#include <memory>

namespace platform {

class Control;
class FormWindow;
class TForm;

class FormView {
public:
    explicit FormView(TForm& form);
    ~FormView();

    // Caption, outer size, title-bar buttons.
    void syncWindow();
    // Shows the window (centred the first time) and makes it the active one.
    void present();
    void conceal();
    void raise();
    void controlChanged(const Control& control);

    QWidget* window() const;
    // The toolkit widget behind a push button or text box, if it is one.
    QWidget* widgetFor(const Control& control);

private:
    // Widgets cost a good deal to make and most screens wait a while before
    // they first show: they are made then, or when first asked for.
    void buildWidgets();

    TForm& form_;
    std::unique_ptr<FormWindow> window_;
    std::map<const Control*, QWidget*> widgets_;
    std::map<const Control*, QRect> painted_;
    bool shownBefore_ = false;
    bool widgetsBuilt_ = false;
};

} // namespace platform
