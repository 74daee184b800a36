// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/private/Mixer.h"

#include "platform/audio/AudioDevice.h"

#include <algorithm>

namespace platform::audio {

namespace {

// Largest block rendered at once; a longer request loops over blocks.
constexpr int kMixBlockFrames = 1024;
constexpr int kChannels = 2;
// Headroom so that all eight sounds at once stay below full scale (they
// peak near -2 dBFS together, each alone between -10 and -5); clamping is
// only the last resort.
constexpr float kMasterGain = 0.75f;

constexpr int kEpochShift = 48;
constexpr std::uint64_t kStoppedBit = std::uint64_t{1} << 47;
constexpr std::uint64_t kPositionMask = kStoppedBit - 1;

} // namespace

MixerVoice::MixerVoice(Mixer& mixer, std::unique_ptr<Source> source)
    : mixer_(&mixer), playback_(new Playback(std::move(source))), length_(playback_->length) {
    mixer_->attach(this);
}

MixerVoice::~MixerVoice() {
    if (mixer_ != nullptr) {
        mixer_->detach(this);
    }
}

void MixerVoice::sync() const {
    if (!playing_ || playback_ == nullptr) {
        return;
    }
    const std::uint64_t report = playback_->report.load(std::memory_order_acquire);
    if (static_cast<std::uint16_t>(report >> kEpochShift) != epoch_) {
        return; // the render side hasn't taken the last command yet
    }
    position_ = static_cast<std::int64_t>(report & kPositionMask);
    playing_ = (report & kStoppedBit) == 0;
}

bool MixerVoice::playing() const {
    sync();
    return playing_;
}

std::int64_t MixerVoice::position() const {
    sync();
    return position_;
}

void MixerVoice::play() {
    if (mixer_ != nullptr && playing()) {
        // Asked again while it plays (New Game over a tune going on): the
        // player wants to hear it, so a card that failed is asked for now.
        mixer_->wake();
        return;
    }
    if (mixer_ == nullptr || position_ >= length_) {
        return;
    }
    if (!prepared_) {
        // The render side has never played this source, so it is ours to touch.
        playback_->source->prepare();
        prepared_ = true;
    }
    playing_ = true;
    mixer_->post({Mixer::Command::Kind::Play, playback_, ++epoch_, position_});
    mixer_->wake();
}

void MixerVoice::stop() {
    if (mixer_ == nullptr) {
        playing_ = false;
        return;
    }
    if (!playing()) {
        return;
    }
    mixer_->catchUp();
    // Catching up may have played it to its end already.
    if (playing()) {
        playing_ = false;
        mixer_->post({Mixer::Command::Kind::Stop, playback_, ++epoch_, position_});
    }
    mixer_->idleIfDrained();
}

void MixerVoice::seek(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, length_);
    if (mixer_ == nullptr) {
        position_ = frame;
        return;
    }
    if (playing()) {
        mixer_->catchUp();
        sync();
    }
    position_ = frame;
    mixer_->post({Mixer::Command::Kind::Seek, playback_, ++epoch_, frame});
    if (playing_ && frame >= length_) {
        playing_ = false;
        mixer_->idleIfDrained();
    }
}

bool Mixer::CommandQueue::push(const Command& command) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) {
        return false;
    }
    slots_[tail % kCapacity] = command;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

bool Mixer::CommandQueue::pop(Command& command) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) {
        return false;
    }
    command = slots_[head % kCapacity];
    head_.store(head + 1, std::memory_order_release);
    return true;
}

Mixer::Mixer(Clock& clock, std::unique_ptr<AudioDevice> device)
    : clock_(clock), device_(std::move(device)), voiceBuffer_(kMixBlockFrames * kChannels) {}

Mixer::~Mixer() {
    if (running_) {
        device_->stop();
        clock_.stop(*timer_);
        running_ = false;
    }
    // The render side is ours alone now.
    applyPending();
    buryDropped(true);
    playing_ = nullptr;
    for (MixerVoice* voice : voices_) {
        voice->sync();
        voice->playing_ = false;
        delete voice->playback_;
        voice->playback_ = nullptr;
        voice->mixer_ = nullptr;
    }
}

int Mixer::sampleRate() const {
    return device_->sampleRate();
}

void Mixer::attach(MixerVoice* voice) {
    voices_.push_back(voice);
}

void Mixer::detach(MixerVoice* voice) {
    std::erase(voices_, voice);
    const std::uint16_t epoch = ++voice->epoch_;
    dropped_.emplace_back(voice->playback_, epoch);
    post({Command::Kind::Drop, voice->playback_, epoch, 0});
    buryDropped(!running_);
    idleIfDrained();
}

void Mixer::buryDropped(bool renderSideIsOurs) {
    std::erase_if(dropped_, [renderSideIsOurs](const auto& dropped) {
        const auto [playback, epoch] = dropped;
        // The drop's report is the render side's last touch.
        if (!renderSideIsOurs &&
            static_cast<std::uint16_t>(playback->report.load(std::memory_order_acquire) >>
                                       kEpochShift) != epoch) {
            return false;
        }
        delete playback;
        return true;
    });
}

void Mixer::post(const Command& command) {
    if (!running_) {
        apply(command);
        return;
    }
    if (!commands_.push(command)) {
        // The render side has stopped taking commands (a stalled card):
        // take it over for a moment rather than wait on it.
        device_->stop();
        applyPending();
        apply(command);
        device_->start(*this);
    }
}

