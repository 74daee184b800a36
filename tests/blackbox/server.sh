#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built game against a real sound server: a private PulseAudio (or
# PipeWire) with a null sink, whose monitor shows what really arrives. The
# server is killed, stopped and brought back while the game runs, and
# start-up is cut short at random moments. Real windows on a private
# virtual X server, driven through XTEST like tests/blackbox/run.sh.
#
#   tests/blackbox/server.sh [path-to-zvortan] [pulseaudio|pipewire]
#
# CUT_SHORT_RUNS (100) sets how many start-ups are cut short, in each of
# the two ways (at random, and by the X server in the first 150 ms);
# REST_RUNS (2) how many fresh servers the rest on a busy machine is tried on.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/zvortan}
server=${2:-pulseaudio}
runs=${CUT_SHORT_RUNS:-100}
rest_runs=${REST_RUNS:-2}

. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo pactl parec od
[ "$server" = pipewire ] && need_tools pipewire pipewire-pulse wireplumber dbus-daemon || need_tools pulseaudio
check_program

# Limits of the waits only: every check waits for a state, so a loaded
# machine or a sanitizer build is slower but never wrong.
readonly WINDOW_WAIT=30 EXIT_WAIT=20 SOUND_WAIT=20
# Loudest sample (of 32767) that still counts as silence; the game's
# quietest sound peaks far above it.
readonly SILENT_PEAK=64
# New Game's music, which asks for the card at once, is heard well within
# this; the game's own next try is further away.
readonly NEW_GAME_WAIT=8
# Longer than the game waits before it tries a failed server again.
readonly RETRY_WAIT=1.5
# How long the game rests at the intro with the card closed, on a busy machine.
readonly REST=15

begin_run "server-$server"
copy_program
game_dir=$tmp/game
cp -al "$base" "$game_dir" 2>/dev/null || cp -a "$base" "$game_dir"

# --- the server ----------------------------------------------------------------

# The server and its clients (the game, parec) meet in the run's own
# runtime folder, and nothing starts a server of its own.
mkdir -m 700 "$tmp/runtime" "$tmp/home"
printf 'autospawn = no\n' >"$tmp/client.conf"
export XDG_RUNTIME_DIR=$tmp/runtime PULSE_RUNTIME_PATH=$tmp/runtime/pulse
export PULSE_CLIENTCONFIG=$tmp/client.conf HOME=$tmp/home
server_pids=""
dbus_pid=""
monitor_pid=""
monitor=""
monitors=0

start_server() {
    if [ "$server" = pipewire ]; then
        start_pipewire || return 1
    else
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
            -L "module-native-protocol-unix auth-anonymous=1" \
            -L "module-null-sink sink_name=zvortan rate=44100 norewinds=1" >>"$tmp/server.log" 2>&1 &
        server_pids=$!
    fi
    local t0
    t0=$(now_ms)
    until pactl list short sinks 2>/dev/null | grep -q zvortan; do
        (($(now_ms) - t0 > WINDOW_WAIT * 1000)) && { echo "FAIL  $server did not start:"; tail "$tmp/server.log"; return 1; }
        sleep 0.1
    done
    pactl set-default-sink zvortan >/dev/null 2>&1
    start_monitor
}

start_pipewire() {
    mkdir -p "$tmp/pw"
    # The daemon's own configuration, and a null sink of our own.
    cat >"$tmp/pw/sink.conf" <<'EOF'
context.objects = [
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = zvortan
               media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 44100
               monitor.channel-volumes = true } } ]
