// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Toolkit side of a picture: only platform sources include this.

#include <QImage>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

class Bitmap {
public:
    // Throws InvalidGraphic for anything that is not a sound bitmap.
    static std::shared_ptr<const Bitmap> decode(std::span<const std::uint8_t> bytes);
    // A picture compiled into the program; throws FileOpenError when there is
    // none. Known to be sound, it is decoded when first drawn: the menu's
    // title would otherwise hold up the intro.
    static std::shared_ptr<const Bitmap> builtIn(const std::string& resource);

    int width() const { return width_; }
    int height() const { return height_; }
    const QImage& opaque() const;
    // The same picture with its bottom-left pixel's colour see-through.
    const QImage& keyed() const;

private:
    void decodeNow() const;

    int width_ = 0;
    int height_ = 0;
    mutable QByteArray undecoded_;
    mutable QImage opaque_;
    mutable QImage keyed_;
};

} // namespace platform
