// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

namespace platform {

class Bitmap;
class Image;

// The picture an image holds. Loading replaces it; a load that fails
// leaves the old picture in place.
class Picture {
public:
    explicit Picture(Image& owner) : owner_(owner) {}

    // `path` is relative to the program's folder. Throws FileOpenError or
    // InvalidGraphic.
    void LoadFromFile(const std::string& path);
    // A picture built into the program (a layout's resource name).
    void LoadBuiltIn(const std::string& resource);

    bool Empty() const { return !bitmap_; }
    int Width() const;
    int Height() const;
    const Bitmap* bitmap() const { return bitmap_.get(); }

private:
    void take(std::shared_ptr<const Bitmap> bitmap);

    Image& owner_;
    std::shared_ptr<const Bitmap> bitmap_;
};

} // namespace platform
