#include "Harness.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    HeadlessToolkit toolkit(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