EOF
    mkdir -p "$tmp/pw/pipewire/pipewire.conf.d"
    cp "$tmp/pw/sink.conf" "$tmp/pw/pipewire/pipewire.conf.d/zvortan-sink.conf"
    export XDG_CONFIG_HOME=$tmp/pw
    # WirePlumber, which links the streams, will not run without a bus.
    if [ -z "$dbus_pid" ]; then
        dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$tmp/pw/bus" 4>"$tmp/pw/bus.pid" || return 1
        dbus_pid=$(cat "$tmp/pw/bus.pid")
        DBUS_SESSION_BUS_ADDRESS=$(cat "$tmp/pw/bus")
        export DBUS_SESSION_BUS_ADDRESS
    fi
    pipewire >>"$tmp/server.log" 2>&1 &
    server_pids=$!
    wireplumber >>"$tmp/server.log" 2>&1 &
    server_pids="$server_pids $!"
    pipewire-pulse >>"$tmp/server.log" 2>&1 &
    server_pids="$server_pids $!"
}

# parec on the sink's monitor, into a file of its own each time.
start_monitor() {
    monitors=$((monitors + 1))
    monitor=$tmp/monitor-$monitors.raw
    : >"$monitor"
    parec -d zvortan.monitor --raw --format=s16le --rate=44100 --channels=2 >"$monitor" 2>>"$tmp/server.log" &
    monitor_pid=$!
}

stop_server() {
    local signal=${1:-TERM} pid
    for pid in $server_pids; do kill "-$signal" "$pid" 2>/dev/null; kill -CONT "$pid" 2>/dev/null; done
    for pid in $server_pids $monitor_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    server_pids=""
    monitor_pid=""
}

signal_server() {
    local pid
    for pid in $server_pids; do kill "-$1" "$pid" 2>/dev/null; done
}

# Two processes that keep both cores busy at a lower priority, as other
# work on a desktop does.
busy_pids=""
start_busy() {
    local i
    for i in 1 2; do
        nice -n 10 sh -c 'while :; do :; done' &
        busy_pids="$busy_pids $!"
    done
}
stop_busy() {
    local pid
    for pid in $busy_pids; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    busy_pids=""
}

cleanup_server() {
    stop_busy
    stop_server
    [ -n "$dbus_pid" ] && kill "$dbus_pid" 2>/dev/null
    cleanup
}
trap cleanup_server EXIT

monitor_size() { stat -c %s "$monitor" 2>/dev/null || echo 0; }

# Loudest sample in the monitor between two of its sizes.
peak_between() {
    tail -c +$(($1 + 1)) "$monitor" 2>/dev/null | head -c $(($2 - $1)) | od -An -v -td2 -w2 |
        awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }'
}

# Waits for sound at the monitor from its present end, at most SOUND_WAIT
# seconds or those given; prints the peak and when it came.
wait_sound() {
    local from now t0 peak limit=${1:-$SOUND_WAIT}
    from=$(monitor_size)
    t0=$(now_ms)
    while (($(now_ms) - t0 < limit * 1000)); do
        sleep 0.2
        now=$(monitor_size)
        peak=$(peak_between "$from" "$now")
        if [ "$peak" -gt "$SILENT_PEAK" ]; then
            echo "peak $peak after $(secs $(($(now_ms) - t0))) s"
            return 0
        fi
    done
    echo "silence for $limit s"
    return 1
}

# Waits until half a second at the monitor is silent.
wait_quiet() {
    local from t0
    t0=$(now_ms)
    while (($(now_ms) - t0 < SOUND_WAIT * 1000)); do
        from=$(monitor_size)
        sleep 0.5
        [ "$(peak_between "$from" "$(monitor_size)")" -le "$SILENT_PEAK" ] && return 0
    done
    return 1
}

# --- the game ------------------------------------------------------------------

play() { start_game pulseaudio; }

# The race under way with its music; sets race.
race_music() {
    race_with_car "$1" || return 1
    local heard
    heard=$(wait_sound) || { fail "$1: the race's music never reached the monitor ($heard)"; game_log; return 1; }
    pass "$1: the race's music arrives at the monitor: $heard"
}

# The game answers: "Main menu" from the race shows the menu, and the race
# comes back with a new game. Sets menu and race.
answers() {
    back_to_menu "$1" && from_menu "$1" race
}

