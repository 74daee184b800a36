#include "game/BestScore.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace game {

namespace {

constexpr const char* kRecordFile = "record";
// "2147483647\n" and a little room.
constexpr std::size_t kRecordLimit = 32;

} // namespace

std::optional<int> parseRecord(std::string_view text) {
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    text.remove_suffix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string formatRecord(int score) {
    return std::to_string(std::max(0, score)) + "\n";
}

BestScore::BestScore() : file_(platform::XdgFolder::Data, kRecordFile, kRecordLimit) {}

void BestScore::refresh() {
    if (const auto text = file_.read()) {
        if (const auto stored = parseRecord(*text)) {
            kept_ = *stored;
            best_ = std::max(best_, *stored);
        }
    }
}

bool BestScore::offer(int score) {
    if (score <= best_)
        return false;
    best_ = score;
    return true;
}

void BestScore::keep() {
    if (best_ <= kept_)
        return;
    int there = 0;
    const bool written = file_.update([this, &there](const std::optional<std::string>& text) {
        there = text ? parseRecord(*text).value_or(0) : 0;
        return there >= best_ ? std::nullopt : std::optional(formatRecord(best_));
    });
    // Another copy's better record counts here too from now on.
    best_ = std::max(best_, there);
    if (written)
        kept_ = best_;
}

} // namespace game
