#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game next to bare programs on the same libraries: start-up, rest, play
# and memory, each as game, floor and ratio; then the micro-benchmarks.
#
#   tools/bench/run.sh [--quick] [--pairs N] [--seconds S] [--presses N] [--game PATH]
#                      [--no-micro] [--build-dir DIR] [--no-build]
#
# Builds the game, the floors and the helpers into DIR (default build/) and
# runs them on a private virtual X server with no sound card. --quick is one
# short pass that only shows everything still works.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

build=$root/build
do_build=1
args=()
while (($#)); do
    case $1 in
    --build-dir) build=$2; shift ;;
    --no-build) do_build=0 ;;
    *) args+=("$1") ;;
    esac
    shift
done

if ((do_build)); then
    # An existing build keeps its own settings, with the benchmark's programs added.
    settings=(-DZVORTAN_BENCH=ON)
    [ -f "$build/CMakeCache.txt" ] ||
        settings+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVORTAN_WERROR=ON)
    cmake -S "$root" -B "$build" "${settings[@]}" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target zvortan_bench
fi
exec python3 "$here/bench.py" --build-dir "$build" "${args[@]}"
