#include "platform/FormWidgets.h"

#include "platform/ControlPainter.h"
#include "platform/Controls.h"
#include "platform/Dispatcher.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

namespace platform {

namespace {

// Pixels between a text box's frame and its text.
constexpr int kMemoMargin = 1;

// Push buttons answer Enter as well as Space, as on the classic desktop.
class EnterClicks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                static_cast<QPushButton*>(watched)->click();
                return true;
            }
        }
        return false;
    }
};

class WidgetMaker final : public ControlVisitor {
public:
    WidgetMaker(QWidget& window, Dispatcher& dispatcher)
        : window_(window), dispatcher_(dispatcher) {}

    QWidget* made = nullptr;

    void visit(const Button& button) override {
        auto* push = new QPushButton(&window_);
        push->setAutoDefault(false);
        push->installEventFilter(new EnterClicks(push));
        QObject::connect(push, &QPushButton::clicked, push, [&button, &dispatcher = dispatcher_] {
            if (button.OnClick) {
                dispatcher.dispatch(button.OnClick);
            }
        });
        made = push;
    }

    void visit(const Memo& memo) override {
        auto* text = new QPlainTextEdit(&window_);
        text->setReadOnly(true);
        // Tab leaves the box for the next control, as a text box that takes
        // no tabs of its own does.
        text->setTabChangesFocus(true);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // A plain classic text box: no scroll bars, a thin margin.
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->document()->setDocumentMargin(kMemoMargin);
        QStringList lines;
        for (const std::string& line : memo.Lines) {
            lines << QString::fromStdString(line);
        }
        text->setPlainText(lines.join('\n'));
        QPalette palette = text->palette();
        palette.setColor(QPalette::Base, toQColor(memo.Color, palette));
        text->setPalette(palette);
        made = text;
    }

    // The window paints these itself.
    void visit(const Label&) override {}
    void visit(const Image&) override {}
    void visit(const Line&) override {}
    void visit(const SpeedButton&) override {}

private:
    QWidget& window_;
    Dispatcher& dispatcher_;
};

} // namespace

QWidget* makeWidget(const Control& control, QWidget& window, Dispatcher& dispatcher) {
    WidgetMaker maker(window, dispatcher);
    control.accept(maker);
    return maker.made;
}

void syncWidget(QWidget& widget, const Control& control) {
    widget.setGeometry(rectOf(control));
    widget.setVisible(control.Visible);
    if (auto* button = dynamic_cast<const Button*>(&control)) {
        static_cast<QPushButton&>(widget).setText(QString::fromStdString(button->Caption));
    }
}

} // namespace platform
