#pragma once

#include "platform/Limits.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

struct DecodedBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // top-down rows, 0xFFRRGGBB (opaque)
};

// Decodes a whole .bmp file held in memory. Palette indices past a short
// palette read as black; pixels an RLE stream skips keep palette colour 0.
// Throws InvalidGraphic for anything it cannot decode completely, and for a
// size past limits::kMaxPictureSide or kMaxPicturePixels, before allocating.
DecodedBitmap decodeBmp(std::span<const std::uint8_t> bytes);

} // namespace platform
