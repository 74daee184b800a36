// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/Settings.h"

#include "platform/store/KeptWriter.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <type_traits>

namespace platform {

namespace {

// Turns the settings into four lines of text and back, and brings changes to the file without
// losing those still on their way. SettingsKeeper gathers changes in a record until a write has
// put them on the disk: a write takes a snapshot of the record, merges it over the file as it then
// stands, the later stamp winning for each setting, and on success removes from the record just
// what it took. A failed write posts another after a growing wait. The record is shared with these
// callbacks and guarded by a mutex, as they may run on the writer's thread.
constexpr const char* kSettingsFile = "settings";
// Room to spare: with values in range and stamps of 19 digits, the four lines take 27, 33, 30 and
// 27 bytes, 117 in all.
constexpr std::size_t kSettingsLimit = 256;

template <class Number>
std::optional<Number> numberIn(std::string_view text, Number least, Number most) {
    Number value = 0;
    // from_chars skips no leading space and stops at the first character that doesn't fit, so
    // asking that it reached the end refuses "2x", where it stops after the 2. A number too big
    // for the type comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> wallTime(std::string_view text) {
    // Starts at 1 because 0 stands for a setting never stamped, which the text shows by leaving
    // the stamp out.
    return numberIn<std::int64_t>(text, 1, std::numeric_limits<std::int64_t>::max());
}

std::int64_t wallClockNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::optional<StampedSettings> parseStampedSettings(std::string_view text) {
    std::map<std::string_view, std::string_view> values;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt; // cut short
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // The split is at the first space alone: "zoom 2 1766041234567" gives the name "zoom" and
        // the value "2 1766041234567", which is split once more below.
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        // emplace inserts nothing for a name already there, so a repeated line spoils the file
        // instead of one of the two winning unseen.
        if (!values.emplace(line.substr(0, space), line.substr(space + 1)).second) {
            return std::nullopt;
        }
    }
    // Four different names are sure from here on, though not yet the right ones. If one of them is
    // unknown, a known one is absent; values[name] below then yields an empty text, which numberIn
    // refuses.
    if (values.size() != 4) {
        return std::nullopt;
    }
    StampedSettings read;
    bool whole = true;
    // "value" or "value stamp".
    const auto setting = [&](std::string_view name, int most, auto& value, std::int64_t& stamp) {
        std::string_view text = values[name];
        const std::size_t space = text.find(' ');
        if (space != std::string_view::npos) {
            const auto when = wallTime(text.substr(space + 1));
            // A bad stamp or number only clears `whole`, and the remaining settings are still gone
            // through; the zeros put in for bad parts never get out, as the result is dropped at
            // the end.
            whole = whole && when.has_value();
            stamp = when.value_or(0);
            text = text.substr(0, space);
        }
        const auto number = numberIn(text, name == "zoom" ? Settings::kMinZoom : 0, most);
        whole = whole && number.has_value();
        value = static_cast<std::remove_reference_t<decltype(value)>>(number.value_or(0));
    };
    setting("zoom", Settings::kMaxZoom, read.settings.zoom, read.stamps.zoom);
    setting("fullscreen", 1, read.settings.fullscreen, read.stamps.fullscreen);
    setting("volume", Settings::kMaxVolume, read.settings.volume, read.stamps.volume);
    setting("mute", 1, read.settings.mute, read.stamps.mute);
    if (!whole) {
        return std::nullopt;
    }
    return read;
}

std::optional<Settings> parseSettings(std::string_view text) {
    const auto read = parseStampedSettings(text);
    return read ? std::optional(read->settings) : std::nullopt;
}

std::string formatSettings(const Settings& s) {
    // With all stamps 0 no line carries a time, so a stamped change merged over this file later
    // wins for the settings it names.
    return formatStampedSettings(StampedSettings{s, {}});
}

std::string formatStampedSettings(const StampedSettings& s) {
    const auto line = [](const char* name, int value, std::int64_t stamp) {
        // The inner parentheses build a std::string first; without them `name + " "` would try to
        // add two pointers.
        return name + (" " + std::to_string(value)) +
               (stamp > 0 ? " " + std::to_string(stamp) : "") + "\n";
    };
    return line("zoom", s.settings.zoom, s.stamps.zoom) +
           line("fullscreen", int(s.settings.fullscreen), s.stamps.fullscreen) +
           line("volume", s.settings.volume, s.stamps.volume) +
           line("mute", int(s.settings.mute), s.stamps.mute);
}

KeptFile settingsFile() {
    return KeptFile(XdgFolder::Config, kSettingsFile, kSettingsLimit);
}

Settings loadSettings() {
    const auto text = settingsFile().read();
    return text ? parseSettings(*text).value_or(Settings{}) : Settings{};
}

bool saveSettings(const Settings& settings) {
    // The text is captured by value because the write may run after this function has returned.
    // The present contents are ignored, so stamps in the file go too.
    return keepFile(settingsFile(), [text = formatSettings(settings)](
                                        const std::optional<std::string>&) { return text; });
}

Settings SettingsChange::appliedTo(Settings s) const {
    s.zoom = zoom.value_or(s.zoom);
    s.fullscreen = fullscreen.value_or(s.fullscreen);
    s.volume = volume.value_or(s.volume);
    s.mute = mute.value_or(s.mute);
    return s;
}

StampedSettings SettingsChange::appliedTo(StampedSettings there) const {
    // A tie goes to this copy: its own last write may carry the same
    // millisecond.
    const auto put = [](const auto& mine, std::int64_t myStamp, auto& value, std::int64_t& stamp) {
        // If the file has volume 7 stamped 2000, a change stamped 1500 leaves it alone, while one
        // stamped 2000 or 2500 replaces both value and stamp.
        if (mine && myStamp >= stamp) {
            value = *mine;
            stamp = myStamp;
        }
    };
    put(zoom, at.zoom, there.settings.zoom, there.stamps.zoom);
    put(fullscreen, at.fullscreen, there.settings.fullscreen, there.stamps.fullscreen);
    put(volume, at.volume, there.settings.volume, there.stamps.volume);
    put(mute, at.mute, there.settings.mute, there.stamps.mute);
    return there;
}

void SettingsChange::add(const SettingsChange& newer) {
    const auto take = [](auto& mine, std::int64_t& myStamp, const auto& theirs,
                         std::int64_t theirStamp) {
        // Stamps are not compared here: the order of the calls decides, so a wall clock set back
        // between two changes can't let the older one win within this record.
        if (theirs) {
            mine = theirs;
            myStamp = theirStamp;
        }
    };
    take(zoom, at.zoom, newer.zoom, newer.at.zoom);
    take(fullscreen, at.fullscreen, newer.fullscreen, newer.at.fullscreen);
    take(volume, at.volume, newer.volume, newer.at.volume);
    take(mute, at.mute, newer.mute, newer.at.mute);
}

void SettingsChange::remove(const SettingsChange& written) {
    // A setting changed again since the write took it stays: the file does
    // not hold it yet.
    const auto drop = [](auto& mine, std::int64_t myStamp, const auto& theirs,
                         std::int64_t theirStamp) {
        // The stamp counts as well as the value: if a write took volume 5 stamped 1000 and the
        // player set 5 again at 1400, the entry stays for the next write to bring the newer stamp
        // to the file.
        if (mine == theirs && myStamp == theirStamp) {
            mine.reset();
        }
    };
    drop(zoom, at.zoom, written.zoom, written.at.zoom);
    drop(fullscreen, at.fullscreen, written.fullscreen, written.at.fullscreen);
    drop(volume, at.volume, written.volume, written.at.volume);
    drop(mute, at.mute, written.mute, written.at.mute);
}

// Shared with the writes, which may run on the writer's thread after the
// keeper is gone.
struct SettingsKeeper::Unwritten {
    mutable std::mutex mutex;
    SettingsChange changes;
    // Writes failed in a row, for the wait before the next try.
    int failures = 0;
};

namespace {

// A write that fails (a full disk, another copy holding the lock past the
// writer's patience) is tried again by itself, sooner at first, then at
// most twice a minute: a player who changes nothing more still finds the
// change kept, and a disk that stays full costs a wakeup now and then.
std::chrono::milliseconds waitAfterFailures(int failures) {
    constexpr auto kFirst = std::chrono::seconds(1);
    constexpr auto kLongest = std::chrono::seconds(30);
    // Failures 1 to 5 give 1, 2, 4, 8 and 16 seconds; the sixth would give 32 and is cut to 30, as
    // are all after it. The inner min also keeps the shift from growing without end. `failures`
    // must be at least 1, or the shift count is negative.
    return std::min<std::chrono::milliseconds>(kFirst * (1 << std::min(failures - 1, 5)), kLongest);
}

} // namespace

SettingsKeeper::SettingsKeeper() : SettingsKeeper(wallClockNow) {}

SettingsKeeper::SettingsKeeper(WallClock wallClock)
    : wallClock_(std::move(wallClock)), unwritten_(std::make_shared<Unwritten>()) {}

bool SettingsKeeper::change(const SettingsChange& change) {
    SettingsChange stamped = change;
    const std::int64_t now = wallClock_();
    // All four get the time, whichever settings the change names; add() copies the stamp only for
    // those that are set.
    stamped.at = {now, now, now, now};
    {
        const std::lock_guard lock(unwritten_->mutex);
        // Recorded before the write is asked for, so the change is still there for the next try
        // when this one fails.
        unwritten_->changes.add(stamped);
    }
    return write(unwritten_, {});
}

void SettingsKeeper::retry() {
    if (!allWritten()) {
        // A try still waiting in the writer's queue is for the same path, so this one takes its
        // place and need not sit out the wait.
        write(unwritten_, {});
    }
}

// Changes leave the record when a write reports success, so this is still false while their first
// write is queued or running.
bool SettingsKeeper::allWritten() const {
    const std::lock_guard lock(unwritten_->mutex);
    return unwritten_->changes.empty();
}

bool SettingsKeeper::write(const std::shared_ptr<Unwritten>& unwritten,
                           std::chrono::milliseconds after) {
    // What the write took, to be let go of once it is on the disk.
    auto taken = std::make_shared<SettingsChange>();
    // The snapshot is made when the write runs, not when it is posted, so a write that replaced an
    // older one in the queue carries that one's changes as well. `taken` is filled here and read
    // in `done`, both called in turn on one thread, and needs no lock.
    auto change = [unwritten, taken](const std::optional<std::string>& text) {
        {
            const std::lock_guard lock(unwritten->mutex);
            *taken = unwritten->changes;
        }
        // An earlier write may have put everything on the disk already; the empty answer makes
        // update leave the file alone and report success.
        if (taken->empty()) {
            return std::optional<std::string>();
        }
        // What another copy changed later than this one stays: a retry
        // never undoes a newer change.
        const StampedSettings there =
            text ? parseStampedSettings(*text).value_or(StampedSettings{}) : StampedSettings{};
        // With no file, or a broken one, `there` is the defaults with stamps of 0, so the changes
        // go over the defaults and the file is whole again.
        return std::optional(formatStampedSettings(taken->appliedTo(there)));
    };
    auto done = [unwritten, taken](bool written) {
        int failures = 0;
        {
            const std::lock_guard lock(unwritten->mutex);
            if (written) {
                unwritten->changes.remove(*taken);
                unwritten->failures = 0;
                return;
            }
            if (unwritten->changes.empty()) {
                return;
            }
            // Counted under the mutex and copied out, so that the next write is asked for with the
            // mutex free.
            failures = ++unwritten->failures;
        }
        // When the writer is off, keepFileLater refuses and the chain of tries ends here; the
        // changes stay in the record for the next change() or retry().
        write(unwritten, waitAfterFailures(failures));
    };
    // A wait is asked for only after a failure and needs the writer's queue to sit in; change()
    // and retry() pass zero and go through keepFile, which may write in place.
    if (after.count() > 0) {
        return keepFileLater(after, settingsFile(), std::move(change), std::move(done));
    }
    return keepFile(settingsFile(), std::move(change), std::move(done));
}

} // namespace platform
