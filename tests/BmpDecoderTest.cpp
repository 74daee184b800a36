// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/private/BmpDecoder.h"

#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::decodeBmp;
using platform::InvalidGraphic;
using Bytes = std::vector<std::uint8_t>;

// The header's first field holds its own size, and that size is what tells the versions apart. The
// core header has a layout of its own; the later ones begin with the fields of the 40-byte header
// and add to them.
constexpr std::uint32_t kCoreHeader = 12;
constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kV2Header = 52;
constexpr std::uint32_t kV3Header = 56;
constexpr std::uint32_t kV4Header = 108;
constexpr std::uint32_t kV5Header = 124;

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kJpeg = 4;
constexpr std::uint32_t kPng = 5;

// Offsets from the start of the file, whose own header takes the first 14 bytes. From the width on
// they fit the 40-byte header and its extensions, but not the core header, where width and height
// take two bytes each and everything after them moves up.
constexpr std::size_t kFileSizeField = 2;
constexpr std::size_t kOffsetField = 10;
constexpr std::size_t kHeaderSizeField = 14;
constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;
constexpr std::size_t kPlanesField = 26;
constexpr std::size_t kBitCountField = 28;
constexpr std::size_t kCompressionField = 30;
constexpr std::size_t kImageSizeField = 34;
constexpr std::size_t kColoursUsedField = 46;
constexpr std::size_t kMasksAfterInfoHeader = 54;

// Decoded pixels are 0xAARRGGBB; this is a full alpha byte, which the tests expect on every
// decoded pixel.
constexpr std::uint32_t kOpaque = 0xFF000000u;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kYellow = 0xFFFF00;

// 0xRRGGBB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;

    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};

// Channels are only 0 or 255, so even 5-bit depths hold them exactly; all six
// differ, so swapped channels, rows or columns show.
const Image kReference{3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kYellow}};

// What writeBmp puts into a file. Nothing here is checked for consistency, so the same parts can
// describe broken files. A negative height means that the rows are stored top first.
struct BmpParts {
    std::uint32_t headerSize = kInfoHeader;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks;   // red, green, blue[, alpha]
    std::vector<std::uint32_t> palette; // 0xRRGGBB
    std::size_t gap = 0;                // junk between the tables and the pixels
    Bytes pixels;                       // as stored
};

// Little-endian, as BMP stores its numbers. Bits above the lowest 16 are dropped, which lets
// putU32 build on this: 0x12345678 is written as 78 56 34 12.
void putU16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(Bytes& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// Overwrites bytes that must already exist; unlike putU16 it doesn't grow the file, and the index
// isn't checked.
void setU16(Bytes& file, std::size_t at, std::uint32_t v) {
    file[at] = static_cast<std::uint8_t>(v);
    file[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void setU32(Bytes& file, std::size_t at, std::uint32_t v) {
    setU16(file, at, v & 0xFFFF);
    setU16(file, at + 2, v >> 16);
}

// Lays out the file header, the picture header, masks, palette, gap and pixels in that order. The
// pixel offset and the file size are known only once the parts before them are written, so both
// start as zero and are filled in at the end.
Bytes writeBmp(const BmpParts& p) {
    Bytes out{'B', 'M'};
    putU32(out, 0); // file size, patched below
    putU32(out, 0);
    putU32(out, 0); // pixel offset, patched below
    putU32(out, p.headerSize);
    // The core header has 16-bit dimensions and no fields for compression or colour count, so
    // those parts are silently left out for it. Its palette entries also take three bytes instead
    // of four.
    const bool core = p.headerSize == kCoreHeader;
    if (core) {
        putU16(out, static_cast<std::uint32_t>(p.width));
        putU16(out, static_cast<std::uint32_t>(p.height));
        putU16(out, 1);
        putU16(out, p.bitCount);
    } else {
        putU32(out, static_cast<std::uint32_t>(p.width));
        putU32(out, static_cast<std::uint32_t>(p.height));
        putU16(out, 1);
        putU16(out, p.bitCount);
        putU32(out, p.compression);
        putU32(out, static_cast<std::uint32_t>(p.pixels.size()));
        putU32(out, 2835);
        putU32(out, 2835);
        putU32(out, p.coloursUsed);
        putU32(out, 0);
        // Masks belong inside the header only where it is longer than 40 bytes: 52 leaves room for
        // three, 56 for four and 40 for none. With a 52-byte header a fourth mask, for alpha, is
        // therefore not written.
        const std::size_t roomForMasks = (p.headerSize - kInfoHeader) / 4;
        for (std::size_t i = 0; i < std::min(roomForMasks, p.masks.size()); ++i) {
            putU32(out, p.masks[i]);
        }
        // Fills the rest of a longer header with zeros, so that the palette or the pixels begin
        // just where the declared size says. A 56-byte header given three masks gets a zero alpha
        // mask this way.
        out.resize(kHeaderSizeField + p.headerSize, 0);
        // With the 40-byte header the masks follow it as a table of their own, ahead of any
        // palette. Three of them put the pixels at 14 + 40 + 12 = 66.
        if (p.headerSize == kInfoHeader) {
            for (const std::uint32_t mask : p.masks) {
                putU32(out, mask);
            }
        }
    }
    // Palette entries are stored blue, green, red, then a zero byte in all but the core format.
    for (const std::uint32_t colour : p.palette) {
        out.push_back(static_cast<std::uint8_t>(colour));
        out.push_back(static_cast<std::uint8_t>(colour >> 8));
        out.push_back(static_cast<std::uint8_t>(colour >> 16));
        if (!core) {
            out.push_back(0);
        }
    }
    out.insert(out.end(), p.gap, 0xEE);
    // This has to come after the gap and before the pixels, because the current size is just then
    // the place where the pixels start.
    setU32(out, kOffsetField, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), p.pixels.begin(), p.pixels.end());
    setU32(out, kFileSizeField, static_cast<std::uint32_t>(out.size()));
    return out;
}

using PixelValue = std::function<std::uint32_t(std::uint32_t rgb)>;

// Rows in file order, each padded to four bytes.
Bytes storeRows(const Image& image, int bitCount, bool topDown, const PixelValue& value) {
    // Rounds the row's bits up to whole 32-bit units: three pixels of 24 bits are 72 bits, (72 +
    // 31) / 32 = 3 units, so 12 bytes of which the last three are padding. The buffer starts as
    // zeros, so the padding is zero too.
    const std::size_t stride = static_cast<std::size_t>((image.width * bitCount + 31) / 32 * 4);
    Bytes out(stride * static_cast<std::size_t>(image.height), 0);
    for (int row = 0; row < image.height; ++row) {
        const int source = topDown ? row : image.height - 1 - row;
        std::uint8_t* line = &out[static_cast<std::size_t>(row) * stride];
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t v = value(image.at(x, source));
            if (bitCount < 8) {
                const int bit = x * bitCount;
                // The leftmost pixel goes into the highest bits. At four bits, x = 0 is shifted by
                // 4 and x = 1 by 0; at one bit, x = 9 lands in the second byte with a shift of 6.
                // The value must fit into bitCount bits, or it would spill into its neighbours.
                line[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bitCount - bit % 8));
            } else {
                for (int b = 0; b < bitCount / 8; ++b) {
                    // The lowest byte goes first, so a 24-bit 0xRRGGBB ends up as blue, green,
                    // red.
                    line[x * bitCount / 8 + b] = static_cast<std::uint8_t>(v >> (8 * b));
                }
            }
        }
    }
    return out;
}

