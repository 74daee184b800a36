#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the loaders' libFuzzer harnesses with clang and runs each for the
# given number of seconds, seeded from the game's own files. The corpus
# grows in build-fuzz/corpus/ from run to run; a finding is written to
# build-fuzz/findings/ and fails the run.
#   tools/fuzz.sh [seconds per harness] [bmp] [midi] [wave]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(bmp midi wave)
dir=${FUZZ_BUILD_DIR:-build-fuzz}

# Harnesses run side by side share one build: FUZZ_SKIP_BUILD=1 after the first.
if [ -z "${FUZZ_SKIP_BUILD:-}" ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DZVORTAN_FUZZ=ON -DBUILD_TESTING=OFF -DZVORTAN_WERROR=ON >/dev/null
    cmake --build "$dir" --target zvortan_fuzzers -j "$(nproc)"
fi

# The bounds follow the game's limits (platform/base/Limits.h).
#   -max_len: the largest file the game reads; a wave has no size limit of
#     its own (what its header declares is what counts), and its first
#     64 KB reach all of our code while keeping each try quick.
#   -malloc_limit_mb: above the largest block the limits let a loader ask
#     for (4 MB for a picture, under 50 MB for a wave) and the input
#     itself, so a header that talks a loader into more is a finding.
#   -rss_limit_mb: the game's whole memory budget.
#   -timeout: the slowest input the limits allow takes half a second under
#     the sanitizers; this is wall-clock time, so it leaves room for load.
mb=$((1024 * 1024))
declare -A max_len=([bmp]=$((8 * mb)) [midi]=$mb [wave]=$((64 * 1024)))
declare -A timeout=([bmp]=20 [midi]=20 [wave]=20)
declare -A malloc_mb=([bmp]=32 [midi]=32 [wave]=100)
declare -A seeds=([bmp]="graphics/*.bmp game/pictures/*.bmp screens/pictures/*.bmp"
                  [midi]="sounds/*.mid" [wave]="sounds/*.wav")

# The sanitizer's quarantine of freed memory would otherwise fill the
# memory budget by itself.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}:quarantine_size_mb=16
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
"$dir/fuzz/fuzz_seeds" "$dir/seeds"
for h in "${harnesses[@]}"; do
    seed="$dir/seeds/$h"
    mkdir -p "$seed" "$dir/corpus/$h" "$dir/findings"
    # shellcheck disable=SC2086
    for f in ${seeds[$h]}; do cp "$f" "$seed/${f//\//_}"; done
    echo "== fuzz_$h for ${seconds}s"
    # Progress lines are left out; the final statistics say what was done.
    if ! "$dir/fuzz/fuzz_$h" -max_total_time="$seconds" -max_len="${max_len[$h]}" \
        -timeout="${timeout[$h]}" -rss_limit_mb=300 -malloc_limit_mb="${malloc_mb[$h]}" \
        -artifact_prefix="$dir/findings/$h-" -print_final_stats=1 \
        "$dir/corpus/$h" "$seed" 2>&1 | grep -Ev '^#[0-9]|NEW_FUNC|^"|^######'; then
        status=1
    fi
done
exit $status
