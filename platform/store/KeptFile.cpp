// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/KeptFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Finds a small file's place under the XDG folders, reads it whole within a size limit, and
// replaces it through a temporary file and a rename. KeptFile::update ties the steps together: it
// takes an flock on a separate lock file, hands the present contents to the caller's change and
// writes the answer before the lock goes. KeptFile::read takes no lock, since the rename swaps
// whole files and a reader gets the old one or the new. A failed open, read, lock or write comes
// back as an empty optional or false.
constexpr const char* kGameFolder = "zvortan";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr const char* kLockSuffix = ".lock";
// Another copy holds the lock only while it writes a few bytes; one that
// stalls longer (stopped in a debugger) must not freeze this one.
constexpr auto kLockPatience = std::chrono::seconds(3);
constexpr auto kLockRetry = std::chrono::milliseconds(5);

// A relative path in the variable is to be ignored, as the XDG rules say.
fs::path fromEnvironment(const char* variable, const char* underHome) {
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    // The empty path stays empty through keptFolder and KeptFile::path, which append nothing to
    // it, so a missing home never turns into a path relative to the working directory.
    if (!home || home[0] != '/') {
        return {};
    }
    return fs::path(home) / underHome;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, to see whether the last of the data made it.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// The kernel may take fewer bytes than offered, so each round drops what was taken and goes on
// with the rest: when 150 of 200 bytes went, the next call offers 50.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Polls, because a blocking flock has no time limit: 5 ms between tries and 3 s of patience make
// some 600 tries at most. A held lock or an interrupted call is tried again, while any other error
// gives up at once.
bool lockWithin(int fd) {
    const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    return true;
}

int openLock(const fs::path& file) {
    // The lock needs a file of its own: each rename puts a new inode under the kept file's name,
    // so a lock on the kept file would stay with the old inode and the next writer would lock a
    // different one.
    const fs::path lockFile = fs::path(file).concat(kLockSuffix);
    return ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
}

} // namespace

fs::path keptFolder(XdgFolder folder) {
    const fs::path base = folder == XdgFolder::Data
                              ? fromEnvironment("XDG_DATA_HOME", ".local/share")
                              : fromEnvironment("XDG_CONFIG_HOME", ".config");
    return base.empty() ? base : base / kGameFolder;
}

std::optional<std::string> readSmallFile(const fs::path& file, std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name belongs to a FIFO; the
    // fstat check then turns away whatever is not a regular file.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        std::size_t(info.st_size) > limit) {
        return std::nullopt;
    }
    // One byte more than allowed shows a file that grew meanwhile.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        got += std::size_t(n);
    }
    // With a limit of 256 the buffer has 257 bytes: 256 read pass, 257 read mean the file is too
    // long.
    if (got > limit) {
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

bool writeAtomically(const fs::path& file, std::string_view bytes,
                     const std::function<void()>& beforeRename) {
    const fs::path folder = file.parent_path();
    const fs::path temporary = fs::path(file).concat(kTemporarySuffix);
    {
        // What a writer killed before its rename left is overwritten.
        Descriptor fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd.valid()) {
            return false;
        }
        // The data must be on the disk before the rename, or a crash could leave the real name on
        // a file whose contents never got there.
        if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (beforeRename) {
        beforeRename();
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself lasts once the folder is on the disk.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new contents are already in place here, so a folder that can't be opened or synced does
    // not turn the result into a failure.
    if (dir.valid()) {
        ::fsync(dir.get());
    }
    return true;
}

KeptFile::KeptFile(XdgFolder folder, std::string name, std::size_t limit)
    : folder_(folder), name_(std::move(name)), limit_(limit) {}

fs::path KeptFile::path() const {
    const fs::path folder = keptFolder(folder_);
    return folder.empty() ? folder : folder / name_;
}

std::optional<std::string> KeptFile::read() const {
    const fs::path file = path();
    if (file.empty()) {
        return std::nullopt;
    }
    return readSmallFile(file, limit_);
}

bool KeptFile::update(const Change& change) const {
    const fs::path file = path();
    if (file.empty()) {
        return false;
    }
    // A folder that could not be made shows at once as a lock file that can't be opened, so this
    // error needs no look of its own.
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    // Locking comes before reading, so no other copy that takes the lock can write between what
    // `change` sees and what is written from it.
    Descriptor lock(openLock(file));
    if (!lock.valid() || !lockWithin(lock.get())) {
        return false;
    }
    // Closing the descriptor lets the lock go.
    const std::optional<std::string> now = change(readSmallFile(file, limit_));
    if (!now) {
        return true;
    }
    return writeAtomically(file, *now, beforeRename);
}

void KeptFile::removeStaleTemporary() const {
    const fs::path file = path();
    // For an empty path this is a bare ".tmp"; the check for an empty file comes before lstat, so
    // it is never looked up in the working directory.
    const fs::path temporary = fs::path(file).concat(kTemporarySuffix);
    struct stat info {};
    // Most starts find none, and make no lock file for nothing.
    if (file.empty() || ::lstat(temporary.c_str(), &info) != 0) {
        return;
    }
    Descriptor lock(openLock(file));
    // A writer may have renamed its temporary away since the lstat; the unlink then finds nothing
    // and does no harm.
    if (lock.valid() && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
        ::unlink(temporary.c_str());
    }
}

} // namespace platform