// For depths where the stored number is 0xRRGGBB itself, and for images whose entries already are
// raw pixel values or palette indices.
std::uint32_t same(std::uint32_t rgb) {
    return rgb;
}

// Gives the first matching entry. A colour that isn't in the palette yields the palette's size,
// which is no valid index, so callers must pass a palette that holds every colour of the image.
// The lambda keeps its own copy of the table.
PixelValue indexIn(std::vector<std::uint32_t> palette) {
    return [palette](std::uint32_t rgb) {
        return static_cast<std::uint32_t>(std::find(palette.begin(), palette.end(), rgb) -
                                          palette.begin());
    };
}

// Only exact for channels that are 0 or 255, which is all kReference uses.
PixelValue packedWith(std::vector<std::uint32_t> masks) {
    // A channel of 0xFF sets its whole mask and other values set nothing: yellow with the 5-6-5
    // masks becomes 0xF800 | 0x07E0 = 0xFFE0. A fourth mask is ignored, so alpha bits stay zero.
    return [masks](std::uint32_t rgb) {
        std::uint32_t packed = 0;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t component = (rgb >> (16 - 8 * c)) & 0xFF;
            if (component == 0xFF) {
                packed |= masks[static_cast<std::size_t>(c)];
            }
        }
        return packed;
    };
}

const std::vector<std::uint32_t> kMasks555 = {0x7C00, 0x03E0, 0x001F};
const std::vector<std::uint32_t> kMasks565 = {0xF800, 0x07E0, 0x001F};
const std::vector<std::uint32_t> kMasks888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
// Red, green and blue sit in an unusual order and the lowest byte is unused, so a decoder that
// assumes the common 8-8-8 layout gets the colours wrong.
const std::vector<std::uint32_t> kShuffledMasks = {0x0000FF00, 0x00FF0000, 0xFF000000};

// The reference colours at the far end of a full 256-entry table, backwards.
std::vector<std::uint32_t> fullPalette() {
    std::vector<std::uint32_t> palette(256, 0x808080);
    for (std::size_t i = 0; i < kReference.rgb.size(); ++i) {
        // Red goes to index 255 and yellow to 250. The grey in the other entries doesn't occur in
        // the reference, so a table that is read too short or from the wrong place shows.
        palette[255 - i] = kReference.rgb[i];
    }
    return palette;
}

const std::vector<std::uint32_t> kSixColours = {kYellow, kBlack, kWhite, kBlue, kGreen, kRed};