# From the menu, "Заезд" or "Аркада" with the car, then "New Game"; sets race.
from_menu() {
    local label=$1 what=$2 title=$RACE y=96 chooser
    [ "$what" = arcade ] && title=$ARCADE y=40
    click "$menu" 60 "$y"
    race=$(wait_window "$title") || { fail "$label: no $what window"; return 1; }
    chooser=$(wait_window "$CHOOSER") || { fail "$label: no chooser over the $what"; return 1; }
    click "$chooser" 136 64
    wait_no_window "$CHOOSER" || { fail "$label: the chooser stayed"; return 1; }
    click "$race" 312 19
}

# "Main menu" from the race or the arcade; sets menu.
back_to_menu() {
    click "$race" 312 43
    menu=$(wait_window "$MENU") || { fail "$1: no menu after \"Main menu\"; shown [$(shown_names)]"; return 1; }
}

# "Exit" in the race; sets ended to the status and how long the program
# took to end.
exit_race() {
    local t0
    t0=$(now_ms)
    click "$race" 312 67
    wait_exit
    ended="status $exit_status after $(secs $(($(now_ms) - t0))) s"
    [ "$exit_status" = 0 ] && return
    game_log
    return 1
}

# --- trials --------------------------------------------------------------------

trial_heard() {
    local heard
    play
    heard=$(wait_sound) && pass "sound: the intro's sounds arrive at the monitor: $heard" ||
        fail "sound: nothing from the intro at the monitor ($heard)"
    wait_quiet || fail "sound: the intro never falls silent"
    race_music "sound" || return
    exit_race && pass "sound: Exit ends the program: $ended" || fail "sound: Exit: $ended"
}

trial_killed() {
    play
    race_music "killed" || return
    stop_server KILL
    answers "killed: with the server gone" &&
        pass "killed: with the server killed mid-race the game answers and starts a new race"
    start_server || return
    # The race's music started while the server was gone; a new one is
    # tried once the game's wait is over.
    sleep "$RETRY_WAIT"
    answers "killed: with the server back" || return
    local heard
    heard=$(wait_sound) && pass "killed: a tune started after the server is back is heard: $heard" ||
        fail "killed: a tune started after the server is back is not heard ($heard)"
    exit_race && pass "killed: Exit ends the program: $ended" || fail "killed: Exit: $ended"
}

trial_stopped_at_rest() {
    play
    menu=""
    to_menu "stopped at rest" || return
    wait_quiet || fail "stopped at rest: the intro never falls silent"
    signal_server STOP
    # Sound is asked for while the server can't answer.
    click "$menu" 60 96
    race=$(wait_window "$RACE") && chooser=$(wait_window "$CHOOSER") ||
        { fail "stopped at rest: no race after \"Заезд\""; signal_server CONT; return; }
    click "$chooser" 136 64
    wait_no_window "$CHOOSER" && click "$race" 312 19
    if answers "stopped at rest"; then
        pass "stopped at rest: with the server stopped the game answers clicks and reaches a race"
    else
        fail "stopped at rest: the game does not answer"
    fi
    exit_race && pass "stopped at rest: Exit with the server stopped ends the program: $ended" ||
        { fail "stopped at rest: Exit with the server stopped: $ended"; game_log; }
    signal_server CONT
    # And the server, let go on, serves the next run.
    play
    race_music "stopped at rest, then let go on" || { signal_server CONT; return; }
    exit_race || fail "stopped at rest, then let go on: Exit: $ended"
}

trial_stopped_mid_race() {
    play
    race_music "stopped mid-race" || return
    signal_server STOP
    if answers "stopped mid-race"; then
        pass "stopped mid-race: with the server stopped the game answers clicks and starts a new race"
    fi
    signal_server CONT
    # The new race's music may have started before the stall was seen, and
    # then plays on silently: sound comes back with the first tune started
    # once the game's wait is over.
    sleep "$RETRY_WAIT"
    answers "stopped mid-race: with the server let go on" || return
    local heard
    heard=$(wait_sound) && pass "stopped mid-race: after SIGCONT a new race's music is heard: $heard" ||
        fail "stopped mid-race: after SIGCONT no sound ($heard)"
    signal_server STOP
    exit_race && pass "stopped mid-race: Exit with the server stopped ends the program: $ended" ||
        { fail "stopped mid-race: Exit with the server stopped: $ended"; game_log; }
    signal_server CONT
}

