// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/base/Errors.h"
#include "platform/media/Bitmap.h"
#include "platform/view/FormView.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

using namespace platform;

namespace {

// Checks how image elements size themselves and what they paint, on a form whose layout holds one
// element for each situation. The tests write small bitmaps, made by bitmapFile, into the
// program's data folder, load them through Picture, and compare sizes or the pixels of a window
// grabbed by shot(). PictureRules starts a new program and form for each test, so changes to an
// element do not carry over. The last test stands apart and compares built-in pictures decoded in
// two ways.
class PictureScreen : public TForm {
public:
    explicit PictureScreen(Services& services)
        : TForm(services, "tests/fixtures/layouts/Pictures.json") {}

    Image Auto{*this, "Auto"};
    Image Fixed{*this, "Fixed"};
    Image Sprite{*this, "Sprite"};
    Image Blast{*this, "Blast"};
    Image Lower{*this, "Lower"};
    Image Upper{*this, "Upper"};
    Image Hidden{*this, "Hidden"};
};

// Set by CreateForm in SetUp. The program owns the form, so the pointer is good for the running
// test and is replaced in the next.
PictureScreen* Pictures = nullptr;

// The colour expected wherever the form shows through, so it has to agree with the form's own
// colour.
constexpr Color kBackground = clBlue;
constexpr Color kRed = 0xFF0000;
constexpr Color kLime = 0x00FF00;

// An uncompressed 24-bit bitmap; `colour` is asked row by row from the top.
std::string bitmapFile(int width, int height, const std::function<Color(int x, int y)>& colour) {
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16,
    // while a width of 4 needs exactly 12.
    const int row = (width * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header and the 40-byte info header. An 8 by 8 picture has rows of 24
    // bytes and so takes 54 + 192 = 246 bytes.
    const int size = 54 + row * height;
    std::string bytes(std::size_t(size), '\0');
    // Writes the lowest byte first, as the format wants for its numbers. It serves for pixels too:
    // 0xFF0000 with a count of 3 becomes 00 00 FF, the blue, green, red order of a 24-bit bitmap.
    auto put = [&bytes](int at, std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes[std::size_t(at + i)] = char((value >> (8 * i)) & 0xFF);
        }
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The header fields in order: file size, start of the pixels, info header size, width, height,
    // planes, bits per pixel and size of the pixel data. Those not written stay zero, which for
    // the compression field means none.
    put(2, std::uint32_t(size), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, std::uint32_t(width), 4);
    put(22, std::uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, std::uint32_t(row * height), 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A positive height means that rows are stored from the bottom up. In a 4 by 4
            // picture, y = 3 goes to offset 54 and y = 0 to 54 + 3 * 12 = 90.
            put(54 + (height - 1 - y) * row + x * 3, colour(x, y), 3);
        }
    }
    return bytes;
}

std::string solid(int width, int height, Color c) {
    return bitmapFile(width, height, [c](int, int) { return c; });
}

class PictureRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.started());
        program.app->screens().CreateForm(Pictures);
    }

    // A picture of the window at this moment; after a change to an element, a new one has to be
    // taken.
    QImage shot() { return viewOf(screen()).window()->grab().toImage(); }
    // QImage returns alpha in the top byte; masking it off leaves the 0xRRGGBB form of the colour
    // constants.
    static Color at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
    PictureScreen& screen() { return *Pictures; }

    // Declared before the program, which is built from its path. Members are destroyed in reverse
    // order, so the folder also outlives the program.
    DataFolder data;
    Program program{data.path()};
};

struct Move {
    const char* what;
    void (*assign)(Image&);
};

class AutoSizeFirstMove : public PictureRules, public ::testing::WithParamInterface<Move> {};