struct ValidCase {
    std::string name;
    Bytes file;
    Image expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValidCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ValidCase& c, std::ostream* os) {
    *os << c.name;
}

// The sign of the height and the order of the rows come from the same flag and must agree, or the
// picture would be upside down. Compression, masks and palette are left for the caller to add.
BmpParts referenceParts(std::uint16_t bitCount, bool topDown, const PixelValue& value) {
    BmpParts p;
    p.width = kReference.width;
    p.height = topDown ? -kReference.height : kReference.height;
    p.bitCount = bitCount;
    p.pixels = storeRows(kReference, bitCount, topDown, value);
    return p;
}

// Files that must decode, each with its picture. The random damage test also starts from these, so
// a format added here is covered by both.
std::vector<ValidCase> validCases() {
    std::vector<ValidCase> cases;
    auto add = [&](std::string name, const BmpParts& p, const Image& expected = kReference) {
        cases.push_back({std::move(name), writeBmp(p), expected});
    };

    add("Rgb24BottomUp", referenceParts(24, false, same));
    add("Rgb24TopDown", referenceParts(24, true, same));
    for (const std::uint32_t size : {kCoreHeader, kV2Header, kV3Header, kV4Header, kV5Header}) {
        BmpParts p = referenceParts(24, false, same);
        p.headerSize = size;
        add("Rgb24Header" + std::to_string(size), p);
    }
    {
        BmpParts p = referenceParts(24, false, same);
        p.gap = 10;
        add("Rgb24PixelsAfterGap", p);
    }
    {
        // Real files get these wrong all the time.
        Bytes file = writeBmp(referenceParts(24, false, same));
        setU32(file, kFileSizeField, 7);
        setU32(file, kImageSizeField, 0xFFFFFFFF);
        file.push_back(0xAB); // trailing junk
        cases.push_back({"Rgb24IgnoresSizeFields", file, kReference});
    }

    add("Rgb16Default555", referenceParts(16, false, packedWith(kMasks555)));
    {
        BmpParts p = referenceParts(16, false, packedWith(kMasks565));
        p.compression = kBitfields;
        p.masks = kMasks565;
        add("Bitfields16After40ByteHeader", p);
        p.headerSize = kV3Header;
        add("Bitfields16InV3Header", p);
    }
    {
        // Masks in a later header mean nothing without the bitfields flag.
        BmpParts p = referenceParts(16, false, packedWith(kMasks555));
        // If the 5-6-5 masks were used by mistake, red stored as 0x7C00 would turn into a half red
        // with green mixed in, so the case would fail.
        p.headerSize = kV5Header;
        p.masks = kMasks565;
        add("Rgb16IgnoresHeaderMasks", p);
    }

    // Alpha byte left at 0: it must not turn the picture transparent.
    add("Rgb32IgnoresAlphaByte", referenceParts(32, false, same));
    {
        BmpParts p = referenceParts(32, false, packedWith(kShuffledMasks));
        p.compression = kBitfields;
        p.masks = kShuffledMasks;
        add("Bitfields32After40ByteHeader", p);
    }
    for (const std::uint32_t size : {kV2Header, kV5Header}) {
        // The 52-byte header has no room for the alpha mask, while the 124-byte one declares it.
        // packedWith leaves the alpha bits at zero in both, and the picture is still expected to
        // come out opaque.
        BmpParts p = referenceParts(32, true, packedWith(kMasks888));
        p.compression = kBitfields;
        p.masks = kMasks888;
        p.headerSize = size;
        add("Bitfields32TopDownHeader" + std::to_string(size), p);
    }
    {
        // Channels of 5, 6 and 10 bits all scale to the full 0..255 range.
        const Image raw{3, 1, {0xFFFF, 0x8401, 0x0000}}; // 5-6-5: max; 16,32,1; zero
        BmpParts p;
        p.width = 3;
        p.height = 1;
        p.bitCount = 16;
        p.compression = kBitfields;
        p.masks = kMasks565;
        p.pixels = storeRows(raw, 16, false, same);
        // In 0x8401 red is 16 of 31, green 32 of 63 and blue 1 of 31. Scaled to 255 these are
        // 131.6, 129.5 and 8.2, which round to 0x84, 0x82 and 0x08.
        add("Bitfields16ChannelWidening", p, Image{3, 1, {0xFFFFFF, 0x848208, 0x000000}});

        const std::vector<std::uint32_t> masks1010 = {0x3FF00000, 0x000FFC00, 0x000003FF};
        // The second pixel has red 512, green 256 and blue 3 out of 1023, or 127.6, 63.8 and 0.7
        // when scaled, so 0x80, 0x40 and 0x01. Blue is the telling one: merely dropping the two
        // lowest bits would make it 0.
        const Image raw32{2, 1, {0x3FFFFFFF, 0x20000000 | (0x100 << 10) | 0x3}};
        p.width = 2;
        p.bitCount = 32;
        p.masks = masks1010;
        p.pixels = storeRows(raw32, 32, false, same);
        add("Bitfields32TenBitChannels", p, Image{2, 1, {0xFFFFFF, 0x804001}});
    }

    {
        // coloursUsed stays 0 here, which stands for the full table of 256 entries at this depth.
        // The core header then repeats the case with three-byte entries.
        BmpParts p = referenceParts(8, false, indexIn(fullPalette()));
        p.palette = fullPalette();
        add("Palette8Full", p);
        p.headerSize = kCoreHeader;
        add("Palette8CoreHeader", p);
    }
    {
        BmpParts p = referenceParts(8, true, indexIn(kSixColours));
        p.palette = kSixColours;
        p.coloursUsed = 6;
        add("Palette8ShortTopDown", p);
    }
    {
        BmpParts p = referenceParts(4, false, indexIn(kSixColours));
        p.palette = kSixColours;
        p.coloursUsed = 6;
        add("Palette4Short", p);
    }
    {
        std::vector<std::uint32_t> palette(16, 0x808080);
        // The colours take the indices 10 to 15, so a table that is read too short can't deliver
        // them.
        std::copy(kSixColours.begin(), kSixColours.end(), palette.begin() + 10);
        BmpParts p = referenceParts(4, false, indexIn(palette));
        p.palette = palette;
        add("Palette4Full", p);
        // More colours than 4 bits can reach: only the reachable ones are read.
        p.coloursUsed = 300;
        add("Palette4ColoursUsedAboveDepth", p);
    }
    {
        // Ten wide so a row spans two bytes.
        constexpr std::uint32_t kNavy = 0x102030;
        constexpr std::uint32_t kOrange = 0xFF8000;
        const std::vector<std::uint32_t> palette = {kNavy, kOrange};
        Image twoColour{10, 2, {}};
        for (int i = 0; i < 20; ++i) {
            // Orange falls on columns 0, 3, 6 and 9 of the top row but on 2, 5 and 8 of the bottom
            // one, so swapped rows show. With orange as index 1 the top row is stored as 0x92,
            // 0x40.
            twoColour.rgb.push_back((i * 7) % 3 == 0 ? kOrange : kNavy);
        }
        BmpParts p;
        p.width = 10;
        p.height = 2;
        p.bitCount = 1;
        p.palette = palette;
        p.pixels = storeRows(twoColour, 1, false, indexIn(palette));
        add("Palette1", p, twoColour);
        p.headerSize = kCoreHeader;
        add("Palette1CoreHeader", p, twoColour);
    }
    {
        // A corrupt index is not worth rejecting a picture over; the missing
        // entries read as black, like a zero-filled table.
        const Image indices{4, 1, {0, 1, 2, 255}};
        BmpParts p;
        p.width = 4;
        p.height = 1;
        p.bitCount = 8;
        p.palette = {kRed, kGreen};
        p.coloursUsed = 2;
        p.pixels = storeRows(indices, 8, false, same);
        add("Palette8IndexPastPaletteIsBlack", p, Image{4, 1, {kRed, kGreen, kBlack, kBlack}});
    }

    // Palette order: yellow 0, black 1, white 2, blue 3, green 4, red 5.
    {
        // Run-length data starts with the bottom row. A zero byte followed by 3 introduces three
        // literal indices, 2, 1, 0 for white, black, yellow, and a pad byte keeps the block even.
        // Then 0x01, 5 is a run of one red pixel. The closing 0x00, 0x01 ends the picture.
        BmpParts p;
        p.width = 3;
        p.height = 2;
        p.bitCount = 8;
        p.compression = kRle8;
        p.palette = kSixColours;
        p.coloursUsed = 6;
        // clang-format off
        p.pixels = {0x00, 0x03, 2, 1, 0, 0x00, // bottom row, absolute, padded
                    0x00, 0x00,                // end of line
                    0x01, 5, 0x01, 4, 0x01, 3, // top row, single runs
                    0x00, 0x01};
        // clang-format on
        add("Rle8", p);

        // The same picture with two indices to a byte: the literal 0x21, 0x00 holds 2, 1, 0 and an
        // unused half, and being two bytes long it needs no padding. The run 0x02, 0x54 alternates
        // between its halves and gives 5, then 4.
        p.bitCount = 4;
        p.compression = kRle4;
        p.pixels = {0x00, 0x03, 0x21, 0x00, // bottom row, absolute
                    0x00, 0x00,             // end of line
                    0x02, 0x54, 0x01, 0x30, // top row, runs
                    0x00, 0x01};
        add("Rle4", p);
    }
    return cases;
}

