// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/view/private/ControlPainter.h"

#include "platform/media/Bitmap.h"
#include "platform/media/FontFaces.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace platform {

// Draws the controls that have no widget of their own straight onto a QPainter, in layout pixels.
// The constructor fixes the painter, the window that lends its palette and style, the background
// and the pressed control; each visit then draws one kind of control at its own place. Colours
// pass through toQColor, which takes three system colours from the palette and reads other values
// as 0xRRGGBB, so 0xFF8000 gives red 255, green 128, blue 0.
QColor toQColor(Color c, const QPalette& palette) {
    if (c == clBtnFace) {
        return palette.color(QPalette::Button);
    }
    if (c == clWindow) {
        return palette.color(QPalette::Base);
    }
    if (c == clWindowText) {
        return palette.color(QPalette::WindowText);
    }
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

QRect rectOf(const Control& c) {
    return QRect(c.Left, c.Top, c.Width, c.Height);
}

// A Line inks one column whatever its Width, so a Line at left 10 with Width 65 needs a repaint at
// x = 10 only.
QRect inkWithin(const Control& c, QRect at) {
    return dynamic_cast<const Line*>(&c) ? QRect(at.left(), at.top(), 1, at.height()) : at;
}

ControlPainter::ControlPainter(QPainter& painter, const QWidget& window, Color background,
                               const Control* pressed)
    : p_(painter), window_(window), background_(toQColor(background, window.palette())),
      pressed_(pressed) {}

void ControlPainter::visit(const Label& label) {
    if (!label.Transparent) {
        p_.fillRect(rectOf(label), background_);
    }
    const QFont font = toQFont(label.Font);
    const QColor colour = toQColor(label.Font.Color, window_.palette());
    // Text is placed by its baseline: Top 20 and an ascent of 13 put it at y = 33.
    const QPoint baseline(label.Left, label.Top + textCell(font).ascent);
    const QString text = QString::fromStdString(label.Caption);
    // Ink that leans out of the label (an italic's last stroke) is cut off,
    // as the classic label did; it would linger after a hide.
    p_.save();
    // Intersecting keeps the clip already set for a partial repaint; replacing it would let the
    // label draw outside that area.
    p_.setClipRect(rectOf(label), Qt::IntersectClip);
    if (needsOwnBold(font)) {
        QPainterPath path;
        path.addText(baseline, font, text);
        p_.setRenderHint(QPainter::Antialiasing);
        p_.setPen(QPen(colour, ownBoldStroke(font), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p_.setBrush(colour);
        p_.drawPath(path);
    } else {
        p_.setFont(font);
        p_.setPen(colour);
        p_.drawText(baseline, text);
    }
    p_.restore();
}

void ControlPainter::visit(const Image& image) {
    const Bitmap* bitmap = image.Picture.bitmap();
    if (!bitmap) {
        return;
    }
    const QImage& picture = image.Transparent ? bitmap->keyed() : bitmap->opaque();
    p_.save();
    p_.setClipRect(rectOf(image), Qt::IntersectClip);
    if (image.Stretch) {
        p_.drawImage(rectOf(image), picture);
    } else {
        p_.drawImage(QPoint(image.Left, image.Top), picture);
    }
    p_.restore();
}

void ControlPainter::visit(const Line& line) {
    p_.fillRect(QRect(line.Left, line.Top, 1, line.Height), Qt::black);
}

void ControlPainter::visit(const SpeedButton& button) {
    QStyleOptionButton option;
    option.initFrom(&window_);
    option.rect = rectOf(button);
    option.text = QString::fromStdString(button.Caption);
    // Assigned, not added to: initFrom has filled the state from the window, and the button must
    // not inherit it.
    option.state =
        QStyle::State_Enabled | (pressed_ == &button ? QStyle::State_Sunken : QStyle::State_Raised);
    window_.style()->drawControl(QStyle::CE_PushButton, &option, &p_, &window_);
}

} // namespace platform
