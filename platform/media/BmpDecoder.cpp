// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/private/BmpDecoder.h"

#include "platform/base/Errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>

namespace platform {
namespace {

// Turns the bytes of a BMP file into opaque 32-bit pixels stored top row first, or reports just
// the picture's size. Both entry points begin with sizedHeader, which checks the magic, the header
// size and the picture's dimensions. decodeBmp then works forward through the file, from masks to
// colour table to pixel data, each step settling where the next may begin. Uncompressed rows go
// through decodeRow one at a time, while run-length data is painted by decodeRle into a picture
// already filled with colour 0. Bad input of any kind ends in fail(), so a caller gets either a
// whole bitmap or an exception.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kPixelOffsetField = 10;
constexpr std::uint8_t kMagicFirst = 'B';
constexpr std::uint8_t kMagicSecond = 'M';

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV2HeaderSize = 52;
constexpr std::uint32_t kV3HeaderSize = 56;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;

// Field offsets from the start of the info header.
constexpr std::size_t kCoreWidthAt = 4;
constexpr std::size_t kCoreHeightAt = 6;
constexpr std::size_t kCorePlanesAt = 8;
constexpr std::size_t kCoreBitCountAt = 10;
constexpr std::size_t kWidthAt = 4;
constexpr std::size_t kHeightAt = 8;
constexpr std::size_t kPlanesAt = 12;
constexpr std::size_t kBitCountAt = 14;
constexpr std::size_t kCompressionAt = 16;
constexpr std::size_t kColoursUsedAt = 32;

// A plain info header keeps its three masks right after itself; later
// headers carry them at this offset.
constexpr std::size_t kMaskBlockSize = 12;
constexpr std::size_t kMasksInHeaderOffset = 40;

constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitfields = 3;

// Core tables store blue, green, red; the later ones add a fourth byte, which the palette loop
// steps over and ignores.
constexpr std::size_t kCoreEntrySize = 3;
constexpr std::size_t kInfoEntrySize = 4;
constexpr std::size_t kMaxPaletteEntries = 256;
constexpr std::uint64_t kRowAlignBits = 32;
constexpr std::uint64_t kBitsPerByte = 8;

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr std::uint64_t kChannelMax = 255;
constexpr std::uint8_t kLowNibble = 0x0F;
// Five bits a channel, with the top bit of the 16 unused.
constexpr std::array<std::uint32_t, 3> kDefaultMasks16 = {0x7C00, 0x03E0, 0x001F};
constexpr std::array<std::uint32_t, 3> kDefaultMasks32 = {0x00FF0000, 0x0000FF00, 0x000000FF};

constexpr std::uint8_t kRleEndOfLine = 0;
constexpr std::uint8_t kRleEndOfBitmap = 1;
constexpr std::uint8_t kRleDelta = 2;

using Bytes = std::span<const std::uint8_t>;
// Always 256 entries so any 8-bit index is in bounds; the missing tail is
// black, as a zero-filled colour table would show it.
using Palette = std::array<std::uint32_t, kMaxPaletteEntries>;

// Being noreturn lets callers use it in a branch or a switch default without a return after it.
[[noreturn]] void fail() {
    throw InvalidGraphic();
}

std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b) {
    if (b > std::numeric_limits<std::uint64_t>::max() - a) {
        fail();
    }
    return a + b;
}

// The test divides instead of multiplying, so it cannot overflow itself; a zero `a` is let through
// first because it would be the divisor.
std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        fail();
    }
    return a * b;
}

// Throws unless `count` bytes can be read from `at`. The end is never computed as at + count,
// which could wrap for a huge offset: with 10 bytes, at 8 and count 4, the test is 4 > 10 - 8. The
// first half of the condition keeps that subtraction from going below zero.
void require(Bytes bytes, std::uint64_t at, std::uint64_t count) {
    if (at > bytes.size() || count > bytes.size() - at) {
        fail();
    }
}

