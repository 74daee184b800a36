// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/elements/MediaPlayer.h"

#include "platform/audio/AudioEngine.h"
#include "platform/base/Errors.h"
#include "platform/base/Services.h"
#include "platform/elements/Form.h"

namespace platform {

namespace {

constexpr Text kCannotOpenSound = mark("Error box/sound", "Sound device error: cannot open %1. %2");

} // namespace

MediaPlayer::MediaPlayer(TForm& owner, std::string name) : Component(owner, std::move(name)) {}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::Open() {
    Services& services = Owner().services();
    const std::string path = services.dataPath(FileName);
    try {
        voice_ = services.audio().open(path);
    } catch (const SoundOpenError& e) {
        throw SoundOpenError(tr(kCannotOpenSound, path, tr("Error box/sound reason", e.what())));
    }
}

void MediaPlayer::Close() {
    voice_.reset();
}

void MediaPlayer::Play() {
    if (!voice_) {
        return;
    }
    if (voice_->playing()) {
        // It plays on as it is, but the player has asked to hear it: a
        // sound card that was lost is asked for again now.
        voice_->play();
        return;
    }
    if (voice_->atEnd()) {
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
    return voice_ ? voice_->position() * 1000 / Owner().services().audio().sampleRate() : 0;
}

std::int64_t MediaPlayer::Length() const {
    return voice_ ? voice_->length() * 1000 / Owner().services().audio().sampleRate() : 0;
}

} // namespace platform
