#pragma once

// The toolkit window behind a screen: paints its elements in layout order and
// takes the player's clicks, keys and closes to the screen's handlers.
// Platform sources only.

#include <QWidget>

namespace platform {

class Control;
class TForm;

class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm& form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The topmost visible painted element under `p`.
    Control* controlAt(QPoint p) const;

    TForm& form_;
    Control* pressed_ = nullptr;
    bool pressedOnBackground_ = false;
};

} // namespace platform