std::uint16_t readU16(Bytes bytes, std::uint64_t at) {
    require(bytes, at, 2);
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t readU32(Bytes bytes, std::uint64_t at) {
    require(bytes, at, 4);
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Each channel must already be within 0 to 255, as a larger one would spill into its neighbour.
// Alpha is always full.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return kOpaqueBlack | (r << 16) | (g << 8) | b;
}

// Width and height are 64-bit so that the most negative 32-bit height can still be negated. A core
// header has no compression or colour count, so those two keep their defaults.
struct Header {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative means top-down
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kCompressionRgb;
    std::uint32_t coloursUsed = 0;
    bool core = false;
};

Header readHeader(Bytes bytes) {
    Header h;
    h.size = readU32(bytes, kFileHeaderSize);
    // The size picks the layout of everything after it, so an unlisted one is refused before
    // another field is read.
    switch (h.size) {
    case kCoreHeaderSize:
    case kInfoHeaderSize:
    case kV2HeaderSize:
    case kV3HeaderSize:
    case kV4HeaderSize:
    case kV5HeaderSize:
        break;
    default:
        fail();
    }
    // Once the whole header is known to be present, the fixed offsets below stay inside it: the
    // furthest read ends at byte 36 of at least 40.
    require(bytes, kFileHeaderSize, h.size);
    const Bytes info = bytes.subspan(kFileHeaderSize, h.size);
    if (h.size == kCoreHeaderSize) {
        h.core = true;
        h.width = readU16(info, kCoreWidthAt);
        h.height = readU16(info, kCoreHeightAt);
        h.planes = readU16(info, kCorePlanesAt);
        h.bitCount = readU16(info, kCoreBitCountAt);
        return h;
    }
    // The cast to a signed 32-bit value has to come before the widening: 0xFFFFFFFE must become
    // -2, a top-down picture of two rows, and not 4294967294.
    h.width = static_cast<std::int32_t>(readU32(info, kWidthAt));
    h.height = static_cast<std::int32_t>(readU32(info, kHeightAt));
    h.planes = readU16(info, kPlanesAt);
    h.bitCount = readU16(info, kBitCountAt);
    h.compression = readU32(info, kCompressionAt);
    h.coloursUsed = readU32(info, kColoursUsedAt);
    return h;
}

// Pairs each compression with the depths it may have. Later code relies on this: run-length data
// is 4 or 8 bits deep, and masks from the file come only with 16 or 32.
bool supportedFormat(const Header& h) {
    if (h.core) {
        return h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 24;
    }
    switch (h.compression) {
    case kCompressionRgb:
        return h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 ||
               h.bitCount == 24 || h.bitCount == 32;
    case kCompressionRle8:
        return h.bitCount == 8;
    case kCompressionRle4:
        return h.bitCount == 4;
    case kCompressionBitfields:
        return h.bitCount == 16 || h.bitCount == 32;
    default:
        return false; // JPEG, PNG and the rarer variants
    }
}

// One colour channel of a 16- or 32-bit pixel, widened to 8 bits.
class Channel {
public:
    // The mask must not be zero: the shift would then be 32, the full width of the type, and
    // extract would divide by zero. checkMasks or the default masks see to that.
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(std::countr_zero(mask)), max_(mask >> shift_) {}

    // Scales to 0..255 with rounding. For a 5-bit channel max_ is 31, so 16 gives (16 * 255 + 15)
    // / 31 = 132 and 31 gives 255. The product is 64-bit because a wide mask can leave a value
    // that overflows 32 bits when multiplied by 255.
    std::uint32_t extract(std::uint32_t pixel) const {
        const std::uint64_t value = (pixel & mask_) >> shift_;
        return static_cast<std::uint32_t>((value * kChannelMax + max_ / 2) / max_);
    }

private:
    std::uint32_t mask_;
    int shift_;
    std::uint64_t max_;
};

class Masks {
public:
    explicit Masks(const std::array<std::uint32_t, 3>& m) : red_(m[0]), green_(m[1]), blue_(m[2]) {}

    std::uint32_t convert(std::uint32_t pixel) const {
        return rgb(red_.extract(pixel), green_.extract(pixel), blue_.extract(pixel));
    }

private:
    Channel red_;
    Channel green_;
    Channel blue_;
};

// Windows wants each mask contiguous and apart from the others; anything
// else is a damaged header and would make the widening meaningless.
void checkMasks(const std::array<std::uint32_t, 3>& masks, int bitCount) {
    // Computed in 64 bits, since shifting a 32-bit one by a bitCount of 32 would be undefined.
    const std::uint64_t pixelRange = (std::uint64_t{1} << bitCount) - 1;
    std::uint32_t seen = 0;
    for (const std::uint32_t mask : masks) {
        if (mask == 0 || mask > pixelRange || (mask & seen) != 0) {
            fail();
        }
        // A contiguous mask shifted down is all ones, so adding one clears every bit: 0x1F & 0x20
        // is 0, while a broken mask such as 5 leaves 5 & 6 = 4.
        const std::uint64_t run = mask >> std::countr_zero(mask);
        if ((run & (run + 1)) != 0) {
            fail();
        }
        seen |= mask;
    }
}

// The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 2 starts at bit 8, so it
// is byte 1 shifted by 4, and x = 3 is the same byte shifted by 0. The line's length isn't checked
// here; the caller passes a full stride.
std::uint32_t readIndex(Bytes line, std::uint64_t x, int bitCount) {
    const std::uint64_t bit = x * static_cast<std::uint64_t>(bitCount);
    const int shift = static_cast<int>(kBitsPerByte - bit % kBitsPerByte) - bitCount;
    return (line[bit / kBitsPerByte] >> shift) & ((1u << bitCount) - 1);
}

// `line` must hold the whole row, because the palette and 24-bit cases index it unchecked. Pixels
// of 24 bits are stored blue first.
void decodeRow(Bytes line, int bitCount, const Palette& palette, const Masks& masks,
               std::uint32_t* out, int width) {
    for (int x = 0; x < width; ++x) {
        const std::size_t ux = static_cast<std::size_t>(x);
        switch (bitCount) {
        case 1:
        case 4:
        case 8:
            out[x] = palette[readIndex(line, ux, bitCount)];
            break;
        case 16:
            out[x] = masks.convert(readU16(line, ux * 2));
            break;
        case 24:
            out[x] = rgb(line[ux * 3 + 2], line[ux * 3 + 1], line[ux * 3]);
            break;
        default:
            out[x] = masks.convert(readU32(line, ux * 4));
            break;
        }
    }
}

// RLE rows run bottom-up. The cursor may sit just past the last column or
// row, but any pixel written outside the bitmap means a corrupt stream.
// Every command of a well-made stream paints or moves past a pixel or ends
// a row, so a stream with more commands than that is padding for nothing: the
// work stays bounded by the picture's size, whatever the file's.
void decodeRle(Bytes data, bool fourBit, const Palette& palette, DecodedBitmap& out) {
    const std::int64_t width = out.width;
    const std::int64_t height = out.height;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::size_t pos = 0;
    // One spare column and row leave room for an end-of-line per row and the closing command: a 2
    // by 2 picture may use 9 commands.
    std::int64_t commandsLeft = (width + 1) * (height + 1);

    auto put = [&](std::uint8_t index) {
        if (x >= width || y >= height) {
            fail();
        }
        // y counts up from the bottom while the output starts at the top, so in a picture 4 rows
        // high y = 0 lands in row 3.
        out.pixels[static_cast<std::size_t>((height - 1 - y) * width + x)] = palette[index];
        ++x;
    };
    // In 4-bit data the high nibble comes first. An encoded run alternates the two: count 3 with
    // value 0x12 paints 1, 2, 1.
    auto nibbleOrByte = [fourBit](std::uint8_t value, std::size_t i) -> std::uint8_t {
        if (!fourBit) {
            return value;
        }
        return i % 2 == 0 ? value >> 4 : value & kLowNibble;
    };

    for (;;) {
        // Data that runs out earlier, with rows still to go, falls through to require below and
        // throws.
        if (pos == data.size() && y >= height) {
            return; // some writers stop after the last end-of-line
        }
        if (--commandsLeft < 0) {
            fail();
        }
        require(data, pos, 2);
        const std::uint8_t count = data[pos];
        const std::uint8_t value = data[pos + 1];
        pos += 2;

        if (count > 0) {
            for (std::size_t i = 0; i < count; ++i) {
                put(nibbleOrByte(value, i));
            }
            continue;
        }
        switch (value) {
        case kRleEndOfLine:
            if (y >= height) {
                fail();
            }
            x = 0;
            ++y;
            break;
        case kRleEndOfBitmap:
            return;
        // The two bytes move the cursor right and up without painting; the pixels skipped keep the
        // colour the picture was filled with.
        case kRleDelta:
            require(data, pos, 2);
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
            if (x > width || y > height) {
                fail();
            }
            break;
        default: {
            // Absolute run, padded to a 16-bit boundary.
            const std::size_t pixels = value;
            // Five 4-bit pixels pack into 3 bytes and are padded to 4. The padding must be present
            // too, and skipping it keeps the next command aligned.
            const std::size_t packed = fourBit ? (pixels + 1) / 2 : pixels;
            const std::size_t padded = packed + packed % 2;
            require(data, pos, padded);
            for (std::size_t i = 0; i < pixels; ++i) {
                put(nibbleOrByte(data[pos + (fourBit ? i / 2 : i)], i));
            }
            pos += padded;
            break;
        }
        }
    }
}

// The headers of a file that may be a bitmap, its size within the limits.
Header sizedHeader(Bytes bytes) {
    require(bytes, 0, kFileHeaderSize);
    if (bytes[0] != kMagicFirst || bytes[1] != kMagicSecond) {
        fail();
    }
    const Header h = readHeader(bytes);
    const std::int64_t height = h.height < 0 ? -h.height : h.height;
    // Past this point both sides are positive and within the limits, which the later casts to int
    // and the buffer sizes depend on.
    if (h.width <= 0 || height == 0 || h.width > limits::kMaxPictureSide ||
        height > limits::kMaxPictureSide || h.width * height > limits::kMaxPicturePixels) {
        fail();
    }
    return h;
}

} // namespace

