// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Limits.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

struct DecodedBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // top-down rows, 0xFFRRGGBB (opaque)
};

struct BitmapSize {
    int width = 0;
    int height = 0;
};

// A .bmp file's size from its headers, without decoding its pixels. Throws
// InvalidGraphic where decodeBmp() would for the headers or the size.
BitmapSize bmpSize(std::span<const std::uint8_t> bytes);

// Decodes a whole .bmp file held in memory. Palette indices past a short
// palette read as black; pixels an RLE stream skips keep palette colour 0.
// Throws InvalidGraphic for anything it cannot decode completely, and for a
// size past limits::kMaxPictureSide or kMaxPicturePixels, before allocating.
DecodedBitmap decodeBmp(std::span<const std::uint8_t> bytes);

} // namespace platform