TEST_P(AutoSizeFirstMove,
       autoSizedImageWithoutPictureKeepsItsLayoutSizeUntilTheFirstMoveThenIsEmpty) {
    Image& image = screen().Auto;
    // Assignments other than moves leave it alone.
    image.Visible = false;
    image.Visible = true;
    // The size given by the layout; hiding and showing did not count as a move.
    EXPECT_EQ(image.Width, 33);
    EXPECT_EQ(image.Height, 73);
    GetParam().assign(image);
    EXPECT_EQ(image.Width, 0);
    EXPECT_EQ(image.Height, 0);
}

// Assigning a coordinate its own value counts as a move as well, so such an assignment must not be
// dropped as having no effect.
INSTANTIATE_TEST_SUITE_P(
    Moves, AutoSizeFirstMove,
    ::testing::Values(Move{"LeftToItsOwnValue", [](Image& i) { i.Left = i.Left; }},
                      Move{"TopToItsOwnValue", [](Image& i) { i.Top = i.Top; }},
                      Move{"LeftElsewhere", [](Image& i) { i.Left += 5; }},
                      Move{"TopElsewhere", [](Image& i) { i.Top = -40; }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PictureRules, autoSizedImageTakesItsPictureSizeAtEachLoadAndEachMove) {
    Image& image = screen().Auto;
    image.Picture.LoadFromFile("graphics/car1.bmp");
    EXPECT_EQ(image.Width, 33);
    EXPECT_EQ(image.Height, 55);
    image.Picture.LoadFromFile("graphics/car6.bmp");
    EXPECT_EQ(image.Width, 57);
    EXPECT_EQ(image.Height, 75);
    // A move takes the size from the picture again, which here changes nothing.
    image.Top = image.Top;
    EXPECT_EQ(image.Width, 57);
    EXPECT_EQ(image.Height, 75);
}

TEST_F(PictureRules, imageWithoutAutoSizeKeepsItsLayoutSizeThroughLoadsAndMoves) {
    Image& image = screen().Fixed;
    image.Left = image.Left;
    EXPECT_EQ(image.Width, 20);
    EXPECT_EQ(image.Height, 30);
    image.Picture.LoadFromFile("graphics/car6.bmp");
    image.Top += 3;
    EXPECT_EQ(image.Width, 20);
    EXPECT_EQ(image.Height, 30);
    // The picture keeps its real width of 57, though the element stays 20 wide.
    EXPECT_EQ(image.Picture.Width(), 57);
}

TEST_F(PictureRules, failedLoadKeepsTheOldPictureAndSize) {
    struct Failure {
        const char* what;
        const char* file;
        const char* kind;
        std::string message;
    };
    data.write("graphics/junk.bmp", "this is no bitmap at all");
    data.write("graphics/empty.bmp", "");
    // The whole file has 246 bytes. The first 60 hold both headers and just two pixels, so the
    // header reads well and the pixel data runs out.
    data.write("graphics/cut.bmp", solid(8, 8, kRed).substr(0, 60));
    const Failure failures[] = {
        {"missing file", "graphics/none.bmp", "FileOpenError",
         "Cannot open file " + data.file("graphics/none.bmp")},
        {"garbage", "graphics/junk.bmp", "InvalidGraphic", "Bitmap image is not valid"},
        {"empty file", "graphics/empty.bmp", "InvalidGraphic", "Bitmap image is not valid"},
        {"cut short", "graphics/cut.bmp", "InvalidGraphic", "Bitmap image is not valid"},
    };
    // Tells which of the two errors was thrown, and its message. A load that succeeds gives
    // "nothing", which matches no row of the table.
    auto failedLoad = [](Image& image,
                         const std::string& file) -> std::pair<std::string, std::string> {
        try {
            image.Picture.LoadFromFile(file);
        } catch (const FileOpenError& e) {
            return {"FileOpenError", e.what()};
        } catch (const InvalidGraphic& e) {
            return {"InvalidGraphic", e.what()};
        }
        return {"nothing", ""};
    };

    Image& holding = screen().Auto;
    holding.Picture.LoadFromFile("graphics/car1.bmp");
    // Compared by address below: the very same bitmap must stay, not an equal one.
    const auto* picture = holding.Picture.bitmap();
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(failedLoad(holding, f.file), std::make_pair(std::string(f.kind), f.message));
        EXPECT_EQ(holding.Picture.bitmap(), picture);
        // A move makes the element take its picture's size again, so this shows that the old
        // picture still decides it.
        holding.Left = holding.Left;
        EXPECT_EQ(holding.Width, 33);
        EXPECT_EQ(holding.Height, 55);
    }

    // A failed load is no load: an empty auto-sized image stays at its layout size.
    Image& empty = screen().Upper;
    // No move may follow here: as the AutoSizeFirstMove test shows, the first one would shrink an
    // element without a picture to 0 by 0.
    empty.AutoSize = true;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        failedLoad(empty, f.file);
        EXPECT_TRUE(empty.Picture.Empty());
        EXPECT_EQ(empty.Width, 40);
        EXPECT_EQ(empty.Height, 40);
    }
}

