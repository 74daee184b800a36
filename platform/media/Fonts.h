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

const std::vector<FontStandIn>& fontStandIns();

// Registers every font file in `folder` (a missing folder or a file that is no
// font is skipped), points each face name at its stand-ins and makes the
// screens' default font the one push buttons and text boxes use too.
// Returns the families the folder brought.
QStringList installFonts(const QString& folder);

// The same in the background, so that start-up goes on meanwhile. The first
// call, before the toolkit starts, sets up the system's font configuration;
// the second, once it has started, registers the folder. Whatever measures or
// draws text calls awaitFonts() first: until then no face is looked up.
void installFontsSoon();
void installFontsSoon(const QString& folder);
void awaitFonts();

} // namespace platform
