# SPDX-License-Identifier: GPL-3.0-or-later
# What tests/blackbox/run.sh and hostile.sh share: a private virtual X
# server, copies of the built program to run on it, and its windows driven
# through XTEST. Sourced, not run; the script sets WINDOW_WAIT and
# EXIT_WAIT, the limits of its waits.

readonly SCREEN_W=1280 SCREEN_H=1024

pass() { printf 'PASS  %s\n' "$*"; }
# The failed checks are named again at the end, where a shortened log keeps them.
fail() {
    printf 'FAIL  %s\n' "$*"
    failures=$((failures + 1))
    failed="$failed"$'\n'"  $(head -c 400 <<<"$*")"
}
# PASS or FAIL by the status of the test just made.
verdict() { if [ "$1" -eq 0 ]; then pass "$2"; else fail "$2"; fi; }
now_ms() { date +%s%3N; }
secs() { printf '%d.%02d' $(($1 / 1000)) $(($1 % 1000 / 10)); }

# Stops the run at once when a tool the checks use is missing.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL  $tool is not installed (tools/install-deps.sh)"; exit 2; }
    done
}

# Makes bin absolute, so that it still holds from a copy's own folder.
check_program() {
    [ -x "$bin" ] || { echo "FAIL  no program at $bin"; exit 2; }
    bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
}

# A private folder for everything the run makes, named after the script;
# it goes, with whatever still runs, when the script ends.
begin_run() {
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/zvortan-$1.XXXXXX")
    # What the game remembers (settings, records) stays in the run's folder.
    export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
    xvfb_pid=""
    game_pid=""
    wm_pid=""
    failures=0 failed=""
    trap cleanup EXIT
    trap 'exit 130' INT TERM HUP
}

cleanup() {
    stop_game
    stop_wm
    # A scenario's own server, if one was running.
    [ -n "${second_xvfb_pid:-}" ] && kill "$second_xvfb_pid" 2>/dev/null
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$tmp"
}

# --- the virtual screen ------------------------------------------------------

# A fresh cookie in the file, good for any display. Every server a run starts
# asks for the run's own: a display number freed by a killed server is soon
# taken by another run's, and a program still looking for the dead one must be
# turned away there rather than show up among that run's windows.
new_cookie() { # file
    # One entry: any family, no address, no display number, MIT-MAGIC-COOKIE-1.
    { printf '\377\377\0\0\0\0\0\022MIT-MAGIC-COOKIE-1\0\020' && head -c 16 /dev/urandom; } >"$1"
}

# Any further arguments go to Xvfb as they are.
start_xvfb() {
    new_cookie "$tmp/xauth" || { echo "FAIL  no X cookie"; exit 2; }
    XAUTHORITY=$tmp/xauth
    export XAUTHORITY
    # -displayfd: the server picks a free display and says which once ready.
    # -noreset: else it resets whenever the last client leaves, and refuses
    # whoever connects meanwhile.
    Xvfb -displayfd 3 -auth "$tmp/xauth" -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp -noreset "$@" \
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
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    root=$((root))
}

# A second X server beside the run's own (options go to Xvfb): sets
# second_display and second_xvfb_pid, which cleanup stops. False when it
# did not come up in time.
start_second_xvfb() {
    local t0
    : >"$tmp/second-display"
    Xvfb -displayfd 4 -auth "$tmp/xauth" -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp -noreset "$@" \
        4>"$tmp/second-display" >"$tmp/second-xvfb.log" 2>&1 &
    second_xvfb_pid=$!
    t0=$(now_ms)
    until grep -q '[0-9]' "$tmp/second-display" 2>/dev/null; do
        (($(now_ms) - t0 > WINDOW_WAIT * 1000)) && return 1
        sleep 0.05
    done
    second_display=":$(tr -dc 0-9 <"$tmp/second-display")"
}

stop_second_xvfb() {
    kill "$second_xvfb_pid" 2>/dev/null
    wait "$second_xvfb_pid" 2>/dev/null
    second_xvfb_pid=""
}

# --- the program ---------------------------------------------------------------

