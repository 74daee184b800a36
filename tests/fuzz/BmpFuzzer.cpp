// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, as a picture file: either a bitmap within the limits or
// InvalidGraphic, never a crash, and never more work than the limits allow.
#include "platform/base/Errors.h"
#include "platform/base/Limits.h"
#include "platform/media/private/BmpDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The game refuses to read a bigger file at all.
    if (static_cast<std::int64_t>(size) > platform::limits::kMaxPictureFileBytes) {
        return -1;
    }
    try {
        const platform::DecodedBitmap bitmap = platform::decodeBmp(std::span(data, size));
        const auto pixels = static_cast<std::int64_t>(bitmap.width) * bitmap.height;
        if (bitmap.width < 1 || bitmap.height < 1 ||
            bitmap.width > platform::limits::kMaxPictureSide ||
            bitmap.height > platform::limits::kMaxPictureSide ||
            pixels > platform::limits::kMaxPicturePixels ||
            static_cast<std::int64_t>(bitmap.pixels.size()) != pixels) {
            std::abort();
        }
    } catch (const platform::InvalidGraphic&) {
    }
    return 0;
}
