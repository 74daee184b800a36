// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/KeyMap.h"

#include "platform/base/Types.h"

#include <map>
#include <utility>

namespace platform {

namespace {

// A Russian layout turns the letter keys into Cyrillic ones. The game's
// letter keys go by the key itself, so each Cyrillic letter counts as the
// Latin one on the same key of the standard ЙЦУКЕН layout.
int latinKey(int qtKey) {
    // Qt gives a letter key the code point of its capital, so only capitals stand here. Х, Ъ, Ж,
    // Э, Б and Ю share their keys with Latin punctuation and have no row.
    static constexpr std::pair<char16_t, char> kSameKey[] = {
        {u'Й', 'Q'}, {u'Ц', 'W'}, {u'У', 'E'}, {u'К', 'R'}, {u'Е', 'T'}, {u'Н', 'Y'}, {u'Г', 'U'},
        {u'Ш', 'I'}, {u'Щ', 'O'}, {u'З', 'P'}, {u'Ф', 'A'}, {u'Ы', 'S'}, {u'В', 'D'}, {u'А', 'F'},
        {u'П', 'G'}, {u'Р', 'H'}, {u'О', 'J'}, {u'Л', 'K'}, {u'Д', 'L'}, {u'Я', 'Z'}, {u'Ч', 'X'},
        {u'С', 'C'}, {u'М', 'V'}, {u'И', 'B'}, {u'Т', 'N'}, {u'Ь', 'M'},
    };
    for (const auto& [cyrillic, latin] : kSameKey) {
        if (qtKey == cyrillic) {
            return latin;
        }
    }
    // Latin letters, digits and named keys such as the arrows pass through unchanged, so callers
    // may hand in any key without checking the layout first.
    return qtKey;
}

// Shift, the keypad and a layout switch still held change none of the shared keys.
Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers) {
    return modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
}

} // namespace

int gameKey(int qtKey) {
    switch (latinKey(qtKey)) {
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
        // Qt numbers A to Z and 0 to 9 by their ASCII codes, which are the virtual key codes too,
        // so no table is needed: Й becomes 'Q', 0x51, and goes out as it is.
        if (const int latin = latinKey(qtKey); (latin >= Qt::Key_A && latin <= Qt::Key_Z) ||
                                               (latin >= Qt::Key_0 && latin <= Qt::Key_9)) {
            return latin;
        }
        return 0;
    }
}

// The match is exact, capitals included: "P" gives 80, while "p", "5" and an empty name all give
// 0.
int gameKeyNamed(const std::string& name) {
    static const std::map<std::string, int> named = {
        {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Space", VK_SPACE},
        {"Left", VK_LEFT},    {"Right", VK_RIGHT},   {"Up", VK_UP},
        {"Down", VK_DOWN},    {"F2", VK_F2},         {"Pause", VK_PAUSE},
    };
    if (auto it = named.find(name); it != named.end()) {
        return it->second;
    }
    // Letters are their own codes.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
        return name[0];
    }
    return 0;
}

// The result is a toolkit key, so it still has to pass through the functions that take one. Pause
// comes out as P, which gameKey turns into the letter's code and not VK_PAUSE; KeyCard comes out
// as F1, which gameKey answers with 0 and keyCardKey accepts.
int qtKeyFor(PadKey key) {
    switch (key) {
    case PadKey::Left:
        return Qt::Key_Left;
    case PadKey::Right:
        return Qt::Key_Right;
    case PadKey::Up:
        return Qt::Key_Up;
    case PadKey::Down:
        return Qt::Key_Down;
    case PadKey::Enter:
        return Qt::Key_Return;
    case PadKey::Escape:
        return Qt::Key_Escape;
    case PadKey::Pause:
        return Qt::Key_P;
    case PadKey::KeyCard:
        return Qt::Key_F1;
    }
    return 0;
}

// Shift+F1 passes as well, since significant() drops Shift; Ctrl+F1 does not.
bool keyCardKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    return qtKey == Qt::Key_F1 && significant(modifiers) == Qt::NoModifier;
}

std::optional<ViewKey> viewKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers mods = significant(modifiers);
    if (qtKey == Qt::Key_F11 && mods == Qt::NoModifier) {
        return ViewKey::Fullscreen;
    }
    // Ctrl must be the only modifier left: Ctrl+Shift+Plus zooms in, Ctrl+Alt+Plus does nothing.
    // F11 is tested above because it needs no Ctrl.
    if (mods != Qt::ControlModifier) {
        return std::nullopt;
    }
    switch (qtKey) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return ViewKey::ZoomIn;
    case Qt::Key_Minus:
        return ViewKey::ZoomOut;
    case Qt::Key_0:
        return ViewKey::ZoomReset;
    default:
        return std::nullopt;
    }
}

std::optional<SoundKey> soundKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Plus, Equals and Minus are also zoom keys in viewKey. Refusing Ctrl here keeps the two
    // apart, so no press answers to both.
    if (significant(modifiers) != Qt::NoModifier) {
        return std::nullopt;
    }
    // Through latinKey, Ь mutes as M does. gameKey has a code for M too, so a caller that asks
    // both gets two answers for it.
    switch (latinKey(qtKey)) {
    case Qt::Key_M:
        return SoundKey::Mute;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return SoundKey::Louder;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return SoundKey::Quieter;
    default:
        return std::nullopt;
    }
}

} // namespace platform