# On a busy machine, each time on a fresh server, the intro plays out and
# the game rests there with its card closed; the card then takes its time
# to open, and the music waiting for it must still be heard. The tune heard,
# the arcade's too. Then the server is killed at rest, on the same busy
# machine.
trial_rest_busy() {
    local i heard
    start_busy
    for ((i = 1; i <= rest_runs; i++)); do
        stop_server
        start_server || break
        play
        heard=$(wait_sound) || { fail "rest $i: nothing from the intro ($heard)"; continue; }
        wait_quiet || fail "rest $i: the intro never falls silent"
        sleep "$REST"
        race_music "rest $i: after ${REST} s at the intro on a busy machine" || continue
        back_to_menu "rest $i" && from_menu "rest $i" arcade || continue
        heard=$(wait_sound) && pass "rest $i: then the arcade's music: $heard" ||
            { fail "rest $i: the arcade's music never reached the monitor ($heard)"; game_log; }
    done
    killed_at_rest
    stop_busy
}

# The server is killed while the game rests, a race started without it, and
# the server brought back: the next race is heard. Then the server is killed
# mid-race and brought back: the same race's music is heard again, without
# waiting for the next tune.
killed_at_rest() {
    local heard
    play
    heard=$(wait_sound) || { fail "killed at rest: nothing from the intro ($heard)"; return; }
    to_menu "killed at rest" || return
    wait_quiet || fail "killed at rest: the intro never falls silent"
    stop_server KILL
    from_menu "killed at rest: without the server" race || return
    sleep 2
    back_to_menu "killed at rest" || return
    start_server || return
    sleep 3
    from_menu "killed at rest: with the server back" race || return
    heard=$(wait_sound) && pass "killed at rest: the race after the server is back is heard: $heard" ||
        { fail "killed at rest: the race after the server is back is silent ($heard)"; game_log; return; }
    stop_server KILL
    sleep 2
    start_server || return
    heard=$(wait_sound) &&
        pass "killed at rest: killed mid-race and back, the same race's music is heard again: $heard" ||
        { fail "killed at rest: killed mid-race and back, the race's music stays silent ($heard)"; game_log; }
    exit_race && pass "killed at rest: Exit ends the program: $ended" || fail "killed at rest: Exit: $ended"
}

# The game's CPU time so far, in clock ticks.
game_ticks() {
    awk '{ print $14 + $15 }' "/proc/$game_pid/stat" 2>/dev/null || echo 0
}

# Percent of one core the game used between two game_ticks over ms.
cpu_percent() {
    awk -v a="$1" -v b="$2" -v ms="$3" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.1f", (b - a) * 100000 / hz / ms }'
}

# No sound server and no card, as on a desktop without either: SDL falls
# back on ALSA, which finds nothing, and the game asks again while music
# plays, less and less often. The race says at most a few lines in all,
# costs what a race on the null sink costs, and a server started 10 s in is
# heard at once (its socket appears; at the latest at the 30 s retry); a
# server killed and back is heard at once at New Game.
trial_no_server() {
    if ls /dev/snd/pcmC* >/dev/null 2>&1; then
        pass "no server: left out, this machine has a sound card"
        return
    fi
    stop_server
    no_server_race
    [ -n "$server_pids" ] || start_server
}

