#include "platform/FormView.h"

#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

namespace {

// Qt fakes bold for a face without one only while it draws cached glyphs,
// below this size; larger text is drawn as outlines, which we thicken
// ourselves by about what FreeType's emboldening adds.
constexpr int kLargestFakeBoldPixels = 63;
constexpr double kBoldStrengthDivisor = 24.0;

bool needsOwnBold(const QFont& font) {
    if (!font.bold() || font.pixelSize() <= kLargestFakeBoldPixels)
        return false;
    static std::map<QString, bool> cache;
    auto [it, fresh] = cache.try_emplace(font.key(), false);
    if (fresh)
        it->second = QRawFont::fromFont(font).weight() < QFont::DemiBold;
    return it->second;
}

// Pixels between a text box's frame and its text.
constexpr int kMemoMargin = 1;

int virtualKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_F2:
        return VK_F2;
    case Qt::Key_Pause:
        return VK_PAUSE;
    default:
        if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) ||
            (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
            return qtKey;
        return 0;
    }
}

QColor toQColor(Color c, const QPalette& palette) {
    if (c == clBtnFace)
        return palette.color(QPalette::Button);
    if (c == clWindow)
        return palette.color(QPalette::Base);
    if (c == clWindowText)
        return palette.color(QPalette::WindowText);
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

QRect rectOf(const Control& c) {
    return QRect(c.Left, c.Top, c.Width, c.Height);
}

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

} // namespace

class FormView::Window : public QWidget {
public:
    explicit Window(TForm& form) : form_(form) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setClipRegion(event->region());
        p.fillRect(rect(), toQColor(form_.Color, palette()));
        for (Component* c : form_.components()) {
            auto* control = dynamic_cast<Control*>(c);
            if (control && control->Visible && !control->isWidget())
                paintControl(p, *control);
        }
        form_.app().framePainted();
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        pressed_ = controlAt(e->position().toPoint());
        pressedOnBackground_ = pressed_ == nullptr;
        if (pressed_)
            update(rectOf(*pressed_));
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        Control* target = controlAt(e->position().toPoint());
        Control* pressed = std::exchange(pressed_, nullptr);
        const bool onBackground = std::exchange(pressedOnBackground_, false);
        if (pressed)
            update(rectOf(*pressed));
        Application& app = form_.app();
        if (pressed && target == pressed) {
            if (pressed->OnClick)
                app.dispatch(pressed->OnClick);
        } else if (onBackground && !target && rect().contains(e->position().toPoint())) {
            if (form_.OnClick)
                app.dispatch(form_.OnClick);
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        auto* image = dynamic_cast<Image*>(controlAt(e->position().toPoint()));
        setCursor(image && image->Cursor == Cursor::HandPoint ? Qt::PointingHandCursor
                                                              : Qt::ArrowCursor);
    }

    void keyPressEvent(QKeyEvent* e) override {
        form_.keyDown(virtualKey(e->key()), e->isAutoRepeat());
    }

