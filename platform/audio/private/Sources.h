// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/private/MidiFile.h"
#include "platform/audio/private/Source.h"

#include <memory>
#include <string>

namespace platform::audio {

class RenderAhead;
class SoundFontSlot;

// Reads and checks the file's header now; decodes it, as stereo at
// `outputRate`, when it is first prepared to play. Throws SoundOpenError with
// libsndfile's message.
std::unique_ptr<Source> openWave(const std::string& path, int outputRate);

// Asks `font` for a synth when it is first prepared to play, and waits for
// it; without a font it plays silence at the right pace, so its end still
// comes on time. The synth renders on `ahead`'s thread.
std::unique_ptr<Source> makeMidiSource(MidiSong song, std::shared_ptr<SoundFontSlot> font,
                                       std::shared_ptr<RenderAhead> ahead, int outputRate);

} // namespace platform::audio