class DecodesValid : public testing::TestWithParam<ValidCase> {};

TEST_P(DecodesValid, matchesExpectedImage) {
    const ValidCase& c = GetParam();
    const platform::DecodedBitmap decoded = decodeBmp(c.file);
    // The sizes are checked first, and fatally, since comparing the pixels means little once the
    // dimensions differ.
    ASSERT_EQ(decoded.width, c.expected.width);
    ASSERT_EQ(decoded.height, c.expected.height);
    std::vector<std::uint32_t> expected;
    for (const std::uint32_t rgb : c.expected.rgb) {
        expected.push_back(kOpaque | rgb);
    }
    EXPECT_EQ(decoded.pixels, expected);
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, DecodesValid, testing::ValuesIn(validCases()),
                         [](const testing::TestParamInfo<ValidCase>& info) {
                             return info.param.name;
                         });

// A ramp that starts away from black, so a skipped pixel holding colour 0
// can't pass for an untouched zero.
std::uint32_t rleColour(int index) {
    // Index 0 is 0x203040 and index 15 is 0xB6C6D6. No channel overflows into the next within
    // these sixteen steps, so all the colours differ.
    return 0x203040 + static_cast<std::uint32_t>(index) * 0x0A0A0A;
}

// The stream goes in as given, with no end mark added, so cut and malformed streams can be built
// as well. All sixteen palette entries exist, and no index in a four-bit stream can miss the
// table.
Bytes rleFile(bool fourBit, int width, int height, Bytes stream) {
    BmpParts p;
    p.width = width;
    p.height = height;
    p.bitCount = fourBit ? 4 : 8;
    p.compression = fourBit ? kRle4 : kRle8;
    for (int i = 0; i < 16; ++i) {
        p.palette.push_back(rleColour(i));
    }
    p.coloursUsed = 16;
    p.pixels = std::move(stream);
    return writeBmp(p);
}