    void closeEvent(QCloseEvent* e) override {
        // The model decides: the main screen ends the program, others hide.
        e->ignore();
        form_.app().dispatch([this] { form_.Close(); });
    }

private:
    Control* controlAt(QPoint p) const {
        const auto& all = form_.components();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            auto* control = dynamic_cast<Control*>(*it);
            if (control && control->Visible && !control->isWidget() &&
                control->contains(p.x(), p.y()))
                return control;
        }
        return nullptr;
    }

    void paintControl(QPainter& p, const Control& c) {
        if (auto* label = dynamic_cast<const Label*>(&c)) {
            if (!label->Transparent)
                p.fillRect(rectOf(c), toQColor(form_.Color, palette()));
            const QFont font = toQFont(label->Font);
            const QColor colour = toQColor(label->Font.Color, palette());
            const QPoint baseline(c.Left, c.Top + textCell(font).ascent);
            const QString text = QString::fromStdString(label->Caption);
            // Ink that leans out of the label (an italic's last stroke) is
            // cut off, as the classic label did; it would linger after a hide.
            p.save();
            p.setClipRect(rectOf(c), Qt::IntersectClip);
            if (needsOwnBold(font)) {
                QPainterPath path;
                path.addText(baseline, font, text);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(colour, font.pixelSize() / kBoldStrengthDivisor, Qt::SolidLine,
                              Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(colour);
                p.drawPath(path);
            } else {
                p.setFont(font);
                p.setPen(colour);
                p.drawText(baseline, text);
            }
            p.restore();
        } else if (auto* image = dynamic_cast<const Image*>(&c)) {
            const Bitmap* bitmap = image->Picture.bitmap();
            if (!bitmap)
                return;
            const QImage& picture = image->Transparent ? bitmap->keyed() : bitmap->opaque();
            p.save();
            p.setClipRect(rectOf(c), Qt::IntersectClip);
            if (image->Stretch)
                p.drawImage(rectOf(c), picture);
            else
                p.drawImage(QPoint(c.Left, c.Top), picture);
            p.restore();
        } else if (dynamic_cast<const Line*>(&c)) {
            p.fillRect(QRect(c.Left, c.Top, 1, c.Height), Qt::black);
        } else if (auto* button = dynamic_cast<const SpeedButton*>(&c)) {
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = rectOf(c);
            option.text = QString::fromStdString(button->Caption);
            option.state = QStyle::State_Enabled |
                           (pressed_ == &c ? QStyle::State_Sunken : QStyle::State_Raised);
            style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
        }
    }

    TForm& form_;
    Control* pressed_ = nullptr;
    bool pressedOnBackground_ = false;
};

FormView::FormView(TForm& form) : form_(form), window_(std::make_unique<Window>(form)) {
    // Buttons and text boxes write in the screen's own font.
    window_->setFont(toQFont(form_.Font));
    syncWindow();
    if (!form_.Icon.empty()) {
        icon_ = QIcon(QPixmap::fromImage(Bitmap::builtIn(form_.Icon)->keyed()));
        window_->setWindowIcon(icon_);
    }
}

FormView::~FormView() = default;

QWidget* FormView::window() const {
    return window_.get();
}

QWidget* FormView::widgetFor(const Control& control) {
    buildWidgets();
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
}

namespace {

std::uint16_t bigEndian16(const QByteArray& table, int at) {
    return std::uint16_t((std::uint8_t(table[at]) << 8) | std::uint8_t(table[at + 1]));
}

} // namespace

// The classic desktop sized a line of text by the font's Windows metrics
// (usWinAscent + usWinDescent). Some stand-in faces set those taller than
// the typographic ones FreeType reports; taking the taller keeps the labels
// near the sizes the layouts were drawn for (the intro's title pieces reach
// into the window by their lower rows, which take clicks).
FormView::TextCell FormView::textCell(const QFont& font) {
    awaitFonts();
    static std::map<QString, TextCell> cache;
    const QString key = font.key();
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    const QFontMetrics metrics(font);
    TextCell cell{metrics.ascent(), metrics.height()};
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    constexpr int kWinAscentAt = 74, kWinDescentAt = 76, kUnitsPerEmAt = 18;
    if (os2.size() >= kWinDescentAt + 2 && head.size() >= kUnitsPerEmAt + 2) {
        const int unitsPerEm = bigEndian16(head, kUnitsPerEmAt);
        const int winAscent = bigEndian16(os2, kWinAscentAt);
        const int winDescent = bigEndian16(os2, kWinDescentAt);
        if (unitsPerEm > 0 && winAscent + winDescent > 0) {
            const double scale = double(font.pixelSize()) / unitsPerEm;
            const int ascent = int(std::lround(winAscent * scale));
            const int descent = int(std::lround(winDescent * scale));
            cell.ascent = std::max(cell.ascent, ascent);
            cell.height = std::max(cell.height, ascent + descent);
        }
    }
    cache.emplace(key, cell);
    return cell;
}

QFont FormView::toQFont(const Font& font) {
    QFont f(QString::fromStdString(font.Name));
    f.setPixelSize(std::max(1, font.Height));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}

std::pair<int, int> FormView::textSize(const Font& font, const std::string& text) {
    awaitFonts();
    const QFont qfont = toQFont(font);
    // An empty caption still measures as one blank, as the classic label did.
    const QString shown = text.empty() ? QStringLiteral(" ") : QString::fromStdString(text);
    return {QFontMetrics(qfont).horizontalAdvance(shown), textCell(qfont).height};
}

