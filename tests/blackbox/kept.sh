#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every settings change the player makes reaches the settings file, as a
# player makes them: keys faster than a write, another copy holding the
# lock, a full disk that frees, copies killed in the middle of a write, two
# copies changing settings at once. Real windows on a private virtual X
# server, driven through XTEST like tests/blackbox/run.sh. The full disk is
# a small tmpfs, so it needs root; without it that scenario is skipped.
#
#   tests/blackbox/kept.sh [path-to-zvortan] [scenario...]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/zvortan}
shift || true
only="$*"

. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo flock
check_program

# Limits of the waits only: every check waits for a state, so a loaded
# machine or a sanitizer build is slower but never wrong.
readonly WINDOW_WAIT=60 EXIT_WAIT=30 FILE_WAIT=60
# How long another copy holds the lock: past the writer's 3 s patience.
readonly HOLD_PAST_PATIENCE=8

begin_run kept
copy_program
fresh_copy() {
    game_dir=$tmp/$1
    cp -a "$base" "$game_dir"
}

settings=$tmp/config/zvortan/settings
record=$tmp/data/zvortan/record

expect() { printf 'zoom %s\nfullscreen %s\nvolume %s\nmute %s\n' "$@"; }
shown_file() { { tr '\n' ' ' <"$1"; } 2>/dev/null || printf 'no file'; }
# The settings without the times of their changes.
values() { sed -E 's/^([a-z]+ [0-9]+) [0-9]+$/\1/' "$1" 2>/dev/null; }

# Waits until the file holds `want`.
wait_file() {
    local file=$1 want=$2 t0
    t0=$(now_ms)
    until [ "$(values "$file")" = "$want" ]; do
        (($(now_ms) - t0 > FILE_WAIT * 1000)) && return 1
        sleep 0.05
    done
}

# Waits until the game has tried a settings write and it is over: the lock
# file is there and free.
wait_write_over() {
    local t0
    t0=$(now_ms)
    until [ -e "$settings.lock" ]; do
        (($(now_ms) - t0 > FILE_WAIT * 1000)) && return 1
        sleep 0.05
    done
    flock -w "$FILE_WAIT" "$settings.lock" true
}

# Another copy holding the settings' lock for `seconds`; holder_pid.
hold_lock() {
    mkdir -p "$(dirname "$settings")"
    flock "$settings.lock" sleep "$1" &
    holder_pid=$!
    until [ -e "$settings.lock" ] && ! flock -n "$settings.lock" true; do sleep 0.01; done
}

# Keys as fast as xdotool sends them, to the window given.
burst() {
    local id=$1
    shift
    press "$id" --delay 1 "$@"
}

# Ctrl+Plus twice and M within milliseconds: zoom 3 and mute on screen and
# in the file, alone and while another copy holds the lock for 2 s.
kept_burst() {
    local run intro holder kept
    for holder in no yes; do
        kept=0
        for run in 1 2 3 4 5 6 7 8; do
            rm -rf "$tmp/config"
            fresh_copy "burst-$holder-$run"
            start_game
            intro=$(wait_window "$INTRO") || { fail "burst: no intro"; game_log; return; }
            [ "$holder" = yes ] && hold_lock 2
            burst "$intro" ctrl+plus ctrl+plus m || { fail "burst: the intro never had the focus"; return; }
            if ! wait_file "$settings" "$(expect 3 0 10 1)"; then
                fail "burst run $run, another copy holding the lock: $holder: the file holds [$(shown_file "$settings")]"
                stop_game
                continue
            fi
            kept=$((kept + 1))
            stop_game
            [ "$holder" = yes ] && wait "$holder_pid"
        done
        ((kept == 8)) && pass "burst, another copy holding the lock: $holder: 8 of 8 runs keep zoom 3 and mute"
    done
}

# Menu's "Выход" at a zoom: the program ends as a player ends it.
exit_from_menu() {
    local zoom=$1
    click "$menu" $((333 * zoom)) $((276 * zoom))
    wait_exit && [ "$exit_status" = 0 ]
}

# A full disk: Ctrl+Plus fails to be written; once the disk frees, the game
# writes it again by itself and the next change (Minus) adds to it; or the
# program ends at once and the zoom is on the disk all the same.
kept_full_disk() {
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP  full disk: mounting a small tmpfs needs root"
        return
    fi
    local when
    for when in next-change end; do
        rm -rf "$tmp/config"
        mkdir -p "$tmp/config"
        mount -t tmpfs -o size=64k tmpfs "$tmp/config" || { fail "full disk: no tmpfs"; return; }
        mounted=$tmp/config
        dd if=/dev/zero of="$tmp/config/fill" bs=4k 2>/dev/null
        fresh_copy "disk-$when"
        start_game
        to_menu "full disk" || { umount "$tmp/config"; return; }
        press "$menu" ctrl+plus || { fail "full disk: no focus"; umount "$tmp/config"; return; }
        wait_write_over || fail "full disk: the game never tried to write"
        [ ! -s "$settings" ] && [ ! -e "$settings.tmp" ]
        verdict $? "full disk: Ctrl+Plus was not written, nothing left half-written: [$(shown_file "$settings")]"
        rm "$tmp/config/fill"
        if [ "$when" = next-change ]; then
            wait_file "$settings" "$(expect 2 0 10 0)"
            verdict $? "full disk freed: the zoom is written without another key: [$(shown_file "$settings")]"
            press "$menu" minus
            wait_file "$settings" "$(expect 2 0 9 0)"
            verdict $? "full disk freed: Minus adds the volume: [$(shown_file "$settings")]"
            exit_from_menu 2
        else
            exit_from_menu 2
            verdict $? "full disk freed: Выход ends the program: status $exit_status"
            [ "$(values "$settings")" = "$(expect 2 0 10 0)" ]
            verdict $? "full disk freed: by the program's end the zoom is on the disk: [$(shown_file "$settings")]"
        fi
        umount "$tmp/config"
        mounted=""
    done
}

