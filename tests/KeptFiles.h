// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests of the kept files share.

#include "Environment.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include <sys/wait.h>
#include <unistd.h>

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