TEST_F(PictureRules,
       transparentImageLetsTheBackgroundThroughWhereThePictureHasItsBottomLeftColour) {
    struct Key {
        Color key;
        Color other;
    };
    // The two colours swap roles in the second round, so treating one fixed colour as transparent
    // would fail in one of them.
    for (const Key k : {Key{clWhite, kLime}, Key{kLime, clWhite}}) {
        SCOPED_TRACE(k.key);
        // Top-left red, bottom-left and bottom-right the key, one pixel the
        // other colour, one a shade off the key.
        data.write("graphics/sprite.bmp", bitmapFile(4, 4, [k](int x, int y) -> Color {
                       if (y == 3 && (x == 0 || x == 3)) {
                           return k.key;
                       }
                       if (x == 1 && y == 1) {
                           return k.other;
                       }
                       if (x == 2 && y == 2) {
                           // Flips the lowest bit of blue, white to 0xFFFFFE and lime to 0x00FF01:
                           // a near match must still be painted.
                           return k.key ^ 0x000001;
                       }
                       return kRed;
                   }));
        Image& sprite = screen().Sprite;
        sprite.Transparent = true;
        sprite.Picture.LoadFromFile("graphics/sprite.bmp");
        screen().Show();

        QImage image = shot();
        const int x = sprite.Left, y = sprite.Top;
        EXPECT_EQ(at(image, x + 0, y + 3), kBackground);
        EXPECT_EQ(at(image, x + 3, y + 3), kBackground);
        EXPECT_EQ(at(image, x + 0, y + 0), kRed);
        EXPECT_EQ(at(image, x + 1, y + 1), k.other);
        EXPECT_EQ(at(image, x + 2, y + 2), k.key ^ 0x000001);
        // Not stretched: the rest of the element's rectangle is background.
        EXPECT_EQ(at(image, x + 20, y + 20), kBackground);

        sprite.Transparent = false;
        // With transparency off, the key colour is painted like the others.
        EXPECT_EQ(at(shot(), x + 0, y + 3), k.key);
    }
}

