// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FormWidgets.h"

#include "platform/ControlPainter.h"
#include "platform/Controls.h"
#include "platform/Dispatcher.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>

#include <utility>

namespace platform {

namespace {

// Pixels between a text box's frame and its text.
constexpr int kMemoMargin = 1;
// The focus frame: how far inside a push button's edge, and how thick (pixels).
constexpr int kFocusInset = 3;
constexpr int kFocusThickness = 2;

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

// A push button drawn at its layout size and then zoomed pixel for pixel,
// as the window draws everything else; with the keyboard focus it wears a
// frame a player sees at a glance.
class PushButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

    void setScale(int scale) {
        if (std::exchange(scale_, scale) != scale) {
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (scale_ == 1 && !hasFocus()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = QRect(QPoint(), size() / scale_);
        const qreal ratio = devicePixelRatioF();
        QImage face((QSizeF(option.rect.size()) * ratio).toSize(),
                    QImage::Format_ARGB32_Premultiplied);
        face.setDevicePixelRatio(ratio);
        face.fill(Qt::transparent);
        {
            QPainter p(&face);
            style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
            if (hasFocus()) {
                paintFocusFrame(p, option.rect);
            }
        }
        QPainter(this).drawImage(QRect(QPoint(), option.rect.size() * scale_), face);
    }

    void focusInEvent(QFocusEvent* event) override {
        QPushButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QPushButton::focusOutEvent(event);
        update();
    }

private:
    void paintFocusFrame(QPainter& p, QRect face) const {
        const QRect frame = face.adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
        if (frame.width() <= 2 * kFocusThickness || frame.height() <= 2 * kFocusThickness) {
            return;
        }
        const QColor ink = palette().color(QPalette::Highlight);
        p.fillRect(frame.left(), frame.top(), frame.width(), kFocusThickness, ink);
        p.fillRect(frame.left(), frame.bottom() - kFocusThickness + 1, frame.width(),
                   kFocusThickness, ink);
        p.fillRect(frame.left(), frame.top(), kFocusThickness, frame.height(), ink);
        p.fillRect(frame.right() - kFocusThickness + 1, frame.top(), kFocusThickness,
                   frame.height(), ink);
    }

    int scale_ = 1;
};

class WidgetMaker final : public ControlVisitor {
public:
    WidgetMaker(QWidget& window, Dispatcher& dispatcher)
        : window_(window), dispatcher_(dispatcher) {}

    QWidget* made = nullptr;

    void visit(const Button& button) override {
        auto* push = new PushButton(&window_);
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

void syncWidget(QWidget& widget, const Control& control, const QRect& place, int scale) {
    widget.setGeometry(place);
    widget.setVisible(control.Visible);
    if (auto* button = dynamic_cast<const Button*>(&control)) {
        auto& push = static_cast<PushButton&>(widget);
        push.setText(QString::fromStdString(button->Caption));
        push.setScale(scale);
    } else if (auto* text = dynamic_cast<QPlainTextEdit*>(&widget)) {
        // Text can't be zoomed pixel for pixel and stay selectable: it is set
        // as many times larger, from outlines as on a scaled desktop (a
        // bitmap face has one size only).
        QFont font = text->parentWidget()->font();
        if (scale != 1) {
            font.setPixelSize(font.pixelSize() * scale);
            font.setStyleStrategy(QFont::ForceOutline);
        }
        if (text->font() != font) {
            text->setFont(font);
            text->document()->setDocumentMargin(kMemoMargin * scale);
        }
    }
}

} // namespace platform