no_server_race() {
    local t0 c0 c1 silent_cpu sink_cpu heard lines
    # As SDL goes by itself: the server first, then ALSA.
    start_game pulseaudio,alsa
    race_with_car "no server" || { game_log; return 1; }
    t0=$(now_ms)
    c0=$(game_ticks)
    sleep 10
    c1=$(game_ticks)
    silent_cpu=$(cpu_percent "$c0" "$c1" $(($(now_ms) - t0)))
    start_server || return 1
    heard=$(wait_sound 30) ||
        { fail "no server: a server started 10 s into the race is not heard ($heard)"; game_log; return 1; }
    pass "no server: a server started 10 s into the race is heard: $heard"
    t0=$(now_ms)
    c0=$(game_ticks)
    sleep 10
    c1=$(game_ticks)
    sink_cpu=$(cpu_percent "$c0" "$c1" $(($(now_ms) - t0)))
    # Twice as much, or 10 points of a core more, would be a retry that costs.
    awk -v a="$silent_cpu" -v b="$sink_cpu" 'BEGIN { exit !(a <= 2 * b + 10) }'
    verdict $? "no server: the race's CPU with no card ${silent_cpu}% of a core, on the null sink ${sink_cpu}%"
    # Gone again for long enough that the game's own next try is a quarter
    # of a minute away (it tried after 1, 2, 4 and 8 s): New Game over the
    # music, which plays on, asks at once and is heard within a second or
    # two, far sooner than the wait allowed here on a busy machine.
    stop_server KILL
    sleep 16
    start_server || return 1
    click "$race" 312 19
    heard=$(wait_sound "$NEW_GAME_WAIT") &&
        pass "no server: killed, back 16 s later, New Game's music heard at once: $heard" ||
        { fail "no server: killed and back 16 s later, New Game's music not heard within $NEW_GAME_WAIT s ($heard)"; game_log; }
    lines=$(grep -c . "$game_dir/out.log")
    [ "$lines" -le 5 ]
    verdict $? "no server: $lines line(s) on the terminal in the race's $(secs $(($(now_ms) - started_ms))) s$( ((lines)) && printf ': %s' "$(head -n 5 "$game_dir/out.log" | tr '\n' '|')")"
}