struct RleCase {
    std::string name;
    bool fourBit = false;
    int width = 0;
    int height = 0;
    Bytes stream;
    std::vector<int> expected; // palette indices, top row first
};

void PrintTo(const RleCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const std::vector<RleCase> kRleCases = {
    {"RunsThenAbsolute", false, 4, 2,
     {0x03, 1, 0x01, 2, 0x00, 0x00, 0x00, 0x04, 3, 4, 5, 1, 0x00, 0x01},
     {3, 4, 5, 1,
      1, 1, 1, 2}},
    {"AbsoluteOddLengthSkipsPad", false, 3, 1,
     {0x00, 0x03, 1, 2, 3, 0, 0x00, 0x01},
     {1, 2, 3}},
    {"DeltaLeavesColourZero", false, 4, 3,
     {0x01, 1, 0x00, 0x02, 2, 1, 0x01, 2, 0x00, 0x01},
     {0, 0, 0, 0,
      0, 0, 0, 2,
      1, 0, 0, 0}},
    {"EarlyEndLeavesColourZero", false, 2, 2,
     {0x01, 3, 0x00, 0x01},
     {0, 0,
      3, 0}},
    {"EndOfLineFinishesEarlyRow", false, 3, 2,
     {0x01, 7, 0x00, 0x00, 0x02, 8, 0x00, 0x01},
     {8, 8, 0,
      7, 0, 0}},
    {"StreamEndsAfterLastLine", false, 1, 2,
     {0x01, 1, 0x00, 0x00, 0x01, 2, 0x00, 0x00},
     {2,
      1}},
    {"DeltaToTopThenEnd", false, 2, 2,
     {0x01, 4, 0x00, 0x02, 0, 2, 0x00, 0x01},
     {0, 0,
      4, 0}},
    {"FourBitRunAlternates", true, 5, 1,
     {0x05, 0x12, 0x00, 0x01},
     {1, 2, 1, 2, 1}},
    {"FourBitAbsoluteOddLengthSkipsPad", true, 5, 2,
     {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00, 0x05, 0x9A, 0x00, 0x01},
     {9, 10, 9, 10, 9,
      1, 2, 3, 4, 5}},
};
// clang-format on

class DecodesRle : public testing::TestWithParam<RleCase> {};

TEST_P(DecodesRle, fillsExpectedIndices) {
    const RleCase& c = GetParam();
    const platform::DecodedBitmap decoded =
        decodeBmp(rleFile(c.fourBit, c.width, c.height, c.stream));
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.height, c.height);
    // Pixels that the stream skips are expected in palette colour 0, not as zero. In
    // DeltaLeavesColourZero one pixel is drawn at the bottom left, the move by 2 and 1 leads to
    // column 3 of the middle row, and the other ten pixels take colour 0.
    std::vector<std::uint32_t> expected;
    for (const int index : c.expected) {
        expected.push_back(kOpaque | rleColour(index));
    }
    EXPECT_EQ(decoded.pixels, expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodesRle, testing::ValuesIn(kRleCases),
                         [](const testing::TestParamInfo<RleCase>& info) {
                             return info.param.name;
                         });

// Blank 1-bit picture with all its pixel bytes, so only the size limit can
// reject it.
Bytes oneBitFile(int width, int height) {
    BmpParts p;
    p.width = width;
    p.height = height;
    p.bitCount = 1;
    p.palette = {kBlack, kWhite};
    const std::size_t stride = static_cast<std::size_t>((width + 31) / 32 * 4);
    // A negative height only flips the row order, so the amount of pixel data follows from its
    // absolute value.
    p.pixels.assign(stride * static_cast<std::size_t>(height < 0 ? -height : height), 0);
    return writeBmp(p);
}

// A one-colour run-length picture of any declared size, in 60 bytes.
Bytes sixtyByteRle(bool fourBit, int width, int height) {
    BmpParts p;
    p.width = width;
    p.height = height;
    p.bitCount = fourBit ? 4 : 8;
    p.compression = fourBit ? kRle4 : kRle8;
    p.palette = {kRed};
    p.coloursUsed = 1;
    // The stream is nothing but the end mark, so every pixel is left to palette entry 0. The file
    // is 14 + 40 bytes of headers, 4 of palette and 2 of stream.
    p.pixels = {0x00, 0x01};
    return writeBmp(p);
}

// Run-length pictures can be tiny on disk and huge in memory, so the limits and not the file size
// must decide. The last shape is as wide as allowed and as high as the pixel total permits; the
// division rounds down, so it can't exceed that total.
TEST(BmpDecoder, sixtyByteRunLengthPicturesUpToTheLimitsDecode) {
    constexpr int kSide = platform::limits::kMaxPictureSide;
    constexpr auto kPixels = platform::limits::kMaxPicturePixels;
    for (const bool fourBit : {false, true}) {
        for (const auto& [width, height] : {std::pair{kSide, 1}, std::pair{1, kSide},
                                            std::pair{kSide, static_cast<int>(kPixels / kSide)}}) {
            const Bytes file = sixtyByteRle(fourBit, width, height);
            ASSERT_EQ(file.size(), 60u);
            const platform::DecodedBitmap decoded = decodeBmp(file);
            EXPECT_EQ(decoded.width, width);
            EXPECT_EQ(decoded.height, height);
            EXPECT_EQ(decoded.pixels.size(), static_cast<std::size_t>(width) * height);
        }
    }
}

// The third shape is stored top first: its height of -kSide must be measured by its absolute value
// and reported as positive.
TEST(BmpDecoder, largestSideIsAccepted) {
    constexpr int kSide = platform::limits::kMaxPictureSide;
    for (const auto& [width, height] :
         {std::pair{kSide, 1}, std::pair{1, kSide}, std::pair{1, -kSide}}) {
        const platform::DecodedBitmap decoded = decodeBmp(oneBitFile(width, height));
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height < 0 ? -height : height);
    }
}

