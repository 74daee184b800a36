// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/FontFaces.h"

#include "platform/media/Fonts.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace platform {

namespace {

// Qt fakes bold for a face without one only while it draws cached glyphs,
// below this size; larger text is drawn as outlines, which we thicken
// ourselves by about what FreeType's emboldening adds.
constexpr int kLargestFakeBoldPixels = 63;
constexpr double kBoldStrengthDivisor = 24.0;

std::uint16_t bigEndian16(const QByteArray& table, int at) {
    return std::uint16_t((std::uint8_t(table[at]) << 8) | std::uint8_t(table[at + 1]));
}

} // namespace

QFont toQFont(const Font& font) {
    const QString name = QString::fromStdString(font.Name);
    QFont f(name);
    int pixels = std::max(1, font.Height);
    if (const LanguageFace* face = languageFace(name)) {
        // One family for the whole text: the face's own name would draw the
        // Latin in between from the classic stand-in.
        f.setFamilies(face->families);
        pixels = std::max(pixels, face->smallest);
        // On a scaled desktop the strike is not the size drawn.
        if (std::find(face->strikes.begin(), face->strikes.end(), pixels) != face->strikes.end() &&
            (qGuiApp == nullptr || qGuiApp->devicePixelRatio() == 1.0)) {
            f.setStyleStrategy(QFont::NoAntialias);
        }
    }
    f.setPixelSize(pixels);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}

// The classic desktop sized a line of text by the font's Windows metrics
// (usWinAscent + usWinDescent). Some stand-in faces set those taller than
// the typographic ones FreeType reports; taking the taller keeps the labels
// near the sizes the layouts were drawn for (the intro's title pieces reach
// into the window by their lower rows, which take clicks).
TextCell textCell(const QFont& font) {
    awaitFonts();
    static std::map<QString, TextCell> cache;
    const QString key = font.key();
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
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

std::pair<int, int> textSize(const Font& font, const std::string& text) {
    awaitFonts();
    const QFont qfont = toQFont(font);
    // An empty caption still measures as one blank, as the classic label did.
    const QString shown = text.empty() ? QStringLiteral(" ") : QString::fromStdString(text);
    return {QFontMetrics(qfont).horizontalAdvance(shown), textCell(qfont).height};
}

bool needsOwnBold(const QFont& font) {
    if (!font.bold() || font.pixelSize() <= kLargestFakeBoldPixels) {
        return false;
    }
    static std::map<QString, bool> cache;
    auto [it, fresh] = cache.try_emplace(font.key(), false);
    if (fresh) {
        it->second = QRawFont::fromFont(font).weight() < QFont::DemiBold;
    }
    return it->second;
}

double ownBoldStroke(const QFont& font) {
    return font.pixelSize() / kBoldStrengthDivisor;
}

} // namespace platform
