// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// How big a file the game agrees to read. A file's header can promise far
// more than its few bytes hold (a 60-byte picture declaring 16384 x 4096, a
// wave at 1 Hz), so each loader checks these before it allocates or decodes
// anything. Anything past them is reported as a broken file.
//
// The game's own files are small: sprites under 100 x 100, a 256 x 256
// title, screens about 400 x 400; effects of one or two seconds at 44.1 kHz;
// tunes of at most 23 KB and 5,300 events. Each limit leaves ten times that
// room or more, and keeps the worst file allowed well within a fraction of a
// second and a few tens of megabytes.
namespace platform::limits {

// Pictures. 4096 is ten screens across, for a long strip; a million pixels
// (1024 x 1024, sixteen titles) decode to 4 MB, 12 MB with the two copies
// the screens draw from, in a few tens of milliseconds: enemy pictures load
// at every pass, so a bigger one would stall the race.
constexpr int kMaxPictureSide = 4096;
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1024} * 1024;
// Room for the largest picture stored uncompressed at 32 bits, twice over.
constexpr std::int64_t kMaxPictureFileBytes = kMaxPicturePixels * 4 * 2;

// Waves. 4 kHz keeps the oldest low-rate effects; 192 kHz is the highest
// rate sound cards offer. Thirty seconds is far beyond any effect and still
// decodes to under 50 MB at the highest rate.
constexpr int kMinWaveRate = 4000;
constexpr int kMaxWaveRate = 192000;
constexpr int kMaxWaveSeconds = 30;
// Surround at most; only the first two are heard anyway.
constexpr int kMaxWaveChannels = 8;

// MIDI. A megabyte and 100,000 events is a long orchestral score; an hour
// is more music than any screen of the game plays.
constexpr std::int64_t kMaxMidiFileBytes = 1024 * 1024;
constexpr std::int64_t kMaxMidiEvents = 100000;
constexpr int kMaxMidiSeconds = 3600;

} // namespace platform::limits
