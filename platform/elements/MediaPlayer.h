// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/elements/Component.h"
#include "platform/elements/Property.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Sound;

// One sound file, opened when its screen is created. A piece plays once to
// its end and stays there; with AutoRewind a later Play starts it over.
class MediaPlayer : public Component {
public:
    MediaPlayer(TForm& owner, std::string name);
    ~MediaPlayer() override;
    const char* kind() const override { return "MediaPlayer"; }

    std::string FileName;
    Property<bool> AutoRewind{true};

    // Throws SoundOpenError when the file can't be opened.
    void Open();
    void Play();
    void Stop();
    void Rewind();
    void Close();

    bool Playing() const;
    // Milliseconds into the piece, and its whole length.
    std::int64_t Position() const;
    std::int64_t Length() const;
    bool AtEnd() const;

private:
    std::unique_ptr<Sound> sound_;
};

} // namespace platform
