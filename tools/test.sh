#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: once as built, once
# under AddressSanitizer and UndefinedBehaviorSanitizer; the threaded ones
# once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

tools/build.sh build -DBUILD_TESTING=ON -DZVORTAN_BENCH=ON
(cd build && ctest --output-on-failure -j "$(nproc)")

tools/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZVORTAN_SANITIZE=ON -DBUILD_TESTING=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
(cd build-asan && ctest --output-on-failure -j "$(nproc)")

# The threads of sound, fonts, gamepads, kept files, start-up and exit under ThreadSanitizer: only
# the tests that start them, in a build of their own.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVORTAN_WERROR=ON \
    -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan --target zvortan_tests -j "$(nproc)"
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" build-tsan/zvortan_tests \
    --gtest_filter='AudioEngine*:Mixing.*:Opening.*:Midi.*:SoundFontLoading.*:AudioThreads.*:KeptWriting.*:Record.*:Fonts.*:Startup*:ExitMidway.*:RunEnds.*:Ending.*:Pad*:Cases/Pad*:SdlDevice*:SoundPlayer*:KeptSettings.*:Failures/FailedWrite.*:TwoCopies.*'

# The loaders' fuzzers, briefly: whatever the corpus has found so far, and
# half a minute more of each.
tools/fuzz.sh 30
