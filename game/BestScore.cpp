// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/BestScore.h"

#include "platform/store/KeptWriter.h"

#include <algorithm>
#include <charconv>

namespace game {

namespace {

// Tracks the best score and what the file is known to hold as two numbers, so that keep() can tell
// whether there is anything to write. The lambdas given to keepFile() hold copies and shared
// pointers, never the object, and leave their results in atomics. takeLanded() folds those into
// the two numbers when refresh(), offer() or keep() is next called.
constexpr const char* kRecordFile = "record";
// "2147483647\n" and a little room.
constexpr std::size_t kRecordLimit = 32;

} // namespace

std::optional<int> parseRecord(std::string_view text) {
    if (text.empty() || text.back() != '\n') {
        return std::nullopt;
    }
    text.remove_suffix(1);
    // std::from_chars would accept a minus sign; this refuses "-5" before it gets there.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses "2147483648" as out of range and "12x" for what is left over.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string formatRecord(int score) {
    return std::to_string(std::max(0, score)) + "\n";
}

platform::KeptFile recordFile() {
    return platform::KeptFile(platform::XdgFolder::Data, kRecordFile, kRecordLimit);
}

BestScore::BestScore() : file_(recordFile()) {}

void BestScore::takeLanded() {
    // exchange() takes each result once; the 0 it leaves can't lower a maximum.
    best_ = std::max(best_, landed_->found.exchange(0));
    kept_ = std::max(kept_, landed_->kept.exchange(0));
}

void BestScore::refresh() {
    takeLanded();
    if (const auto text = file_.read()) {
        if (const auto stored = parseRecord(*text)) {
            // Assigned, not maximised: if the file now holds less, keep() must see that and write
            // again.
            kept_ = *stored;
            best_ = std::max(best_, *stored);
        }
    }
}

bool BestScore::offer(int score) {
    takeLanded();
    if (score <= best_) {
        return false;
    }
    best_ = score;
    return true;
}

void BestScore::keep() {
    takeLanded();
    if (best_ <= kept_) {
        return;
    }
    // Copies only: the writer may run this after the game has moved on.
    const int mine = best_;
    auto holds = std::make_shared<int>(0);
    platform::keepFile(
        file_,
        [mine, holds, landed = landed_](const std::optional<std::string>& text) {
            const int there = text ? parseRecord(*text).value_or(0) : 0;
            // Another copy's better record counts here too from now on.
            if (there > landed->found) {
                landed->found = there;
            }
            *holds = std::max(there, mine);
            return there >= mine ? std::nullopt : std::optional(formatRecord(mine));
        },
        [holds, landed = landed_](bool written) {
            if (written && *holds > landed->kept) {
                landed->kept = *holds;
            }
        });
    takeLanded();
}

} // namespace game