void Mixer::wake() {
    if (running_) {
        device_->soundStarted();
        return;
    }
    silentFrames_.store(0, std::memory_order_relaxed);
    running_ = true;
    device_->start(*this);
    watch();
}

// Looks in as often as the device asks; that changes when a real device
// takes over from the clock's pacing, or the other way round.
void Mixer::watch() {
    const int period = device_->servicePeriodMs();
    if (timer_ && period == timerPeriodMs_) {
        return;
    }
    if (timer_) {
        clock_.stop(*timer_);
    }
    timerPeriodMs_ = period;
    timer_ = clock_.start(period, [this] { service(); });
}

void Mixer::catchUp() {
    if (running_) {
        device_->catchUp();
    }
}

void Mixer::service() {
    device_->catchUp();
    buryDropped(false);
    idleIfDrained();
    if (running_) {
        watch();
    }
}

void Mixer::idleIfDrained() {
    if (!running_) {
        return;
    }
    if (std::any_of(voices_.begin(), voices_.end(),
                    [](const MixerVoice* voice) { return voice->playing(); })) {
        return;
    }
    // What the card holds of the last sound plays out first.
    if (silentFrames_.load(std::memory_order_acquire) < device_->latencyFrames()) {
        return;
    }
    device_->stop();
    clock_.stop(*timer_);
    timer_.reset();
    running_ = false;
    applyPending();
    buryDropped(true);
}

void Mixer::render(float* stereo, int frames) {
    applyPending();
    std::fill_n(stereo, frames * kChannels, 0.0f);
    if (playing_ == nullptr) {
        silentFrames_.store(silentFrames_.load(std::memory_order_relaxed) + frames,
                            std::memory_order_release);
        return;
    }
    silentFrames_.store(0, std::memory_order_release);
    for (int done = 0; done < frames && playing_ != nullptr;) {
        const int block = std::min(frames - done, kMixBlockFrames);
        float* out = stereo + done * kChannels;
        for (Playback* next = playing_; next != nullptr;) {
            Playback& playback = *next;
            next = playback.next;
            if (!playback.source->ready(live_)) {
                continue;
            }
            const int count = static_cast<int>(
                std::min<std::int64_t>(block, playback.length - playback.position));
            if (count > 0) {
                playback.source->render(voiceBuffer_.data(), count, live_);
                playback.position += count;
                for (int s = 0; s < count * kChannels; ++s) {
                    out[s] += voiceBuffer_[s];
                }
            }
            if (playback.position >= playback.length) {
                remove(&playback);
                playback.source->halt();
            }
            report(playback);
        }
        done += block;
    }
    const float gain = kMasterGain * gain_.load(std::memory_order_relaxed);
    for (int s = 0; s < frames * kChannels; ++s) {
        stereo[s] = std::clamp(stereo[s] * gain, -1.0f, 1.0f);
    }
}

void Mixer::renderLive(float* stereo, int frames) {
    live_ = true;
    render(stereo, frames);
    live_ = false;
}

void Mixer::applyPending() {
    Command command;
    while (commands_.pop(command)) {
        apply(command);
    }
}

void Mixer::apply(const Command& command) {
    Playback& playback = *command.playback;
    switch (command.kind) {
    case Command::Kind::Play:
        playback.epoch = command.epoch;
        if (playback.position != command.position) {
            playback.position = command.position;
            playback.source->moveTo(command.position);
        }
        if (!playback.playing) {
            add(&playback);
        }
        break;
    case Command::Kind::Stop:
        playback.epoch = command.epoch;
        if (playback.playing) {
            remove(&playback);
            playback.source->halt();
        }
        // Where the program saw it stop, which the card may have played a
        // little beyond; it resumes from there.
        if (playback.position != command.position) {
            playback.position = command.position;
            playback.source->moveTo(command.position);
        }
        break;
    case Command::Kind::Seek:
        playback.epoch = command.epoch;
        playback.position = command.position;
        playback.source->moveTo(command.position);
        if (playback.playing && playback.position >= playback.length) {
            remove(&playback);
            playback.source->halt();
        }
        break;
    case Command::Kind::Drop:
        // The program deletes it once this report shows the drop was taken.
        playback.epoch = command.epoch;
        if (playback.playing) {
            remove(&playback);
        }
        break;
    }
    report(playback);
}

void Mixer::add(Playback* playback) {
    playback->playing = true;
    playback->previous = nullptr;
    playback->next = playing_;
    if (playing_ != nullptr) {
        playing_->previous = playback;
    }
    playing_ = playback;
}

void Mixer::remove(Playback* playback) {
    playback->playing = false;
    (playback->previous != nullptr ? playback->previous->next : playing_) = playback->next;
    if (playback->next != nullptr) {
        playback->next->previous = playback->previous;
    }
    playback->previous = nullptr;
    playback->next = nullptr;
}

void Mixer::report(Playback& playback) {
    playback.report.store(static_cast<std::uint64_t>(playback.epoch) << kEpochShift |
                              (playback.playing ? 0 : kStoppedBit) |
                              static_cast<std::uint64_t>(playback.position),
                          std::memory_order_release);
}

} // namespace platform::audio
