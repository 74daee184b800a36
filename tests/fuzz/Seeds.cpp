// SPDX-License-Identifier: GPL-3.0-or-later
// Writes MIDI and wave files built as the sound tests build them into
// <folder>/midi and <folder>/wave: seeds that reach the loaders' rarer
// paths (RIFF wrapping, SMPTE timing, running status, 8-bit and mono
// waves), beside the game's own files.
#include "../SoundFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace soundfiles;

void write(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::filesystem::create_directories(root / "midi");
    std::filesystem::create_directories(root / "wave");
    const std::vector<std::pair<std::string, Bytes>> midis = {
        {"chord.mid", chordTune(1, 2)},
        {"riff.rmi", riffWrapped(chordTune(0, 1))},
        {"smpte.mid", smf({Track().at(0, noteOn(60)).at(1500, noteOff(60)).end()}, 0xE728)},
        {"tempo.mid", smf({Track().tempo(0, 1000000).tempo(96, 250000).end(),
                           Track().at(0, noteOn(60)).at(288, noteOff(60)).end()})},
        {"running.mid", smf({Track()
                                 .at(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
                                 .at(0, {0xB0, 0x07, 100})
                                 .at(0, {0x0A, 64})
                                 .at(0, noteOn(60))
                                 .at(48, {0x3C, 0})
                                 .at(48, {0xE0, 0x00, 0x40})
                                 .end()},
                            kDivision, 0)},
        {"busy.mid", busyTune(64)},
    };
    for (const auto& [name, bytes] : midis) {
        write(root / "midi" / name, bytes);
    }
    write(root / "wave" / "mono8.wav", pcm8Wave(11025, 1, 64));
    write(root / "wave" / "stereo8.wav", pcm8Wave(22050, 2, 64));
    return 0;
}
