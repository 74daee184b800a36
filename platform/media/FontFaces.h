// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a layout's font comes out on the toolkit: the face asked for, how big a
// line of text is, and the bold of a face that has none. Platform sources only.

#include "platform/base/Types.h"

#include <QFont>

#include <string>
#include <utility>

namespace platform {

QFont toQFont(const Font& font);

// Where a line of text's baseline lies below its top, and its height.
struct TextCell {
    int ascent;
    int height;
};
TextCell textCell(const QFont& font);

// The size a label takes for this text.
std::pair<int, int> textSize(const Font& font, const std::string& text);

// Large bold text in a face without a bold is drawn as outlines, stroked
// this wide.
bool needsOwnBold(const QFont& font);
double ownBoldStroke(const QFont& font);

} // namespace platform
