// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/private/FormWidgets.h"

#include "platform/base/Dispatcher.h"
#include "platform/base/Types.h"
#include "platform/elements/Controls.h"
#include "platform/media/FontFaces.h"
#include "platform/view/private/ControlPainter.h"

#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVariant>

#include <utility>

namespace platform {

namespace {

// Pixels between a text box's frame and its text.
constexpr int kMemoMargin = 1;
// The focus frame: how far inside a push button's edge, and how thick (pixels).
constexpr int kFocusInset = 3;
constexpr int kFocusThickness = 2;
// The notice: its box has a thin frame.
constexpr int kNoticePadding = 6;
constexpr int kNoticeFontHeight = 16;

// The focus frame shows only once the player has used the keyboard on a
// screen's buttons, and a mouse press there hides it again, as desktops keep
// focus cues for keyboard use: a player who only clicks never sees one. Kept
// per window, on the window.
constexpr const char* kFocusCuesProperty = "zvortanFocusCues";

bool focusCuesShown(const QWidget& widget) {
    return widget.window()->property(kFocusCuesProperty).toBool();
}

void showFocusCuesOn(QWidget& widget, bool shown) {
    QWidget* window = widget.window();
    if (window->property(kFocusCuesProperty).toBool() == shown) {
        return;
    }
    window->setProperty(kFocusCuesProperty, shown);
    if (QWidget* focused = window->focusWidget()) {
        focused->update();
    }
}

bool movesOrPresses(int key) {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

// Push buttons answer Enter as well as Space, as on the classic desktop; a key
// that moves the focus or presses turns the focus frame on, as keyboard use.
class EnterClicks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* button = static_cast<QPushButton*>(watched);
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (movesOrPresses(key)) {
                showFocusCuesOn(*button, true);
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                button->click();
                return true;
            }
        }
        return false;
    }
};

// A push button drawn at its layout size and then zoomed pixel for pixel,
// as the window draws everything else; with the keyboard focus, once the
// keyboard is used, it wears a frame a player sees at a glance.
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
        const bool cue = hasFocus() && focusCuesShown(*this);
        QStyleOptionButton option;
        initStyleOption(&option);
        if (!cue) {
            // Focused, but drawn as any other button until the keyboard is used.
            option.state &= ~QStyle::State_HasFocus;
        }
        if (scale_ == 1 && !cue) {
            QStylePainter(this).drawControl(QStyle::CE_PushButton, option);
            return;
        }
        option.rect = QRect(QPoint(), size() / scale_);
        const qreal ratio = devicePixelRatioF();
        QImage face((QSizeF(option.rect.size()) * ratio).toSize(),
                    QImage::Format_ARGB32_Premultiplied);
        face.setDevicePixelRatio(ratio);
        face.fill(Qt::transparent);
        {
            QPainter p(&face);
            style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
            if (cue) {
                paintFocusFrame(p, option.rect);
            }
        }
        QPainter(this).drawImage(QRect(QPoint(), option.rect.size() * scale_), face);
    }

    void focusInEvent(QFocusEvent* event) override {
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
            showFocusCuesOn(*this, true);
        }
        QPushButton::focusInEvent(event);
        update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        showFocusCuesOn(*this, false);
        QPushButton::mousePressEvent(event);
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

// Drawn at its layout size and then zoomed pixel for pixel, as the window
// draws everything else.
class Notice final : public QWidget {
public:
    explicit Notice(QWidget& window) : QWidget(&window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setFont(toQFont(noticeFace(kNoticeFontHeight, true)));
    }

    QSize layoutSize(const QString& text) const {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text), metrics.height()) +
               QSize(2 * kNoticePadding, 2 * kNoticePadding);
    }

    void set(const QString& text, int scale) {
        if (text != text_ || scale != scale_) {
            text_ = text;
            scale_ = scale;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect box(QPoint(), layoutSize(text_));
        const qreal ratio = devicePixelRatioF();
        QImage face((QSizeF(box.size()) * ratio).toSize(), QImage::Format_RGB32);
        face.setDevicePixelRatio(ratio);
        {
            QPainter p(&face);
            p.fillRect(box, QColor::fromRgb(kNoticeGround));
            p.setPen(QColor::fromRgb(kNoticeInk));
            p.drawRect(box.adjusted(0, 0, -1, -1));
            p.setFont(font());
            p.drawText(box, Qt::AlignCenter, text_);
        }
        QPainter(this).drawImage(QRect(QPoint(), box.size() * scale_), face);
    }

private:
    QString text_;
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

void hideFocusCues(QWidget& window) {
    showFocusCuesOn(window, false);
}

Font noticeFace(int height, bool bold) {
    Font face;
    face.Name = "Arial";
    face.Height = height;
    face.Bold = bold;
    face.Charset = 204;
    face.Color = kNoticeInk;
    return face;
}

QWidget* makeNotice(QWidget& window) {
    return new Notice(window);
}

QSize noticeSize(const QWidget& notice, const QString& text) {
    return static_cast<const Notice&>(notice).layoutSize(text);
}

void syncNoticeWidget(QWidget& notice, const QString& text, const QRect& place, int scale) {
    static_cast<Notice&>(notice).set(text, scale);
    notice.setGeometry(place);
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
