#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing of the player's packages, builds the game and
# starts it. A build folder made by tools/test.sh keeps its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh player
settings=()
[ -f build/CMakeCache.txt ] || settings=(-DBUILD_TESTING=OFF)
tools/build.sh build "${settings[@]}"
exec build/zvortan
