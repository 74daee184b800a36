#pragma once

#include "platform/KeptFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace game {

// The record file holds one decimal number and a line end.
std::optional<int> parseRecord(std::string_view text);
std::string formatRecord(int score);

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
    void keep();

    // For tests.
    platform::KeptFile& file() { return file_; }

private:
    platform::KeptFile file_;
    int best_ = 0;
    // The best the file is known to hold.
    int kept_ = 0;
};

} // namespace game
