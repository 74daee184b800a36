// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/elements/MediaPlayer.h"

#include "platform/base/Errors.h"
#include "platform/base/Services.h"
#include "platform/elements/Form.h"

namespace platform {

namespace {

// Plays one sound through the sound object that Open gets from the services. Until an Open
// succeeds, and again after Close, the controls do nothing and the queries answer false or 0, so
// callers need no check of their own.
constexpr Text kCannotOpenSound = mark("Error box/sound", "Sound device error: cannot open %1. %2");

} // namespace

MediaPlayer::MediaPlayer(TForm& owner, std::string name) : Component(owner, std::move(name)) {}

// Defined here because the header only forward-declares Sound, and the unique_ptr needs the whole
// type to delete it.
MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::Open() {
    Services& services = Owner().services();
    const std::string path = services.dataPath(FileName);
    try {
        // Assigned only once the new sound is open, so a failed Open leaves an earlier sound in
        // place.
        sound_ = services.openSound(path);
    } catch (const SoundOpenError& e) {
        throw SoundOpenError(tr(kCannotOpenSound, path, tr("Error box/sound reason", e.what())));
    }
}

void MediaPlayer::Close() {
    sound_.reset();
}

void MediaPlayer::Play() {
    if (!sound_) {
        return;
    }
    if (sound_->playing()) {
        // It plays on as it is, but the player has asked to hear it: a
        // sound card that was lost is asked for again now.
        sound_->play();
        return;
    }
    // At the end with AutoRewind off, Play does nothing until Rewind is called.
    if (sound_->atEnd()) {
        if (!AutoRewind) {
            return;
        }
        sound_->rewind();
    }
    sound_->play();
}

void MediaPlayer::Stop() {
    if (sound_) {
        sound_->stop();
    }
}

void MediaPlayer::Rewind() {
    if (!sound_) {
        return;
    }
    sound_->stop();
    sound_->rewind();
}

bool MediaPlayer::Playing() const {
    return sound_ && sound_->playing();
}

bool MediaPlayer::AtEnd() const {
    return sound_ && sound_->atEnd();
}

std::int64_t MediaPlayer::Position() const {
    return sound_ ? sound_->positionMs() : 0;
}

std::int64_t MediaPlayer::Length() const {
    return sound_ ? sound_->lengthMs() : 0;
}

} // namespace platform
