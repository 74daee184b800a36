#pragma once

// The toolkit window behind a screen: only platform sources and tests include this.

#include "platform/Types.h"

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform {

class Control;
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
    // The screen's icon stands for the whole program too.
    void becomeApplicationIcon() const;

    // The size a label takes for this text.
    static std::pair<int, int> textSize(const Font& font, const std::string& text);
    static QFont toQFont(const Font& font);
    // Where a line of text's baseline lies below its top, and its height.
    struct TextCell {
        int ascent;
        int height;
    };
    static TextCell textCell(const QFont& font);

    QWidget* window() const;
    // The toolkit widget behind a push button or text box, if it is one.
    QWidget* widgetFor(const Control& control);

private:
    class Window;
    // Widgets cost a good deal to make and most screens wait a while before
    // they first show: they are made then, or when first asked for.
    void buildWidgets();
    void syncWidget(const Control& control);

    TForm& form_;
    std::unique_ptr<Window> window_;
    std::map<const Control*, QWidget*> widgets_;
    std::map<const Control*, QRect> painted_;
    bool shownBefore_ = false;
    bool widgetsBuilt_ = false;
    QIcon icon_;
};

} // namespace platform
