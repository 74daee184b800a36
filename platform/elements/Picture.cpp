// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/elements/Picture.h"

#include "platform/base/Errors.h"
#include "platform/base/Limits.h"
#include "platform/base/Services.h"
#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/media/Bitmap.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform {

// Loads an image's picture from a file or from the built-in ones; both ways end in take, which
// swaps the bitmap and then tells the owning image. File checks and decoding come before the swap,
// so an exception there keeps the old picture. With no bitmap, both sizes are 0.
int Picture::Width() const {
    return bitmap_ ? bitmap_->width() : 0;
}
int Picture::Height() const {
    return bitmap_ ? bitmap_->height() : 0;
}

void Picture::LoadFromFile(const std::string& path) {
    const std::string full = owner_.Owner().services().dataPath(path);
    std::ifstream in(full, std::ios::binary);
    if (!in) {
        throw FileOpenError(full);
    }
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure; raised to 0 it can't turn into a huge unsigned size, and the
    // stream check below rejects it.
    const auto size = static_cast<std::uintmax_t>(std::max<std::streamoff>(in.tellg(), 0));
    if (!in || size > std::uintmax_t(limits::kMaxPictureFileBytes)) {
        throw InvalidGraphic();
    }
    in.seekg(0);
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!in) {
        throw FileOpenError(full);
    }
    take(Bitmap::decode(bytes));
}

void Picture::LoadBuiltIn(const std::string& resource) {
    take(Bitmap::builtIn(resource));
}

void Picture::take(std::shared_ptr<const Bitmap> bitmap) {
    bitmap_ = std::move(bitmap);
    // Told last, so the image already sees the new bitmap and its sizes.
    owner_.pictureLoaded();
}

} // namespace platform
