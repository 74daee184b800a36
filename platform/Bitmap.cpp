/*
 * Turns the bytes of a .bmp into two Qt images of the same picture, one opaque and one with a
 * see-through background colour. Built-in pictures are read from Qt's resources and then take the
 * same path through decode.
 */
#include "platform/Bitmap.h"

#include "platform/BmpDecoder.h"
#include "platform/Errors.h"

#include <QFile>

#include <cstring>

namespace platform {

std::shared_ptr<const Bitmap> Bitmap::decode(std::span<const std::uint8_t> bytes) {
    const DecodedBitmap decoded = decodeBmp(bytes);
    auto bitmap = std::make_shared<Bitmap>();
    QImage image(decoded.width, decoded.height, QImage::Format_RGB32);
    for (int y = 0; y < decoded.height; ++y) {
        std::memcpy(image.scanLine(y), decoded.pixels.data() + std::size_t(y) * decoded.width,
                    std::size_t(decoded.width) * sizeof(std::uint32_t));
    }
    bitmap->opaque_ = image;

    // Alpha is forced to full on both sides of the comparison, so only colour counts. The match is
    // exact and covers the whole picture: with a white corner, white pixels inside the figure
    // vanish too, while 0xFFFEFEFE stays.
    const QRgb key = image.pixel(0, decoded.height - 1) | 0xFF000000u;
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((row[x] | 0xFF000000u) == key)
                row[x] = 0;
        }
    }
    bitmap->keyed_ = keyed;
    return bitmap;
}

std::shared_ptr<const Bitmap> Bitmap::builtIn(const std::string& resource) {
    QFile file(QString::fromStdString(":/" + resource));
    if (!file.open(QIODevice::ReadOnly))
        throw FileOpenError(resource);
    const QByteArray data = file.readAll();
    return decode(std::span(reinterpret_cast<const std::uint8_t*>(data.constData()),
                            std::size_t(data.size())));
}

} // namespace platform
