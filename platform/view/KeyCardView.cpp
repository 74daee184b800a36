// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/KeyCardView.h"

#include "platform/media/FontFaces.h"
#include "platform/view/private/FormWidgets.h"
#include "platform/view/private/FormWindow.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// The volume notice's colours and frame, in a face small enough that the
// race's chooser, the smallest screen, holds its whole card.
constexpr int kPadding = 4;
constexpr int kColumnGap = 8;
constexpr int kFontHeight = 11;

QFont cardFont(bool bold) {
    return toQFont(keyCardFace(bold));
}

struct Columns {
    int keys = 0;
    int what = 0;
};

// Each column is measured in the face paintEvent draws it with, bold for keys and plain for the
// rest. No lines give two zero widths.
Columns widths(const std::vector<KeyCardLine>& lines) {
    const QFontMetrics bold(cardFont(true));
    const QFontMetrics plain(cardFont(false));
    Columns c;
    for (const KeyCardLine& line : lines) {
        c.keys = std::max(c.keys, bold.horizontalAdvance(line.keys));
        c.what = std::max(c.what, plain.horizontalAdvance(line.what));
    }
    return c;
}

int lineHeight() {
    return std::max(QFontMetrics(cardFont(true)).height(), QFontMetrics(cardFont(false)).height());
}

class KeyCardView final : public QWidget {
public:
    KeyCardView(FormWindow& window, std::vector<KeyCardLine> lines)
        : QWidget(&window), window_(window), lines_(std::move(lines)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // A child widget gets no event when its parent is resized, so the card watches the
        // window's own.
        window.installEventFilter(this);
        place();
        raise();
        show();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            place();
        }
        // The window must still handle its own resize, so the event is never swallowed.
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        const QRect box(QPoint(), keyCardSize(lines_));
        const qreal ratio = devicePixelRatioF();
        // Holds device pixels: a 166 x 60 box at ratio 1.5 needs 249 x 90. With the ratio set on
        // the image, the painter below still works in box units.
        QImage face((QSizeF(box.size()) * ratio).toSize(), QImage::Format_RGB32);
        face.setDevicePixelRatio(ratio);
        {
            QPainter p(&face);
            p.fillRect(box, QColor::fromRgb(kNoticeGround));
            p.setPen(QColor::fromRgb(kNoticeInk));
            // A one-pixel outline falls one pixel beyond its rectangle at the right and bottom, so
            // the rectangle is shrunk to keep the frame inside.
            p.drawRect(box.adjusted(0, 0, -1, -1));
            const int keysWidth = widths(lines_).keys;
            const QFont bold = cardFont(true);
            const QFont plain = cardFont(false);
            const int h = lineHeight();
            int y = kPadding;
            for (const KeyCardLine& line : lines_) {
                p.setFont(bold);
                p.drawText(QRect(kPadding, y, keysWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
                           line.keys);
                p.setFont(plain);
                // What remains is the widest description: with keys 50 and descriptions 100 wide,
                // the box is 166, and this column starts at 62 and ends at 162, leaving the
                // padding.
                p.drawText(QRect(kPadding + keysWidth + kColumnGap, y,
                                 box.width() - keysWidth - kColumnGap - 2 * kPadding, h),
                           Qt::AlignLeft | Qt::AlignVCenter, line.what);
                y += h;
            }
        }
        // The inner block has ended the image's painter by now. The target is the box times the
        // window's scale, so the text is enlarged, not laid out again.
        QPainter(this).drawImage(QRect(QPoint(), box.size() * window_.scale()), face);
    }

private:
    // Centres in unzoomed client pixels, then lets the window convert to its own coordinates. A
    // card larger than the client area gets a negative offset and overhangs both sides about
    // equally.
    void place() {
        const QSize size = keyCardSize(lines_);
        const QSize client = window_.clientSize();
        const QRect at(
            QPoint((client.width() - size.width()) / 2, (client.height() - size.height()) / 2),
            size);
        setGeometry(window_.toWindow(at));
        update();
    }

    FormWindow& window_;
    std::vector<KeyCardLine> lines_;
};

} // namespace

Font keyCardFace(bool bold) {
    return noticeFace(kFontHeight, bold);
}

QSize keyCardSize(const std::vector<KeyCardLine>& lines) {
    const Columns c = widths(lines);
    return QSize(c.keys + kColumnGap + c.what, lineHeight() * int(lines.size())) +
           QSize(2 * kPadding, 2 * kPadding);
}

QWidget* makeKeyCardView(QWidget& window, std::vector<KeyCardLine> lines) {
    // The cast is unchecked: the window passed in must really be a FormWindow.
    return new KeyCardView(static_cast<FormWindow&>(window), std::move(lines));
}

} // namespace platform
