// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MediaPlayer.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Form.h"
#include "platform/audio/AudioEngine.h"

namespace platform {

namespace {

constexpr Text kCannotOpenSound = mark("Error box/sound", "Sound device error: cannot open %1. %2");

} // namespace

MediaPlayer::MediaPlayer(TForm& owner, std::string name) : Component(owner, std::move(name)) {}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::Open() {
    Application& app = Owner().app();
    const std::string path = app.dataPath(FileName);
    try {
        // voice_ changes only once the open has succeeded, so a failed Open() leaves an earlier
        // voice in place.
        voice_ = app.audio().open(path);
    } catch (const SoundOpenError& e) {
        // The engine's message is translated first, then fills %2 beside the path in %1.
        throw SoundOpenError(tr(kCannotOpenSound, path, tr("Error box/sound reason", e.what())));
    }
}

void MediaPlayer::Close() {
    voice_.reset();
}

void MediaPlayer::Play() {
    if (!voice_ || voice_->playing()) {
        return;
    }
    if (voice_->atEnd()) {
        // Without AutoRewind a finished sound ignores Play() until something such as Rewind()
        // moves it off its end.
        if (!AutoRewind) {
            return;
        }
        voice_->seek(0);
    }
    voice_->play();
}

void MediaPlayer::Stop() {
    if (voice_) {
        voice_->stop();
    }
}

void MediaPlayer::Rewind() {
    if (!voice_) {
        return;
    }
    voice_->stop();
    voice_->seek(0);
}

bool MediaPlayer::Playing() const {
    return voice_ && voice_->playing();
}

bool MediaPlayer::AtEnd() const {
    return voice_ && voice_->atEnd();
}

std::int64_t MediaPlayer::Position() const {
    // Frames become milliseconds, or 0 with nothing open. Multiplying first keeps the fraction:
    // 22050 frames at 44100 per second give 500, where whole-number division first would give 0.
    return voice_ ? voice_->position() * 1000 / Owner().app().audio().sampleRate() : 0;
}

std::int64_t MediaPlayer::Length() const {
    return voice_ ? voice_->length() * 1000 / Owner().app().audio().sampleRate() : 0;
}

} // namespace platform
