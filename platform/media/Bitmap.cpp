// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/Bitmap.h"

#include "platform/base/Errors.h"
#include "platform/media/private/BmpDecoder.h"

#include <QFile>

#include <cstring>
#include <utility>

namespace platform {

namespace {

QImage toImage(const DecodedBitmap& decoded) {
    QImage image(decoded.width, decoded.height, QImage::Format_RGB32);
    // Row by row, since QImage decides where each line starts. The size_t casts make the offset
    // and byte count multiply in the wider type, not in int.
    for (int y = 0; y < decoded.height; ++y) {
        std::memcpy(image.scanLine(y), decoded.pixels.data() + std::size_t(y) * decoded.width,
                    std::size_t(decoded.width) * sizeof(std::uint32_t));
    }
    return image;
}

// A view, not a copy: the array must outlive it and stay unchanged meanwhile.
std::span<const std::uint8_t> bytesOf(const QByteArray& data) {
    return std::span(reinterpret_cast<const std::uint8_t*>(data.constData()),
                     std::size_t(data.size()));
}

} // namespace

// Decodes at once, so undecoded_ stays empty and opaque() has nothing left to do.
std::shared_ptr<const Bitmap> Bitmap::decode(std::span<const std::uint8_t> bytes) {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->opaque_ = toImage(decodeBmp(bytes));
    bitmap->width_ = bitmap->opaque_.width();
    bitmap->height_ = bitmap->opaque_.height();
    return bitmap;
}

std::shared_ptr<const Bitmap> Bitmap::builtIn(const std::string& resource) {
    QFile file(QString::fromStdString(":/" + resource));
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileOpenError(resource);
    }
    const QByteArray data = file.readAll();
    // The size is taken now so that width() and height() answer before opaque() has decoded the
    // pixels.
    const BitmapSize size = bmpSize(bytesOf(data));
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width_ = size.width;
    bitmap->height_ = size.height;
    bitmap->undecoded_ = data;
    return bitmap;
}

void Bitmap::decodeNow() const {
    // Taking the bytes out marks the picture as decoded for opaque() and frees them on return; the
    // local keeps them alive while decodeBmp reads.
    const QByteArray data = std::exchange(undecoded_, QByteArray());
    opaque_ = toImage(decodeBmp(bytesOf(data)));
}

const QImage& Bitmap::opaque() const {
    if (!undecoded_.isEmpty()) {
        decodeNow();
    }
    return opaque_;
}

const QImage& Bitmap::keyed() const {
    if (!keyed_.isNull()) {
        return keyed_;
    }
    const QImage& image = opaque();
    if (image.isNull()) {
        return keyed_;
    }
    // Row height - 1 is the bottom one, as QImage counts from the top. Forcing the top byte to FF,
    // here and in the loop, leaves only the colour to compare.
    const QRgb key = image.pixel(0, image.height() - 1) | 0xFF000000u;
    // The conversion makes a separate image, so opaque_ keeps its key-coloured pixels.
    keyed_ = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed_.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(keyed_.scanLine(y));
        for (int x = 0; x < keyed_.width(); ++x) {
            if ((row[x] | 0xFF000000u) == key) {
                // Zero is fully transparent: with a key of 0xFFFF00FF, each 0xFFFF00FF pixel
                // becomes 0x00000000.
                row[x] = 0;
            }
        }
    }
    return keyed_;
}

} // namespace platform
