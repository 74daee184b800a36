// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The faces the screens name, and the fonts shipped to stand in for them.

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

struct FontStandIn {
    QString face;
    // Families registered from the fonts folder, best first; later ones fill
    // in the glyphs the first lacks (Cyrillic, mostly).
    QStringList families;
};

// The stand-ins in the chosen language (chosenLanguage()).
std::vector<FontStandIn> fontStandIns();

// Where the chosen language's script is missing from a face, or drawn badly,
// every text in that face takes one of these families whole, Latin included.
struct LanguageFace {
    // Best first; the next where the first one's package is not installed.
    QStringList families;
    // Its characters are unreadable below this many pixels.
    int smallest = 0;
    // Pixel sizes the family holds as bitmaps, drawn unsmoothed as they are.
    std::vector<int> strikes;
};
// Null where the face is drawn by its own stand-ins in the chosen language.
const LanguageFace* languageFace(const QString& face);
// Every family some language draws in.
QStringList languageFamilies();

// Registers every font file in `folder`, a script's faces too whatever the
// language (a missing folder or a file that is no font is skipped), points
// each face name at its stand-ins and makes the screens' default font the one
// push buttons and text boxes use too. Returns the families the folder brought.
QStringList installFonts(const QString& folder);

// The same in the background, so that start-up goes on meanwhile, with a
// script's faces only for the language chosen by then. The first
// call, before the toolkit starts, sets up the system's font configuration;
// the second, once it has started, registers the folder. Whatever measures or
// draws text calls awaitFonts() first: until then no face is looked up.
void installFontsSoon();
void installFontsSoon(const QString& folder);
void awaitFonts();

} // namespace platform
