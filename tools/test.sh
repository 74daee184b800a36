#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once as built, once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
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

# The loaders' fuzzers, briefly: whatever the corpus has found so far, and
# half a minute more of each.
tools/fuzz.sh 30
