// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// 0x00RRGGBB, or one of the window system's own colours (high bit set).
using Color = std::uint32_t;

constexpr Color clBlack = 0x000000;
constexpr Color clWhite = 0xFFFFFF;
constexpr Color clRed = 0xFF0000;
constexpr Color clGreen = 0x008000;
constexpr Color clLime = 0x00FF00;
constexpr Color clBlue = 0x0000FF;
constexpr Color clAqua = 0x00FFFF;
constexpr Color clGray = 0x808080;
constexpr Color clSystem = 0x80000000;
constexpr Color clBtnFace = clSystem | 1;
constexpr Color clWindow = clSystem | 2;
constexpr Color clWindowText = clSystem | 3;

constexpr bool isSystemColor(Color c) {
    return (c & clSystem) != 0;
}

// Character height in pixels at 96 dpi, as the layouts give it.
struct Font {
    std::string Name = "MS Sans Serif";
    int Height = 11;
    platform::Color Color = clWindowText;
    bool Bold = false;
    bool Italic = false;
    int Charset = 1;

    bool operator==(const Font&) const = default;
};

// Virtual key codes as the handlers receive them.
constexpr int VK_RETURN = 13;
constexpr int VK_PAUSE = 19;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_LEFT = 37;
constexpr int VK_UP = 38;
constexpr int VK_RIGHT = 39;
constexpr int VK_DOWN = 40;
constexpr int VK_F2 = 113;

enum class Cursor { Default, HandPoint };

} // namespace platform
