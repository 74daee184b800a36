// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/input/PadKeys.h"

#include <QtCore/qnamespace.h>

#include <optional>
#include <string>

// The one key map: every source of keys (the keyboard, the pads, the layouts'
// "Keys") turns what it has into the game's keys here, the virtual key codes
// of base/Types.h, and nowhere else.

namespace platform {

// The keys every screen shares for how it is shown.
enum class ViewKey { ZoomIn, ZoomOut, ZoomReset, Fullscreen };
// And for how loud it is.
enum class SoundKey { Mute, Louder, Quieter };

// The game's key for a toolkit key, 0 for one the game has no use for.
// Letter keys go by the key itself, under a Cyrillic layout too.
int gameKey(int qtKey);
// A key name as a layout spells it ("Enter", "F2", "P"); 0 for an unknown name.
int gameKeyNamed(const std::string& name);
// The keyboard key a pad's button or direction stands for: a pad's press goes
// where that key would, a focused push button or a message box included.
int qtKeyFor(PadKey key);

// Ctrl with Plus (or Equals, its unshifted key), Minus or 0, and F11.
// F1 alone: the card of every key.
bool keyCardKey(int qtKey, Qt::KeyboardModifiers modifiers);
std::optional<ViewKey> viewKey(int qtKey, Qt::KeyboardModifiers modifiers);
// M turns the sound off and on, Plus and Minus (the keypad's too) step the
// level. Equals counts as Plus, being its unshifted key on common layouts, and
// Underscore as Minus for a Shift still held from it. With Ctrl they zoom instead.
std::optional<SoundKey> soundKey(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace platform
