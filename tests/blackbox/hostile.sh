#!/usr/bin/env bash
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

for tool in Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "FAIL  $tool is not installed (tools/install-deps.sh)"; exit 2; }
done
[ -x "$bin" ] || { echo "FAIL  no program at $bin"; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

# Limits of the waits only: every check waits for a state, so a loaded
# machine or a sanitizer build is slower but never wrong.
readonly WINDOW_WAIT=60 EXIT_WAIT=30
# What the program may take at its peak, hostile file or not.
readonly PEAK_LIMIT_KB=$((300 * 1024))

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zvortan-hostile.XXXXXX")
xvfb_pid=""
game_pid=""
failures=0

cleanup() {
    stop_game
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

pass() { printf 'PASS  %s\n' "$*"; }
fail() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }
verdict() { if [ "$1" -eq 0 ]; then pass "$2"; else fail "$2"; fi; }
now_ms() { date +%s%3N; }
secs() { printf '%d.%02d' $(($1 / 1000)) $(($1 % 1000 / 10)); }

start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local t0
    t0=$(now_ms)
    until grep -q '[0-9]' "$tmp/display" 2>/dev/null; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null || (($(now_ms) - t0 > 10000)); then
            echo "FAIL  Xvfb did not start:"; cat "$tmp/xvfb.log"
            exit 2
        fi
        sleep 0.05
    done
    DISPLAY=":$(tr -dc 0-9 <"$tmp/display")"
    export DISPLAY
    root=$(($(xwininfo -root | awk '/Window id:/ {print $4}')))
}

# --- the program ---------------------------------------------------------------

data=$(dirname "$bin")
[ -d "$data/sounds" ] || data=$(dirname "$bin")/../share/zvortan
base=$tmp/base
mkdir -p "$base"
cp "$bin" "$base/zvortan"
for d in graphics sounds fonts; do
    [ -d "$data/$d" ] && cp -r "$data/$d" "$base/"
done

# A fresh copy of the program whose files a scenario replaces.
fresh_copy() {
    game_dir=$tmp/$1
    cp -a "$base" "$game_dir"
}

start_game() {
    stop_game
    [ -d "$tmp/runtime" ] || mkdir -m 700 "$tmp/runtime"
    (
        cd "$game_dir" || exit 1
        export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$tmp/runtime SDL_AUDIODRIVER=dummy
        exec ./zvortan
    ) >"$game_dir/out.log" 2>&1 &
    game_pid=$!
    started_ms=$(now_ms)
}

game_running() {
    [ -n "$game_pid" ] && [ -e "/proc/$game_pid" ] &&
        ! grep -q '^State:[[:space:]]*Z' "/proc/$game_pid/status" 2>/dev/null
}

game_log() {
    game_running || echo "      (the program is not running)"
    tail -n 15 "$game_dir/out.log" | sed 's/^/      /'
}

stop_game() {
    [ -n "$game_pid" ] || return 0
    kill "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
    game_pid=""
}

wait_exit() {
    local t0
    t0=$(now_ms)
    while game_running; do
        (($(now_ms) - t0 > EXIT_WAIT * 1000)) && { exit_status=timeout; return 1; }
        sleep 0.05
    done
    wait "$game_pid"
    exit_status=$?
    game_pid=""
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

# --- windows -----------------------------------------------------------------

shown_windows() {
    local id
    for id in $(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null); do
        [ "$id" = "$root" ] && continue
        printf '%s %s\n' "$id" "$(xdotool getwindowname "$id" 2>/dev/null)"
    done
}

shown_names() {
    shown_windows | cut -d' ' -f2- | sort | paste -sd'|'
}

ids_named() {
    shown_windows | awk -v name="$1" '{ id = $1; sub(/^[0-9]+ /, "") } $0 == name { print id }'
}

wait_window() {
    local t0 id
    t0=$(now_ms)
    while :; do
        id=$(ids_named "$1" | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        (($(now_ms) - t0 > ${2:-$WINDOW_WAIT} * 1000)) && return 1
        [ -n "$game_pid" ] && ! game_running && return 1
        sleep 0.05
    done
}

wait_no_window() {
    local t0
    t0=$(now_ms)
    while [ -n "$(ids_named "$1")" ]; do
        (($(now_ms) - t0 > ${2:-$WINDOW_WAIT} * 1000)) && return 1
        sleep 0.05
    done
}

click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

press() {
    local id=$1 t0
    shift
    t0=$(now_ms)
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]; do
        (($(now_ms) - t0 > 500)) && xdotool windowfocus "$id" 2>/dev/null
        (($(now_ms) - t0 > 5000)) && return 1
        sleep 0.05
    done
    xdotool key --delay 30 "$@"
}

readonly INTRO="Z-VORTAN 99" MENU="Z-VORTAN 99 - Главное меню" RACE="Z-VORTAN-99"
readonly CHOOSER="Выбор того, на чем ездить собираешься"
readonly APP_ERROR="Application Error" REPORT="Zvortan"

to_race() {
    local intro menu
    intro=$(wait_window "$INTRO") || { fail "$1: the intro never showed"; game_log; return 1; }
    click "$intro" 20 300
    menu=$(wait_window "$MENU") || { fail "$1: no main menu after the intro click"; return 1; }
    click "$menu" 60 96
    race=$(wait_window "$RACE") || { fail "$1: no race window after \"Заезд\""; return 1; }
    chooser=$(wait_window "$CHOOSER") || { fail "$1: no vehicle chooser over the race"; return 1; }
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
    press "$box" Return || { fail "$name: the box never got the focus"; return; }
    if wait_exit && [ "$exit_status" = 1 ]; then
        pass "$name: after Return the program exits with status 1"
    else
        fail "$name: after Return status $exit_status, shown [$(shown_names)]"
        game_log
    fi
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
    if grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$game_dir/out.log" 2>/dev/null; then
        fail "$scenario: sanitizer report in the program's output"
        grep -m5 -E 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$game_dir/out.log" | sed 's/^/      /'
    fi
done

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "All checks passed"
