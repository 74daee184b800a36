// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the game remembers between runs: small files under the XDG folders,
// written whole or not at all. No toolkit here, so the game layer may use it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class XdgFolder {
    Data,   // $XDG_DATA_HOME, else ~/.local/share
    Config, // $XDG_CONFIG_HOME, else ~/.config
};

// The game's own folder under that one; empty when there is no home to put it in.
std::filesystem::path keptFolder(XdgFolder folder);

// The whole file, or nothing when it is missing, is no regular file, can't
// be read or is longer than `limit` bytes.
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t limit);

// Replaces the file with `bytes` so that a crash at any moment leaves the
// old contents or the new, never a mix: a temporary file beside it, synced,
// renamed over it, the folder synced. Writers must hold the file's lock
// (KeptFile does), as they share the temporary file. `beforeRename` lets a
// test stop between the temporary file and the rename.
bool writeAtomically(const std::filesystem::path& file, std::string_view bytes,
                     const std::function<void()>& beforeRename = {});

// One small file of the game's under an XDG folder. Copies of the game that
// run at once take turns through a lock file beside it.
class KeptFile {
public:
    KeptFile(XdgFolder folder, std::string name, std::size_t limit);

    std::filesystem::path path() const;
    std::optional<std::string> read() const;

    // Under the lock: reads the file, asks `change` for what it should hold
    // now (nothing: leave it as it is) and writes that. False when the file
    // could not be written.
    using Change = std::function<std::optional<std::string>(const std::optional<std::string>&)>;
    bool update(const Change& change) const;

    // Removes the temporary file a writer killed before its rename left
    // beside the file. A writer makes and renames its temporary only while it
    // holds the lock, so one found with the lock free is stale: it goes,
    // under the lock, taken without waiting; a write another copy has under
    // way holds the lock, and its temporary stays.
    void removeStaleTemporary() const;

    // For tests: runs between the temporary file and the rename.
    std::function<void()> beforeRename;

private:
    XdgFolder folder_;
    std::string name_;
    std::size_t limit_;
};

} // namespace platform
