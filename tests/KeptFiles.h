// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The kept files' tests: fresh XDG folders per test, other copies of the
// game in processes of their own.

#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

namespace kept {

namespace fs = std::filesystem;

inline std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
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

class XdgFolders {
public:
    XdgFolders() {
        static std::mt19937_64 names(std::random_device{}());
        root_ = fs::temp_directory_path() / ("zvortan-kept-" + std::to_string(names()));
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* was = std::getenv(v);
            saved_.emplace_back(v, was ? was : "");
        }
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    ~XdgFolders() {
        for (const auto& [name, value] : saved_) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path record() const { return root_ / "data/zvortan/record"; }
    fs::path settings() const { return root_ / "config/zvortan/settings"; }

private:
    fs::path root_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Another copy of the game, in a process of its own, that holds a kept
// file's lock until it is told to let go.
class OtherCopyHolding {
public:
    explicit OtherCopyHolding(const fs::path& file) {
        fs::create_directories(file.parent_path());
        int held[2], letGo[2];
        if (pipe(held) != 0 || pipe(letGo) != 0) {
            ADD_FAILURE() << "no pipe";
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int lock = open(fs::path(file).concat(".lock").c_str(), O_RDWR | O_CREAT, 0644);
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

} // namespace kept