struct InvalidCase {
    std::string name;
    Bytes file;
};

void PrintTo(const InvalidCase& c, std::ostream* os) {
    *os << c.name;
}

// Works on a copy, so one good file can serve many cases, and calls can be nested to change
// several fields.
Bytes with32(Bytes file, std::size_t at, std::uint32_t value) {
    setU32(file, at, value);
    return file;
}

Bytes with16(Bytes file, std::size_t at, std::uint32_t value) {
    setU16(file, at, value);
    return file;
}

// Meant for cutting; a count above the file's size would append zeros instead.
Bytes firstBytes(Bytes file, std::size_t count) {
    file.resize(count);
    return file;
}

// The pixels stay 5-6-5 whatever masks are declared, so only the masks can be at fault. They must
// be non-zero, separate, unbroken and within the pixel: 0x0FE0 shares bit 0x0800 with 0xF800,
// 0x0660 has a hole in the middle, and 0x1F800 reaches past 16 bits.
Bytes bitfields16(std::vector<std::uint32_t> masks, std::uint32_t headerSize = kInfoHeader) {
    BmpParts p = referenceParts(16, false, packedWith(kMasks565));
    p.compression = kBitfields;
    p.masks = std::move(masks);
    p.headerSize = headerSize;
    return writeBmp(p);
}