# The program and its data folders once, in base, for fresh_copy to copy.
copy_program() {
    local data d
    # Where the program's data is: beside it, or where an install puts it.
    data=$(dirname "$bin")
    [ -d "$data/sounds" ] || data=$(dirname "$bin")/../share/zvortan
    base=$tmp/base
    mkdir -p "$base"
    cp "$bin" "$base/zvortan"
    for d in graphics sounds fonts; do
        [ -d "$data/$d" ] && cp -r "$data/$d" "$base/"
    done
}

# Starts the copy in game_dir; its sound goes nowhere, or with "disk" into a
# file. started_ms is when.
start_game() {
    stop_game
    [ -d "$tmp/runtime" ] || mkdir -m 700 "$tmp/runtime"
    (
        cd "$game_dir" || exit 1
        export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$tmp/runtime SDL_AUDIODRIVER=${1:-dummy}
        # What the game remembers stays in the run's folder.
        export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
        [ "${1:-}" = disk ] && export SDL_DISKAUDIOFILE=$game_dir/audio.raw
        # The game's own Russian, whatever the desktop running the tests
        # speaks; language.sh sets GAME_LOCALE ("LANGUAGE=de") and GAME_ARGS.
        export LANGUAGE=ru
        # shellcheck disable=SC2086
        [ -n "${GAME_LOCALE:-}" ] && export ${GAME_LOCALE?}
        # shellcheck disable=SC2086
        exec ./zvortan ${GAME_ARGS:-}
    ) >"$game_dir/out.log" 2>&1 &
    game_pid=$!
    started_ms=$(now_ms)
}

# Also false for a program that has ended but is not yet waited for.
game_running() {
    [ -n "$game_pid" ] && [ -e "/proc/$game_pid" ] &&
        ! grep -q '^State:[[:space:]]*Z' "/proc/$game_pid/status" 2>/dev/null
}

# The end of the program's output, when something went wrong.
game_log() {
    game_running || echo "      (the program is not running)"
    tail -n 15 "$game_dir/out.log" | sed 's/^/      /'
}

# A program stopped to be looked at (run.sh's pause_game) gets the signal
# once let go on; the next one starts running freely.
stop_game() {
    [ -n "$game_pid" ] || return 0
    kill "$game_pid" 2>/dev/null
    kill -CONT "$game_pid" 2>/dev/null
    stepping=""
    wait "$game_pid" 2>/dev/null
    game_pid=""
}

# Answers the "Application Error" box with Return: the program must then end
# with status 1.
answer_fatal_box() {
    local box=$1 label=$2
    press "$box" Return || { fail "$label: the error box never got the focus"; return; }
    if wait_exit && [ "$exit_status" = 1 ]; then
        pass "$label: after Return the program exits with status 1"
    else
        fail "$label: after Return status $exit_status, shown [$(shown_names)]"
        game_log
    fi
}

# Waits for the program to end by itself; sets exit_status.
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

sanitizer_report() {
    grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$game_dir/out.log" 2>/dev/null
}

# Sanitizer builds: a report fails the scenario even if the screen looked right.
check_sanitizer() {
    if sanitizer_report; then
        fail "$1: sanitizer report in the program's output"
        grep -m5 -E 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$game_dir/out.log" | sed 's/^/      /'
    fi
}

# The last line, and the script's status.
finish() {
    if ((failures)); then
        echo "$failures check(s) failed:$failed"
        exit 1
    fi
    echo "All checks passed"
}

# --- windows -----------------------------------------------------------------