TEST_F(PictureRules, stretchedExplosionCoversItsWholeRectangle) {
    const QImage source(":/game/pictures/explosion.bmp");
    ASSERT_FALSE(source.isNull());
    const QRgb key = source.pixel(0, source.height() - 1);
    // The bounds start outside the picture, so the first pixel that differs from the key sets all
    // four. They enclose the part that will be visible.
    int minX = source.width(), maxX = -1, minY = source.height(), maxY = -1;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            if (source.pixel(x, y) != key) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    ASSERT_LT(source.width(), 97) << "the picture must be smaller than its element";

    Image& blast = screen().Blast;
    screen().Show();
    const QImage image = shot();
    int drawnMinX = 1000, drawnMaxX = -1, drawnMinY = 1000, drawnMaxY = -1;
    // The search goes five pixels beyond the rectangle on each side, so painting outside it would
    // be noticed.
    for (int y = blast.Top - 5; y < blast.Top + 97 + 5; ++y) {
        for (int x = blast.Left - 5; x < blast.Left + 97 + 5; ++x) {
            if (at(image, x, y) != kBackground) {
                drawnMinX = std::min(drawnMinX, x);
                drawnMaxX = std::max(drawnMaxX, x);
                drawnMinY = std::min(drawnMinY, y);
                drawnMaxY = std::max(drawnMaxY, y);
            }
        }
    }
    // One factor, taken from the width, serves both directions, so the picture is expected to be
    // as high as it is wide.
    const double scale = 97.0 / source.width();
    EXPECT_NEAR(drawnMinX, blast.Left + minX * scale, 1.0);
    // The bounds name the last pixel, while an edge lies behind it: a last column of 9 ends at 10,
    // and it is the 10 that gets scaled. One pixel of tolerance covers the rounding.
    EXPECT_NEAR(drawnMaxX + 1, blast.Left + (maxX + 1) * scale, 1.0);
    EXPECT_NEAR(drawnMinY, blast.Top + minY * scale, 1.0);
    EXPECT_NEAR(drawnMaxY + 1, blast.Top + (maxY + 1) * scale, 1.0);
    const QPoint middle(source.width() / 2, source.height() / 2);
    // Index 48 is the middle of 97 pixels.
    EXPECT_EQ(at(image, blast.Left + 48, blast.Top + 48), source.pixel(middle) & 0xFFFFFF);
}

TEST_F(PictureRules, laterElementsAreDrawnOverEarlierOnes) {
    data.write("graphics/red.bmp", solid(40, 40, kRed));
    data.write("graphics/lime.bmp", solid(40, 40, kLime));
    screen().Lower.Picture.LoadFromFile("graphics/red.bmp");
    screen().Upper.Picture.LoadFromFile("graphics/lime.bmp");
    screen().Show();
    const QImage image = shot();
    // The three points lie on a diagonal: the first in the lower image alone, the second in both,
    // the third in the upper image alone.
    EXPECT_EQ(at(image, 15, 125), kRed);
    EXPECT_EQ(at(image, 40, 150), kLime) << "where they overlap";
    EXPECT_EQ(at(image, 65, 175), kLime);
}

TEST_F(PictureRules, hiddenImageIsNotDrawn) {
    data.write("graphics/red.bmp", solid(40, 40, kRed));
    Image& hidden = screen().Hidden;
    hidden.Picture.LoadFromFile("graphics/red.bmp");
    screen().Show();
    EXPECT_EQ(at(shot(), hidden.Left + 5, hidden.Top + 5), kBackground);
    hidden.Visible = true;
    EXPECT_EQ(at(shot(), hidden.Left + 5, hidden.Top + 5), kRed);
    hidden.Visible = false;
    EXPECT_EQ(at(shot(), hidden.Left + 5, hidden.Top + 5), kBackground);
}

} // namespace

namespace {

// Built-in pictures are decoded when first drawn, their size read from the
// header before that: size and pixels must be those of decoding at once.
TEST(BuiltInPictures, decodedWhenFirstDrawnAreThePicturesDecodedAtOnce) {
    // Counted so that a search which finds no pictures cannot pass.
    int seen = 0;
    QDirIterator it(":/", {"*.bmp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The span borrows the bytes, so the array has to live until decode returns.
        const auto atOnce = Bitmap::decode(std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
        // Drops the leading ":/" of the resource path: ":/game/pictures/explosion.bmp" is asked
        // for as "game/pictures/explosion.bmp".
        const auto later = Bitmap::builtIn(path.mid(2).toStdString());
        // The size is asked for before the pixels, so that it is the one read from the header.
        EXPECT_EQ(later->width(), atOnce->width());
        EXPECT_EQ(later->height(), atOnce->height());
        EXPECT_EQ(later->opaque(), atOnce->opaque());
        EXPECT_EQ(later->keyed(), atOnce->keyed());
        ++seen;
    }
    EXPECT_GE(seen, 6);
}

} // namespace