# Another copy holds the lock past the writer's patience: the write given
# up is tried again by itself once the lock is free, and the next change
# adds to it.
kept_lock_past_patience() {
    rm -rf "$tmp/config"
    fresh_copy patience
    start_game
    local intro
    intro=$(wait_window "$INTRO") || { fail "patience: no intro"; game_log; return; }
    hold_lock "$HOLD_PAST_PATIENCE"
    press "$intro" ctrl+plus || { fail "patience: no focus"; return; }
    wait "$holder_pid"
    wait_file "$settings" "$(expect 2 0 10 0)"
    verdict $? "patience: once the lock is free the zoom is written without another key: [$(shown_file "$settings")]"
    press "$intro" m
    wait_file "$settings" "$(expect 2 0 10 1)"
    verdict $? "patience: M adds the mute: [$(shown_file "$settings")]"
}

# Copies killed at random moments of a burst of changes; whatever they
# leave, the next start removes the temporary files, and a write another
# copy has under way keeps its own.
kept_killed() {
    local run intro keys_pid left=0
    rm -rf "$tmp/config"
    for run in $(seq 1 20); do
        fresh_copy "killed-$run"
        start_game
        intro=$(wait_window "$INTRO") || { fail "killed: no intro"; game_log; return; }
        press "$intro" m || { fail "killed: no focus"; return; }
        # Writes one after another for some 50 ms, killed somewhere in them.
        xdotool key --delay 2 ctrl+plus ctrl+minus ctrl+plus ctrl+minus ctrl+plus ctrl+minus \
            ctrl+plus ctrl+minus ctrl+plus ctrl+minus ctrl+plus ctrl+minus &
        keys_pid=$!
        sleep "0.0$((1 + RANDOM % 5))"
        kill -KILL "$game_pid"
        wait "$game_pid" 2>/dev/null
        game_pid=""
        wait "$keys_pid" 2>/dev/null
        [ -e "$settings.tmp" ] && { left=$run; break; }
    done
    if ((left == 0)); then
        echo "      (no kill in 20 came mid-write: a temporary file is left as a killed run leaves it)"
        mkdir -p "$(dirname "$settings")"
        printf 'zoom 4\nfull' >"$settings.tmp"
    else
        echo "      (run $left was killed mid-write)"
    fi
    mkdir -p "$(dirname "$record")"
    echo 7 >"$record"
    printf '1' >"$record.tmp"
    fresh_copy killed-start
    start_game
    wait_window "$INTRO" >/dev/null || { fail "killed: no intro at the next start"; return; }
    [ ! -e "$settings.tmp" ] && [ ! -e "$record.tmp" ] && [ "$(cat "$record")" = 7 ]
    verdict $? "killed: the next start removes settings.tmp and record.tmp, the record stands"
    stop_game

    printf 'zoom 3\n' >"$settings.tmp"
    hold_lock 30
    fresh_copy killed-live
    start_game
    wait_window "$INTRO" >/dev/null || { fail "killed: no intro beside a live write"; return; }
    [ -e "$settings.tmp" ]
    verdict $? "killed: a start leaves the temporary file of a write another copy holds the lock for"
    stop_game
    kill "$holder_pid" 2>/dev/null
    wait "$holder_pid" 2>/dev/null
}

# Two copies at once, one zooming and one setting the sound, keys taking
# turns: the file keeps both.
kept_two_copies() {
    rm -rf "$tmp/config"
    fresh_copy copy-a
    start_game
    local first second_pid a b step kept=0
    first=$game_pid
    a=$(wait_window "$INTRO") || { fail "two copies: no first intro"; return; }
    # The second copy on an X server of its own: each copy keeps the
    # keyboard's focus, so the keys of both come as fast as they are sent,
    # and no key meets a focus still on its way from one window to the other.
    start_second_xvfb || { fail "two copies: no second X server"; return; }
    fresh_copy copy-b
    DISPLAY=$second_display start_game_beside
    second_pid=$game_pid
    b=$(DISPLAY=$second_display wait_window "$INTRO") || { fail "two copies: no second intro"; return; }
    for step in 1 2 3; do
        burst "$a" ctrl+plus &
        DISPLAY=$second_display burst "$b" minus m || fail "two copies: the second intro never had the focus"
        wait $! || fail "two copies: the first intro never had the focus"
    done
    # Zoom 4 (three steps from 1, but no further); 7 and, after three M, muted.
    wait_file "$settings" "$(expect 4 0 7 1)" || kept=$?
    verdict $kept "two copies: the file keeps the one's zoom and the other's sound: [$(shown_file "$settings")]"
    kill "$second_pid" 2>/dev/null
    wait "$second_pid" 2>/dev/null
    stop_second_xvfb
    game_pid=$first
}

# A second copy; the first's game_pid is left for the caller.
start_game_beside() {
    (
        cd "$game_dir" || exit 1
        export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$tmp/runtime SDL_AUDIODRIVER=dummy
        exec ./zvortan
    ) >"$game_dir/out.log" 2>&1 &
    game_pid=$!
}

mounted=""
trap '[ -n "$mounted" ] && umount "$mounted"; cleanup' EXIT

start_xvfb
echo "Display $DISPLAY, program $bin"
run_each kept "$only" burst lock_past_patience full_disk killed two_copies
finish