# "id name" of every shown top-level window: with no window manager the
# root's own children; under one, the program's windows inside its frames.
shown_windows() {
    local id ids
    if [ -n "$wm_pid" ]; then
        [ -n "$game_pid" ] || return 0
        ids=$(xdotool search --all --onlyvisible --pid "$game_pid" --name '' 2>/dev/null)
    else
        ids=$(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null)
    fi
    for id in $ids; do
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

# Prints the id of the shown window with this title once there is one.
wait_window() {
    local t0 id
    t0=$(now_ms)
    while :; do
        id=$(ids_named "$1" | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        (($(now_ms) - t0 > ${2:-$WINDOW_WAIT} * 1000)) && return 1
        # A program that has ended shows nothing more.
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

# Clicks at a point of the window's client area: the pointer is warped
# there and the button goes through XTEST, as a real mouse's would.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Key presses go through XTEST to the focused window, so first make sure
# that is the one meant.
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

# --- a window manager ----------------------------------------------------------

# Openbox, as light as they come, with its usual bindings (Alt+F4 closes),
# or the window manager named: icewm, xfwm4 or metacity, each with its own
# defaults (the last two read them over a session bus of their own).
start_wm() {
    local wm=${1:-openbox}
    case $wm in
    openbox) openbox --sm-disable >"$tmp/wm.log" 2>&1 & ;;
    icewm) icewm >"$tmp/wm.log" 2>&1 & ;;
    xfwm4) dbus-run-session -- xfwm4 --compositor=off >"$tmp/wm.log" 2>&1 & ;;
    *) dbus-run-session -- "$wm" >"$tmp/wm.log" 2>&1 & ;;
    esac
    wm_pid=$!
    local t0
    t0=$(now_ms)
    # The work area comes last in its start-up: a window mapped before it
    # may be left unmapped or unfocused. Both go when it exits.
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
        xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='; do
        if ! kill -0 "$wm_pid" 2>/dev/null || (($(now_ms) - t0 > WINDOW_WAIT * 1000)); then
            fail "$wm did not start"; sed 's/^/      /' "$tmp/wm.log"
            stop_wm
            return 1
        fi
        sleep 0.05
    done
}

stop_wm() {
    [ -n "$wm_pid" ] || return 0
    # The window manager itself, when a session bus was started for it.
    local child
    for child in $(ps -o pid= --ppid "$wm_pid" 2>/dev/null); do
        kill "$child" 2>/dev/null
    done
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
    wm_pid=""
    # Else the next start_wm takes the mark the old one left for the new
    # one's, and a window mapped meanwhile is never managed.
    xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
}

# --- the way through the screens -----------------------------------------------

readonly INTRO="Z-VORTAN 99" MENU="Z-VORTAN 99 - Главное меню" RACE="Z-VORTAN-99"
readonly ARCADE="Z VORTAN 99" CHOOSER="Выбор того, на чем ездить собираешься"
readonly HELP="Помощь" ABOUT="О разработчике" APP_ERROR="Application Error" REPORT="Zvortan"

# Sets menu.
to_menu() {
    local intro
    intro=$(wait_window "$INTRO") || { fail "$1: the intro never showed"; game_log; return 1; }
    click "$intro" 20 300
    menu=$(wait_window "$MENU") || { fail "$1: no main menu after the intro click"; return 1; }
}

# Sets race and chooser.
to_race() {
    to_menu "$1" || return 1
    click "$menu" 60 96
    race=$(wait_window "$RACE") || { fail "$1: no race window after \"Заезд\""; return 1; }
    chooser=$(wait_window "$CHOOSER") || { fail "$1: no vehicle chooser over the race"; return 1; }
}

# The car from the race's chooser, then "New Game".
race_with_car() {
    to_race "$1" || return 1
    click "$chooser" 136 64
    wait_no_window "$CHOOSER" || { fail "$1: the chooser stayed after a vehicle click"; return 1; }
    click "$race" 312 19
}

# Runs "<prefix>_<name>" for each name (only those named in `only`, if it is
# set), each timed, its program stopped and its output checked after it.
run_each() {
    local prefix=$1 only=$2 name t0
    shift 2
    for name in "$@"; do
        case " ${only:-$name} " in *" $name "*) ;; *) continue ;; esac
        t0=$(now_ms)
        "${prefix}_$name"
        echo "      ($name: $(secs $(($(now_ms) - t0))) s)"
        stop_game
        check_sanitizer "$name"
    done
}

# Sets gx gy gw gh: the window's place on the screen (no frames here).
geom() {
    local out
    out=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
    gx=$(sed -n 's/^X=//p' <<<"$out")
    gy=$(sed -n 's/^Y=//p' <<<"$out")
    gw=$(sed -n 's/^WIDTH=//p' <<<"$out")
    gh=$(sed -n 's/^HEIGHT=//p' <<<"$out")
}