void FormView::becomeApplicationIcon() const {
    if (!icon_.isNull())
        QApplication::setWindowIcon(icon_);
}

void FormView::syncWindow() {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    const BorderIcons& icons = form_.BorderIcons;
    if (icons.SystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons.Minimize)
        flags |= Qt::WindowMinimizeButtonHint;
    if (icons.Maximize)
        flags |= Qt::WindowMaximizeButtonHint;
    if (window_->windowFlags() != flags)
        window_->setWindowFlags(flags);
    window_->setWindowTitle(QString::fromStdString(form_.Caption));
    const QSize client(std::max(0, form_.ClientWidth()), std::max(0, form_.ClientHeight()));
    if (form_.FixedSize)
        window_->setFixedSize(client);
    else
        window_->resize(client);
}

void FormView::present() {
    awaitFonts();
    if (!shownBefore_) {
        shownBefore_ = true;
        buildWidgets();
        // Until now nothing was on the screen to repaint where a control moves.
        for (Component* c : form_.components()) {
            auto* control = dynamic_cast<Control*>(c);
            if (control && !control->isWidget())
                painted_[control] = control->Visible ? rectOf(*control) : QRect();
        }
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect desktop = screen->geometry();
            window_->move(std::max(0, (desktop.width() - form_.Width) / 2),
                          std::max(0, (desktop.height() - form_.Height) / 2));
        }
    }
    window_->show();
    raise();
}

void FormView::conceal() {
    window_->hide();
}

void FormView::raise() {
    window_->raise();
    window_->activateWindow();
}

void FormView::buildWidgets() {
    if (std::exchange(widgetsBuilt_, true))
        return;
    for (Component* c : form_.components()) {
        auto* control = dynamic_cast<Control*>(c);
        if (!control || !control->isWidget())
            continue;
        QWidget* widget = nullptr;
        if (auto* button = dynamic_cast<Button*>(control)) {
            auto* push = new QPushButton(window_.get());
            push->setAutoDefault(false);
            push->installEventFilter(new EnterClicks(push));
            QObject::connect(push, &QPushButton::clicked, push, [this, button] {
                if (button->OnClick)
                    form_.app().dispatch(button->OnClick);
            });
            widget = push;
        } else if (auto* memo = dynamic_cast<Memo*>(control)) {
            auto* text = new QPlainTextEdit(window_.get());
            text->setReadOnly(true);
            // Tab leaves the box for the next control, as a text box that
            // takes no tabs of its own does.
            text->setTabChangesFocus(true);
            text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            // A plain classic text box: no scroll bars, a thin margin.
            text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            text->document()->setDocumentMargin(kMemoMargin);
            QStringList lines;
            for (const std::string& line : memo->Lines)
                lines << QString::fromStdString(line);
            text->setPlainText(lines.join('\n'));
            QPalette palette = text->palette();
            palette.setColor(QPalette::Base, toQColor(memo->Color, palette));
            text->setPalette(palette);
            widget = text;
        }
        if (widget) {
            widgets_[control] = widget;
            syncWidget(*control);
        }
    }
}

void FormView::syncWidget(const Control& control) {
    auto it = widgets_.find(&control);
    if (it == widgets_.end())
        return;
    QWidget* widget = it->second;
    widget->setGeometry(rectOf(control));
    widget->setVisible(control.Visible);
    if (auto* button = dynamic_cast<const Button*>(&control))
        static_cast<QPushButton*>(widget)->setText(QString::fromStdString(button->Caption));
}

void FormView::controlChanged(const Control& control) {
    if (control.isWidget()) {
        syncWidget(control);
        return;
    }
    if (!shownBefore_)
        return;
    const QRect now = control.Visible ? rectOf(control) : QRect();
    auto it = painted_.try_emplace(&control, QRect()).first;
    // A line paints one column whatever its width.
    auto painted = [&control](QRect r) {
        return dynamic_cast<const Line*>(&control) ? QRect(r.left(), r.top(), 1, r.height()) : r;
    };
    if (!it->second.isEmpty())
        window_->update(painted(it->second));
    if (!now.isEmpty())
        window_->update(painted(now));
    it->second = now;
}

} // namespace platform
