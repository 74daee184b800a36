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
    // A picture compiled into the program; throws FileOpenError when there is none.
    static std::shared_ptr<const Bitmap> builtIn(const std::string& resource);

    const QImage& opaque() const { return opaque_; }
    // The same picture with its bottom-left pixel's colour see-through.
    const QImage& keyed() const { return keyed_; }

private:
    QImage opaque_;
    QImage keyed_;
};

} // namespace platform