# Each thread of the running game: its name, state and where it waits, and
# its stack where gdb is at hand.
thread_stacks() {
    local task
    for task in /proc/"$game_pid"/task/*; do
        printf '%s %s %s|' "$(cat "$task/comm" 2>/dev/null)" \
            "$(awk '{ print $3 }' "$task/stat" 2>/dev/null)" "$(cat "$task/wchan" 2>/dev/null)"
    done
    command -v gdb >/dev/null &&
        timeout 30 gdb -batch -nx -p "$game_pid" -ex 'thread apply all bt 10' 2>/dev/null |
        grep -E '^(#|Thread)' | cut -c1-160 | tr '\n' '|'
}

# Sets end to how the game just cut short ended, stopping it if it runs on.
# A game still there after EXIT_WAIT has its threads noted in hung, and as
# long again to end: a busy machine may only be slow, and then late says
# so; one that ends in neither hangs.
how_it_ended() {
    local t0
    t0=$(now_ms)
    hung="" late=""
    if ! wait_exit; then
        hung=$(thread_stacks)
        wait_exit && late="ended only after $(secs $(($(now_ms) - t0))) s"
    fi
    if [ -z "$game_pid" ]; then
        if ((exit_status > 128)); then
            end="signal $(kill -l $((exit_status - 128)))"
        else
            end="status $exit_status"
        fi
    else
        end="still running"
        stop_game
    fi
}

# Start-up cut short at a random moment by SIGTERM, by "Exit", or by the X
# server going away; no end may be a crash.
trial_cut_short() {
    local i how delay end states=$tmp/ends bad="" lates="" traces=""
    : >"$states"
    # What a program cut short still holds is no leak (sanitizer builds);
    # any other report still counts.
    local ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    export ASAN_OPTIONS
    ulimit -c unlimited 2>/dev/null
    local display=$DISPLAY
    for ((i = 0; i < runs; i++)); do
        delay=$((RANDOM % 1500))
        case $((i % 3)) in
        0)
            how=SIGTERM
            play
            sleep "$(secs "$delay")"
            kill -TERM "$game_pid" 2>/dev/null
            ;;
        1)
            how=Exit
            play
            sleep "$(secs "$delay")"
            # "Exit" as soon as the windows let it: the intro's click, then the menu's Exit.
            local intro
            if intro=$(wait_window "$INTRO"); then
                click "$intro" 20 300
                menu=$(wait_window "$MENU") && click "$menu" 333 276
            fi
            ;;
        2)
            how="X server killed"
            if ! start_second_xvfb; then
                bad="$bad; the second X server did not start"
                continue
            fi
            DISPLAY=$second_display
            rm -f "$game_dir"/core*
            play
            sleep "$(secs "$delay")"
            kill -KILL "$second_xvfb_pid"
            stop_second_xvfb
            DISPLAY=$display
            ;;
        esac
        how_it_ended
        # The X server gone under the toolkit's own start is judged as in
        # trial_display_cut: a crash inside the toolkit is shown, not failed.
        if [ "$how" = "X server killed" ] && sanitizer_toolkit_segv "$delay"; then
            :
        elif [ "$how" = "X server killed" ] && [[ $end == *SEGV* ]] && toolkit_crash; then
            end="$end in the toolkit"
            traces="$traces"$'\n'"      after $delay ms:"$'\n'"$(sed 's/^/        /' <<<"$backtrace")"
        else
            sanitizer_report && end="$end, sanitizer report"
        fi
        echo "$how: $end" >>"$states"
        [ -n "$late" ] && lates="$lates; $how after $delay ms: $late"
        case $end in
        *"in the toolkit") ;;
        still*) bad="$bad; $how after $delay ms: $end: ${hung:0:3000}" ;;
        *ABRT* | *SEGV* | *BUS* | *ILL* | *FPE* | *sanitizer*) bad="$bad; $how after $delay ms: $end" ;;
        esac
    done
    rm -f "$game_dir"/core*
    local summary
    summary=$(sort "$states" | uniq -c | awk '{ n = $1; $1 = ""; printf "%s%s x%d", sep, substr($0, 2), n; sep = ", " }')
    [ -z "$bad" ]
    verdict $? "cut short: $runs start-ups ended by SIGTERM, Exit or the X server killed at 0-1.5 s: $summary${bad:+ — crashes:$bad}"
    [ -n "$traces" ] && echo "      crashes inside the toolkit:$traces"
    [ -n "$lates" ] && echo "      slow to end on a busy machine:$lates"
}

# The X server killed in the first 150 ms of start-up, while the toolkit
# connects to it: one line and status 1. A crash inside the toolkit itself,
# which the program can't prevent, is shown with its backtrace (from a core,
# where the system leaves one beside the program); an abort, and any crash
# of the program's own, never passes.
trial_display_cut() {
    local i delay end lines states=$tmp/display_ends bad="" display=$DISPLAY traces="" lates=""
    : >"$states"
    local ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    export ASAN_OPTIONS
    ulimit -c unlimited 2>/dev/null
    for ((i = 0; i < runs; i++)); do
        delay=$((RANDOM % 151))
        if ! start_second_xvfb; then
            bad="$bad; the second X server did not start"
            continue
        fi
        DISPLAY=$second_display
        rm -f "$game_dir"/core*
        play
        sleep "$(secs "$delay")"
        kill -KILL "$second_xvfb_pid"
        stop_second_xvfb
        DISPLAY=$display
        how_it_ended
        [ -n "$late" ] && lates="$lates; after $delay ms: $late"
        if sanitizer_toolkit_segv "$delay"; then
            echo "$end" >>"$states"
            continue
        fi
        # A server of another run may take the freed number before the
        # program finds it; it turns the program away with its cookie, and
        # Xlib says so on a line of its own.
        local own refused=""
        own=$(grep -vx 'Invalid MIT-MAGIC-COOKIE-1 key' "$game_dir/out.log")
        [ "$own" != "$(cat "$game_dir/out.log")" ] && refused=", turned away by another run's server"
        lines=$(grep -c . <<<"$own")
        case $end in
        "status 1")
            if [ "$lines" = 1 ] && grep -qi 'display' <<<"$own"; then
                end="status 1, one line: $(sed 's/^[^:]*: //; s/:.*//' <<<"$own")$refused"
            else
                end="status 1, $lines lines"
                bad="$bad; after $delay ms: $lines lines: $(head -c 300 "$game_dir/out.log" | tr '\n' '|')"
            fi
            ;;
        *SEGV*)
            if toolkit_crash; then
                end="$end in the toolkit"
                traces="$traces"$'\n'"      after $delay ms:"$'\n'"$(sed 's/^/        /' <<<"$backtrace")"
            else
                bad="$bad; after $delay ms: $end, not shown to be the toolkit's: $backtrace"
            fi
            ;;
        signal*)
            toolkit_crash
            bad="$bad; after $delay ms: $end: $(head -c 2000 <<<"$backtrace") | $(head -c 600 "$game_dir/out.log" | tr '\n' '|')"
            ;;
        still*) bad="$bad; after $delay ms: $end: ${hung:0:3000} | $(head -c 600 "$game_dir/out.log" | tr '\n' '|')" ;;
        *) bad="$bad; after $delay ms: $end" ;;
        esac
        sanitizer_report && bad="$bad; after $delay ms: sanitizer report"
        echo "$end" >>"$states"
    done
    rm -f "$game_dir"/core*
    local summary
    summary=$(sort "$states" | uniq -c | awk '{ n = $1; $1 = ""; printf "%s%s x%d", sep, substr($0, 2), n; sep = ", " }')
    [ -z "$bad" ]
    verdict $? "display cut: $runs start-ups with the X server killed at 0-150 ms: $summary${bad:+ — wrong:$bad}"
    [ -n "$lates" ] && echo "      slow to end on a busy machine:$lates"
    [ -n "$traces" ] && echo "      crashes inside the toolkit:$traces"
}

