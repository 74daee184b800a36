// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    // What the game remembers goes to a folder of this run's, never the user's.
    char folder[] = "/tmp/zvortan-home-XXXXXX";
    if (!mkdtemp(folder)) {
        return 1;
    }
    setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    int status = 0;
    {
        HeadlessToolkit toolkit(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