// Looks at the headers alone, so a file measured here can still be refused by decodeBmp for its
// depth, colour table or pixel data.
BitmapSize bmpSize(std::span<const std::uint8_t> bytes) {
    const Header h = sizedHeader(bytes);
    return {static_cast<int>(h.width), static_cast<int>(h.height < 0 ? -h.height : h.height)};
}

DecodedBitmap decodeBmp(std::span<const std::uint8_t> bytes) {
    const Header h = sizedHeader(bytes);
    const std::uint64_t pixelOffset = readU32(bytes, kPixelOffsetField);
    const bool topDown = h.height < 0;
    const std::int64_t height = topDown ? -h.height : h.height;
    if (h.planes != 1 || !supportedFormat(h)) {
        fail();
    }
    const bool rle = h.compression == kCompressionRle8 || h.compression == kCompressionRle4;
    if (rle && topDown) {
        fail(); // Windows never compresses top-down bitmaps
    }

    // With a 40-byte header the table starts at 54, or at 66 when the three masks come in between.
    std::uint64_t tableAt = kFileHeaderSize + h.size;
    std::array<std::uint32_t, 3> maskValues = h.bitCount == 16 ? kDefaultMasks16 : kDefaultMasks32;
    if (h.compression == kCompressionBitfields) {
        std::uint64_t masksAt = kFileHeaderSize + kMasksInHeaderOffset;
        if (h.size == kInfoHeaderSize) {
            masksAt = tableAt;
            tableAt += kMaskBlockSize;
        }
        for (std::size_t i = 0; i < maskValues.size(); ++i) {
            maskValues[i] = readU32(bytes, masksAt + i * 4);
        }
        // Must run before Masks is built, which takes its values on trust.
        checkMasks(maskValues, h.bitCount);
    }
    const Masks masks(maskValues);

    Palette palette;
    palette.fill(kOpaqueBlack);
    std::uint64_t tableEnd = tableAt;
    if (h.bitCount <= 8) {
        // An 8-bit info bitmap that states no colour count has 256 entries of 4 bytes, so its
        // table runs from 54 to 1078.
        const std::uint64_t full = std::uint64_t{1} << h.bitCount;
        // A count above what the depth can index is harmless: only read what is reachable.
        const std::uint64_t entries =
            h.core || h.coloursUsed == 0 ? full : std::min<std::uint64_t>(h.coloursUsed, full);
        const std::size_t entrySize = h.core ? kCoreEntrySize : kInfoEntrySize;
        tableEnd = checkedAdd(tableAt, checkedMul(entries, entrySize));
        require(bytes, tableAt, tableEnd - tableAt);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t at = tableAt + i * entrySize;
            palette[i] = rgb(bytes[at + 2], bytes[at + 1], bytes[at]);
        }
    }
    // A gap between the table and the pixels is allowed, an overlap is not. The upper bound keeps
    // the subspan valid.
    if (pixelOffset < tableEnd || pixelOffset > bytes.size()) {
        fail();
    }
    const Bytes data = bytes.subspan(pixelOffset);

    DecodedBitmap out;
    out.width = static_cast<int>(h.width);
    out.height = static_cast<int>(height);
    const std::size_t width = out.width;
    const std::size_t rows = out.height;

    if (rle) {
        // Pixels the stream skips or never reaches stay at palette entry 0.
        out.pixels.assign(width * rows, palette[0]);
        decodeRle(data, h.compression == kCompressionRle4, palette, out);
        return out;
    }

    // Rows are padded to 4 bytes: 5 pixels of 24 bits make 120 bits, rounded up to 4 units of 32,
    // so 16 bytes.
    const std::uint64_t rowBits = checkedMul(width, h.bitCount);
    const std::uint64_t stride =
        checkedAdd(rowBits, kRowAlignBits - 1) / kRowAlignBits * (kRowAlignBits / kBitsPerByte);
    // Checked before the output is allocated, and what keeps each row's subspan below in range.
    // The last row needs its padding as well.
    if (checkedMul(stride, rows) > data.size()) {
        fail(); // truncated: never make up the missing rows
    }
    out.pixels.resize(width * rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const Bytes line = data.subspan(row * stride, stride);
        const std::size_t target = topDown ? row : rows - 1 - row;
        decodeRow(line, h.bitCount, palette, masks, &out.pixels[target * width], out.width);
    }
    return out;
}

} // namespace platform