# Sets backtrace; true when the crash is the toolkit's own: Qt's X plugin
# is on the stack above the program's first frame, with no frame of the
# program's between, and not by way of the toolkit's fatal message.
# A sanitizer build reports a crash inside the toolkit itself, and ends:
# true then, with `end` saying so and the report's frames added to `traces`.
sanitizer_toolkit_segv() { # delay
    grep -q 'AddressSanitizer: SEGV' "$game_dir/out.log" &&
        grep -m1 -E '^ *#0 ' "$game_dir/out.log" | grep -qE 'Qt6XcbQpa|QXcb|libxcb' || return 1
    end="sanitizer's SEGV in the toolkit"
    traces="$traces"$'\n'"      after $1 ms:"$'\n'"$(grep -m8 -E '^ *#[0-9]+ ' "$game_dir/out.log" | sed 's/^/        /')"
}

toolkit_crash() {
    local core above
    backtrace="no core to read"
    core=$(ls "$game_dir"/core* 2>/dev/null | head -n1)
    [ -n "$core" ] && command -v gdb >/dev/null || return 1
    backtrace=$(gdb -batch -nx -ex 'bt 30' "$game_dir/zvortan" "$core" 2>/dev/null | grep '^#' | uniq)
    rm -f "$core"
    above=$(sed -E '/^#[0-9]+ +(0x[0-9a-f]+ in )?((platform|game|screens|app)::|main )/,$d' <<<"$backtrace")
    grep -q 'QXcb' <<<"$above" && ! grep -qE 'qt_message_fatal|QMessageLogger::fatal' <<<"$above"
}

start_xvfb -r
start_server || exit 2
echo "Display $DISPLAY, $server at $PULSE_RUNTIME_PATH, program $bin"
# SERVER_ONLY="killed cut_short" runs just those.
run_each trial "${SERVER_ONLY:-}" heard killed stopped_at_rest stopped_mid_race no_server rest_busy cut_short \
    display_cut

finish
