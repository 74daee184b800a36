// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests of the kept files share.

#include "Environment.h"
#include "platform/store/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
// Failures show the settings as the file would hold them.
inline void PrintTo(const Settings& settings, std::ostream* out) {
    *out << '"' << formatSettings(settings) << '"';
}
} // namespace platform

inline std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `child` in a process of its own and returns how it ended.
inline int inChild(const std::function<void()>& child) {
    const pid_t pid = fork();
    if (pid == 0) {
        child();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The XDG folders pointed at a fresh folder of the test's own, for as long as
// the object lives.
class XdgFolders {
public:
    XdgFolders() : root_(freshRoot()) {}
    ~XdgFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path record() const { return root_ / "data/zvortan/record"; }
    std::filesystem::path settings() const { return root_ / "config/zvortan/settings"; }

private:
    static std::filesystem::path freshRoot() {
        static std::mt19937_64 names(std::random_device{}());
        return std::filesystem::temp_directory_path() / ("zvortan-kept-" + std::to_string(names()));
    }

    std::filesystem::path root_;
    EnvironmentOverride data_{"XDG_DATA_HOME", (root_ / "data").c_str()};
    EnvironmentOverride config_{"XDG_CONFIG_HOME", (root_ / "config").c_str()};
};

// Another copy of the game, in a process of its own, that holds a kept
// file's lock until it is told to let go.
class OtherCopyHolding {
public:
    explicit OtherCopyHolding(const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        int held[2], letGo[2];
        if (pipe(held) != 0 || pipe(letGo) != 0) {
            ADD_FAILURE() << "no pipe";
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int lock =
                open(std::filesystem::path(file).concat(".lock").c_str(), O_RDWR | O_CREAT, 0644);
            char byte = 1;
            if (lock < 0 || flock(lock, LOCK_EX) != 0 || write(held[1], &byte, 1) != 1) {
                _exit(1);
            }
            _exit(read(letGo[0], &byte, 1) == 1 ? 0 : 1);
        }
        close(held[1]);
        close(letGo[0]);
        letGo_ = letGo[1];
        char byte = 0;
        EXPECT_EQ(read(held[0], &byte, 1), 1) << "the other copy never took the lock";
        close(held[0]);
    }
    ~OtherCopyHolding() { letGo(); }
    void letGo() {
        if (letGo_ < 0) {
            return;
        }
        const char byte = 1;
        EXPECT_EQ(write(letGo_, &byte, 1), 1);
        close(letGo_);
        letGo_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

private:
    pid_t pid_ = -1;
    int letGo_ = -1;
};
