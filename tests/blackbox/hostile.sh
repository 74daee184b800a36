#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tiny files that ask for huge work, put where the built game reads its own:
# each must get the answer a broken file gets, at once and in little memory.
# Real windows on a private virtual X server, driven through XTEST like
# tests/blackbox/run.sh.
#
#   tests/blackbox/hostile.sh [path-to-zvortan]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/zvortan}
fixtures=$here/../fixtures/hostile

. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo
check_program

# Limits of the waits only: every check waits for a state, so a loaded
# machine or a sanitizer build is slower but never wrong.
readonly WINDOW_WAIT=60 EXIT_WAIT=30
# What the program may take at its peak, hostile file or not.
readonly PEAK_LIMIT_KB=$((300 * 1024))

begin_run hostile

# --- the program ---------------------------------------------------------------

copy_program

# A fresh copy of the program whose files a scenario replaces: copied, not
# linked, as writing over a link would change the base too.
fresh_copy() {
    game_dir=$tmp/$1
    cp -a "$base" "$game_dir"
}

# The most memory the program has held so far, in kB.
peak_kb() {
    awk '/^VmHWM:/ { print $2 }' "/proc/$game_pid/status" 2>/dev/null || echo 0
}

# Passes when the peak so far is within the limit.
check_peak() {
    local peak
    peak=$(peak_kb)
    [ -n "$peak" ] && ((peak > 0 && peak < PEAK_LIMIT_KB))
    verdict $? "$1: peak memory $((peak / 1024)) MB (limit $((PEAK_LIMIT_KB / 1024)) MB)"
}

# --- scenarios -----------------------------------------------------------------

# A wave at 1 Hz as a sound of the intro: the start-up stops with the box.
hostile_wave() {
    local fixture=$1 target=$2 name="wave $1 as $2" box took
    fresh_copy "wave-${fixture%.*}"
    cp "$fixtures/$fixture" "$game_dir/$target"
    start_game
    if ! box=$(wait_window "$APP_ERROR"); then
        fail "$name: no \"$APP_ERROR\" box; shown [$(shown_names)]"
        game_log
        return
    fi
    took=$(($(now_ms) - started_ms))
    pass "$name: \"$APP_ERROR\" box $(secs "$took") s after the start, shown [$(shown_names)]"
    check_peak "$name"
    answer_fatal_box "$box" "$name"
}

# Answers the report box, then the game must go on with `expected` shown.
answer_report() {
    local name=$1 expected=$2 box took
    if ! box=$(wait_window "$REPORT"); then
        fail "$name: no \"$REPORT\" report box; shown [$(shown_names)]"
        game_log
        return 1
    fi
    took=$(($(now_ms) - clicked_ms))
    pass "$name: report box $(secs "$took") s after the click"
    check_peak "$name"
    press "$box" Return || { fail "$name: the report box never got the focus"; return 1; }
    wait_no_window "$REPORT" 10 || { fail "$name: the report box stayed after Return"; return 1; }
    local names t0
    t0=$(now_ms)
    until names=$(shown_names) && [ "$names" = "$expected" ]; do
        (($(now_ms) - t0 > 5000)) && break
        sleep 0.05
    done
    game_running && [ "$names" = "$expected" ]
    verdict $? "$name: the game goes on, shown windows [$names]"
}

# A run-length picture declaring 16384 x 4096 as the player's car.
hostile_vehicle() {
    local fixture=$1 name="picture $1 as the car"
    fresh_copy "car-${fixture%.*}"
    cp "$fixtures/$fixture" "$game_dir/graphics/car1a.bmp"
    start_game
    to_race "$name" || return
    clicked_ms=$(now_ms)
    click "$chooser" 136 64
    answer_report "$name" "$RACE|$CHOOSER"
}

# The same as every enemy car: "New Game" draws one of them.
hostile_enemy() {
    local fixture=$1 name="picture $1 as the enemy cars" car
    fresh_copy "enemy-${fixture%.*}"
    for car in car1 car2 car3 car4 car5 car6; do
        cp "$fixtures/$fixture" "$game_dir/graphics/$car.bmp"
    done
    start_game
    to_race "$name" || return
    click "$chooser" 136 64
    wait_no_window "$CHOOSER" || { fail "$name: the chooser stayed after a vehicle click"; return; }
    clicked_ms=$(now_ms)
    click "$race" 312 19
    answer_report "$name" "$RACE"
}

start_xvfb
echo "Display $DISPLAY, program $bin"
for scenario in "hostile_wave 1hz-10k.wav sounds/intro1.wav" \
                "hostile_wave 1hz-100k.wav sounds/intro3.wav" \
                "hostile_vehicle rle8-16384x4096.bmp" "hostile_vehicle rle4-16384x4096.bmp" \
                "hostile_enemy rle8-16384x4096.bmp" "hostile_enemy rle4-16384x4096.bmp"; do
    $scenario
    stop_game
    check_sanitizer "$scenario"
done

finish
