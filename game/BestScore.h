// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/KeptFile.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// The record file holds one decimal number and a line end.
std::optional<int> parseRecord(std::string_view text);
std::string formatRecord(int score);
// The file in the data folder.
platform::KeptFile recordFile();

// The arcade's best score ever, kept in the data folder. Copies of the game
// that run at once each keep the higher of their own and the file's, so
// neither loses the other's record. A file that can't be read counts as no
// record and is replaced by the next one; nothing is ever reported.
class BestScore {
public:
    BestScore();

    int best() const { return best_; }
    // Takes in what another copy may have written meanwhile.
    void refresh();
    // A score reached in play; true when it is a new best.
    bool offer(int score);
    // Writes the best to the file, if it is better than what the file holds.
    // The write may end later, on the writer's thread; what it found and
    // wrote counts here from the next call on.
    void keep();

    // For tests.
    platform::KeptFile& file() { return file_; }

private:
    // What writes that ended found in the file and left there; taken in on
    // the program thread.
    struct Landed {
        std::atomic<int> found{0};
        std::atomic<int> kept{0};
    };
    void takeLanded();

    platform::KeptFile file_;
    std::shared_ptr<Landed> landed_ = std::make_shared<Landed>();
    int best_ = 0;
    // The best the file is known to hold.
    int kept_ = 0;
};

} // namespace game
