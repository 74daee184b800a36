#!/usr/bin/env bash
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
        -DZVORTAN_FUZZ=ON -DZVORTAN_TESTS=OFF -DZVORTAN_WERROR=ON >/dev/null
    cmake --build "$dir" --target zvortan_fuzzers -j "$(nproc)"
fi

# The bounds are the game's own limits (platform/Limits.h): a file past
# them is never read whole (-max_len), and what the loaders may spend on
# any input is far below these, so a hit on one is a fault. -timeout is
# ten times the slowest input the limits allow, under the sanitizers.
mb=$((1024 * 1024))
declare -A max_len=([bmp]=$((32 * mb)) [midi]=$mb [wave]=$mb)
declare -A timeout=([bmp]=5 [midi]=5 [wave]=5)
declare -A malloc_mb=([bmp]=64 [midi]=64 [wave]=128)
declare -A seeds=([bmp]="graphics/*.bmp game/pictures/*.bmp screens/pictures/*.bmp"
                  [midi]="sounds/*.mid" [wave]="sounds/*.wav")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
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
        "$dir/corpus/$h" "$seed" 2>&1 | grep -Ev '^#[0-9]|NEW_FUNC'; then
        status=1
    fi
done
exit $status
