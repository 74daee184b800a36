#include "platform/audio/Mixer.h"

#include "platform/audio/AudioDevice.h"

#include <algorithm>

namespace platform::audio {

namespace {

constexpr int kPumpPeriodMs = 10;
// Largest block rendered at once; a long pump loops over blocks.
constexpr int kMixBlockFrames = 1024;
constexpr int kChannels = 2;
// Headroom so that all eight sounds at once stay below full scale (they
// peak near -2 dBFS together, each alone between -10 and -5); clamping is
// only the last resort.
constexpr float kMasterGain = 0.75f;

} // namespace

MixerVoice::MixerVoice(Mixer& mixer, std::unique_ptr<Source> source)
    : mixer_(&mixer), source_(std::move(source)), length_(source_->length()) {
    mixer_->attach(this);
}

MixerVoice::~MixerVoice() {
    if (mixer_ != nullptr) {
        mixer_->detach(this);
    }
}

void MixerVoice::play() {
    if (playing_ || position_ >= length_ || mixer_ == nullptr) {
        return;
    }
    mixer_->start(this);
}

void MixerVoice::stop() {
    if (!playing_) {
        return;
    }
    if (mixer_ != nullptr) {
        mixer_->halt(this);
    } else {
        playing_ = false;
    }
}

void MixerVoice::seek(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, length_);
    if (playing_ && mixer_ != nullptr) {
        mixer_->catchUp();
    }
    position_ = frame;
    source_->moveTo(frame);
    if (playing_ && position_ >= length_) {
        stop();
    }
}

int MixerVoice::render(float* stereo, int frames) {
    if (!source_->ready()) {
        return 0;
    }
    const int count = static_cast<int>(std::min<std::int64_t>(frames, length_ - position_));
    if (count > 0) {
        source_->render(stereo, count);
        position_ += count;
    }
    if (position_ >= length_) {
        playing_ = false;
        source_->halt();
    }
    return count;
}

Mixer::Mixer(Clock& clock, std::unique_ptr<AudioDevice> device)
    : clock_(clock), device_(std::move(device)), mixBuffer_(kMixBlockFrames * kChannels),
      voiceBuffer_(kMixBlockFrames * kChannels) {}

Mixer::~Mixer() {
    if (timer_) {
        clock_.stop(*timer_);
        device_->setActive(false);
    }
    for (MixerVoice* voice : voices_) {
        voice->mixer_ = nullptr;
        voice->playing_ = false;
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
    if (voice->playing_) {
        removePlaying(voice);
        idleIfDrained();
    }
}

void Mixer::start(MixerVoice* voice) {
    catchUp();
    voice->playing_ = true;
    playing_.push_back(voice);
    if (!timer_) {
        device_->setActive(true);
        timer_ = clock_.start(kPumpPeriodMs, [this] { pump(); });
        // Fill a real device's queue now rather than a period from now.
        pump();
    }
}

void Mixer::halt(MixerVoice* voice) {
    catchUp();
    // Catching up may have played it to its end already.
    if (voice->playing_) {
        voice->playing_ = false;
        removePlaying(voice);
        voice->source_->halt();
    }
    idleIfDrained();
}

void Mixer::catchUp() {
    if (timer_) {
        pump();
    }
}

void Mixer::pump() {
    int wanted = playing_.empty() ? 0 : device_->framesWanted();
    while (wanted > 0 && !playing_.empty()) {
        const int frames = std::min(wanted, kMixBlockFrames);
        mix(frames);
        wanted -= frames;
    }
    idleIfDrained();
}

void Mixer::mix(int frames) {
    const int samples = frames * kChannels;
    std::fill_n(mixBuffer_.begin(), samples, 0.0f);
    for (std::size_t i = 0; i < playing_.size();) {
        MixerVoice* voice = playing_[i];
        const int rendered = voice->render(voiceBuffer_.data(), frames);
        for (int s = 0; s < rendered * kChannels; ++s) {
            mixBuffer_[s] += voiceBuffer_[s];
        }
        if (voice->playing_) {
            ++i;
        } else {
            playing_.erase(playing_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (int s = 0; s < samples; ++s) {
        mixBuffer_[s] = std::clamp(mixBuffer_[s] * kMasterGain, -1.0f, 1.0f);
    }
    device_->write(mixBuffer_.data(), frames);
}

void Mixer::idleIfDrained() {
    if (timer_ && playing_.empty() && device_->framesPending() == 0) {
        clock_.stop(*timer_);
        timer_.reset();
        device_->setActive(false);
    }
}

void Mixer::removePlaying(MixerVoice* voice) {
    std::erase(playing_, voice);
}

} // namespace platform::audio
