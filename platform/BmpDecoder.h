#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Anything bigger is a corrupt header, not a picture we would ever ship.
constexpr int kMaxBitmapSide = 16384;
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{64} * 1024 * 1024;

struct DecodedBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // top-down rows, 0xFFRRGGBB (opaque)
};

// Decodes a whole .bmp file held in memory. Palette indices past a short
// palette read as black; pixels an RLE stream skips keep palette colour 0.
// Throws InvalidGraphic for anything it cannot decode completely.
DecodedBitmap decodeBmp(std::span<const std::uint8_t> bytes);

} // namespace platform
