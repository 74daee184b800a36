// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Translation.h"

#include <stdexcept>
#include <string>

namespace platform {

// Failures that stop the handler they happen in; the dispatcher reports them.
class HandlerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Cannot open file <path>"
class FileOpenError : public HandlerError {
public:
    explicit FileOpenError(const std::string& path)
        : HandlerError(tr(mark("Error box/file", "Cannot open file %1"), path)) {}
};

// A file that is there but holds no usable bitmap.
class InvalidGraphic : public HandlerError {
public:
    InvalidGraphic() : HandlerError(tr(mark("Error box/picture", "Bitmap image is not valid"))) {}
};

// A sound file that can't be opened while its screen is created: fatal at
// start-up. `what()` is the sound system's own message.
class SoundOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A layout that does not match its screen class: a programming error.
class LayoutError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace platform