std::vector<InvalidCase> invalidCases() {
    // 54 bytes of headers and two rows of 12 bytes make 78. Declaring a third row asks for 36
    // bytes of pixels where there are 24.
    const Bytes rgb24 = writeBmp(referenceParts(24, false, same));
    BmpParts palette8Parts = referenceParts(8, false, indexIn(kSixColours));
    palette8Parts.palette = kSixColours;
    // Six entries fill bytes 54 to 77 and the pixels start at 78. Declaring seven makes the table
    // end at 82, inside the pixels, and declaring none asks for all 256 entries, far more than
    // there is room for.
    palette8Parts.coloursUsed = 6;
    const Bytes palette8 = writeBmp(palette8Parts);
    const std::size_t paletteAt = kHeaderSizeField + kInfoHeader;
    // Most of the streams below are for a picture three wide and two high, so a run of four or a
    // move by four crosses the right edge, and a move up by three leaves the top.
    const auto rle8 = [](int width, int height, Bytes stream) {
        return rleFile(false, width, height, std::move(stream));
    };
    constexpr int kTooLong = platform::limits::kMaxPictureSide + 1;

    return {
        {"Empty", {}},
        {"BadMagic", with16(rgb24, 0, 'B' | ('A' << 8))},
        {"TruncatedFileHeader", firstBytes(rgb24, 10)},
        {"TruncatedInfoHeader", firstBytes(rgb24, 30)},
        {"UnknownHeaderSize", with32(rgb24, kHeaderSizeField, 64)},
        {"ZeroHeaderSize", with32(rgb24, kHeaderSizeField, 0)},
        {"ZeroWidth", with32(rgb24, kWidthField, 0)},
        {"NegativeWidth", with32(rgb24, kWidthField, static_cast<std::uint32_t>(-3))},
        {"ZeroHeight", with32(rgb24, kHeightField, 0)},
        {"WidthAboveMaximum", oneBitFile(kTooLong, 1)},
        {"HeightAboveMaximum", oneBitFile(1, kTooLong)},
        {"TopDownHeightAboveMaximum", oneBitFile(1, -kTooLong)},
        {"MostNegativeHeight", with32(rgb24, kHeightField, 0x80000000u)},
        {"HugeDimensions",
         with32(with32(rgb24, kWidthField, 0x7FFFFFFF), kHeightField, 0x7FFFFFFF)},
        // RLE needs no pixel bytes, so only the limit stops the allocation.
        {"TooManyPixelsInTotal",
         rle8(platform::limits::kMaxPictureSide,
              static_cast<int>(
                  platform::limits::kMaxPicturePixels / platform::limits::kMaxPictureSide + 1),
              {0x00, 0x01})},
        {"TwoPlanes", with16(rgb24, kPlanesField, 2)},
        {"ZeroBitCount", with16(rgb24, kBitCountField, 0)},
        {"TwoBitCount", with16(rgb24, kBitCountField, 2)},
        {"SixtyFourBitCount", with16(rgb24, kBitCountField, 64)},
        {"JpegInside", with32(rgb24, kCompressionField, kJpeg)},
        {"PngInside", with32(rgb24, kCompressionField, kPng)},
        {"UnknownCompression", with32(rgb24, kCompressionField, 0x31)},
        {"BitfieldsAt24Bits", with32(rgb24, kCompressionField, kBitfields)},
        {"Rle8AtFourBits", with16(rle8(3, 2, {0x00, 0x01}), kBitCountField, 4)},
        {"Rle4AtEightBits", with32(rle8(3, 2, {0x00, 0x01}), kCompressionField, kRle4)},
        {"TopDownRle",
         with32(rle8(3, 2, {0x00, 0x01}), kHeightField, static_cast<std::uint32_t>(-2))},
        {"CoreHeaderSixteenBits",
         [] {
             // The core header can't say how 16-bit pixels are divided into channels, and this
             // depth isn't accepted with it, although the same pixels decode under the 40-byte
             // header.
             BmpParts p = referenceParts(16, false, packedWith(kMasks555));
             p.headerSize = kCoreHeader;
             return writeBmp(p);
         }()},

        {"OffsetPastEnd",
         with32(rgb24, kOffsetField, static_cast<std::uint32_t>(rgb24.size() + 1))},
        {"OffsetAtEnd", with32(rgb24, kOffsetField, static_cast<std::uint32_t>(rgb24.size()))},
        {"OffsetMaximum", with32(rgb24, kOffsetField, 0xFFFFFFFF)},
        {"OffsetInsideHeader", with32(rgb24, kOffsetField, 20)},
        {"PixelDataOneByteShort", firstBytes(rgb24, rgb24.size() - 1)},
        {"PixelDataOneRowShort", with32(rgb24, kHeightField, 3)},

        {"PaletteRunsPastEnd", firstBytes(palette8, paletteAt + 10)},
        {"PaletteOverlapsPixels", with32(palette8, kColoursUsedField, 7)},
        {"FullPaletteMissing", with32(palette8, kColoursUsedField, 0)},

        {"MasksRunPastEnd", firstBytes(bitfields16(kMasks565), kMasksAfterInfoHeader + 8)},
        {"ZeroMask", bitfields16({0xF800, 0x0000, 0x001F})},
        {"OverlappingMasks", bitfields16({0xF800, 0x0FE0, 0x001F})},
        {"SplitMask", bitfields16({0xF800, 0x0660, 0x001F})},
        {"MaskWiderThanPixel", bitfields16({0x1F800, 0x07E0, 0x001F})},
        {"ZeroMaskInV3Header", bitfields16({0, 0, 0}, kV3Header)},

        {"RleRunPastRowEnd", rle8(3, 2, {0x04, 1, 0x00, 0x01})},
        {"RleAbsolutePastRowEnd", rle8(3, 2, {0x00, 0x04, 1, 2, 3, 4, 0x00, 0x01})},
        {"RleRunAfterLastRow", rle8(3, 1, {0x00, 0x00, 0x01, 1, 0x00, 0x01})},
        {"RleDeltaPastRight", rle8(3, 2, {0x00, 0x02, 4, 0, 0x00, 0x01})},
        {"RleDeltaPastTop", rle8(3, 2, {0x00, 0x02, 0, 3, 0x00, 0x01})},
        {"RleEndOfLinePastTop", rle8(3, 1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01})},
        {"RleCutMidCommand", rle8(3, 2, {0x01, 1, 0x00})},
        {"RleCutInDelta", rle8(3, 2, {0x00, 0x02, 1})},
        {"RleAbsoluteCut", rle8(3, 2, {0x00, 0x03, 1, 2})},
        {"RleEndsBeforeLastRow", rle8(3, 2, {0x03, 1, 0x00, 0x00})},
        {"RleNoData", rle8(3, 2, {})},
        {"RleFourBitRunPastRowEnd", rleFile(true, 3, 1, {0x04, 0x12, 0x00, 0x01})},
        // Moves that go nowhere, over and over: the work must stay bounded
        // by the picture's size, not the file's.
        {"RleEndlessEmptyDeltas",
         [&] {
             // 4000 bytes of moves for four pixels. The stream closes with a proper end mark, and
             // an early end is otherwise valid, so it is the number of idle moves that has to
             // cause the rejection.
             Bytes stream;
             for (int i = 0; i < 1000; ++i) {
                 stream.insert(stream.end(), {0x00, 0x02, 0, 0});
             }
             stream.insert(stream.end(), {0x00, 0x01});
             return rle8(2, 2, stream);
         }()},

        // Sixty bytes that ask for 16384 x 4096, a quarter of a gigabyte.
        {"Rle8SixtyBytesDeclaringHugeSize", sixtyByteRle(false, 16384, 4096)},
        {"Rle4SixtyBytesDeclaringHugeSize", sixtyByteRle(true, 16384, 4096)},
        {"RleJustPastLargestSide", sixtyByteRle(false, platform::limits::kMaxPictureSide + 1, 1)},
    };
}

class RejectsInvalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(RejectsInvalid, throwsInvalidGraphic) {
    // Another type of exception, such as a failed allocation, counts as a failure here, just like
    // a successful decode.
    EXPECT_THROW(decodeBmp(GetParam().file), InvalidGraphic);
}

INSTANTIATE_TEST_SUITE_P(Files, RejectsInvalid, testing::ValuesIn(invalidCases()),
                         [](const testing::TestParamInfo<InvalidCase>& info) {
                             return info.param.name;
                         });

// Random damage to every valid file above: each attempt must either decode
// to a consistent bitmap or throw InvalidGraphic. The sanitizers catch the rest.
TEST(BmpDecoder, survivesRandomDamage) {
    constexpr int kRounds = 6000;
    // A fixed seed repeats the same damage on every run with the same standard library, so a
    // failure can be reproduced. The distributions may give other numbers in another library.
    constexpr std::uint32_t kSeed = 0x5EED99;
    constexpr std::size_t kHeaderArea = 70;
    constexpr std::uint8_t kEdgeBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};

    std::vector<Bytes> seeds;
    for (const ValidCase& c : validCases()) {
        seeds.push_back(c.file);
    }
    for (const RleCase& c : kRleCases) {
        seeds.push_back(rleFile(c.fourBit, c.width, c.height, c.stream));
    }

    std::mt19937 random(kSeed);
    // A number from 0 to n - 1. n must not be zero, since n - 1 would wrap around to the largest
    // value.
    auto below = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // Counts the damaged files that still decode; more than 600 of the 6000 must.
    int decoded = 0;
    for (int round = 0; round < kRounds; ++round) {
        Bytes file = seeds[static_cast<std::size_t>(round) % seeds.size()];
        const std::size_t edits = 1 + below(4);
        for (std::size_t e = 0; e < edits; ++e) {
            const bool inHeader = below(2) == 0;
            // About half of the edits aim at the first 70 bytes, where the fields are that steer
            // the decoder. In large files evenly spread edits would seldom hit them.
            const std::size_t at =
                below(inHeader ? std::min(kHeaderArea, file.size()) : file.size());
            file[at] = below(3) == 0 ? kEdgeBytes[below(std::size(kEdgeBytes))]
                                     : static_cast<std::uint8_t>(below(256));
        }
        // Cutting comes after the edits because it can leave the file empty, and then there would
        // be no position to pick for an edit.
        if (below(8) == 0) {
            file.resize(below(file.size()));
        }
        try {
            // Both outcomes are fine, but a bitmap that does come back must be consistent:
            // positive sides, one pixel for each position and full alpha throughout. An exception
            // other than InvalidGraphic escapes the handler and fails the test.
            const platform::DecodedBitmap bitmap = decodeBmp(file);
            ASSERT_GT(bitmap.width, 0);
            ASSERT_GT(bitmap.height, 0);
            ASSERT_EQ(bitmap.pixels.size(), static_cast<std::size_t>(bitmap.width) *
                                                static_cast<std::size_t>(bitmap.height));
            ASSERT_TRUE(std::all_of(bitmap.pixels.begin(), bitmap.pixels.end(),
                                    [](std::uint32_t p) { return (p & kOpaque) == kOpaque; }));
            ++decoded;
        } catch (const InvalidGraphic&) {
        }
    }
    // Plenty of damage lands in pixel bytes, so a decoder that rejects
    // everything would show up here.
    EXPECT_GT(decoded, kRounds / 10);
}

} // namespace
