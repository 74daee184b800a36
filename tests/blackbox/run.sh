#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the built game the way a player would: real windows on a private
# virtual X server, mouse clicks and key presses through XTEST, and what
# the screen shows read back as pixels.
#
#   tests/blackbox/run.sh [path-to-zvortan] [screenshot-dir]
#
# Every scenario starts a fresh copy of the program with its data folders,
# so one can take files away without touching the build.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/zvortan}
shots=${2:-}

. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo xprop xrandr import convert openbox icewm xfwm4 dbus-run-session weston Xwayland
check_program
if [ -n "$shots" ]; then
    mkdir -p "$shots" && shots=$(cd "$shots" && pwd) || exit 2
fi

# Everything waits by polling; these are only the limits, kept generous for
# the sanitizer build.
readonly WINDOW_WAIT=20 EXIT_WAIT=20 SOUND_WAIT=15

begin_run blackbox

# --- the program ---------------------------------------------------------------

copy_program

# A fresh copy of the program to play; scenarios may delete files in it.
fresh_copy() {
    game_dir=$tmp/$1
    cp -al "$base" "$game_dir" 2>/dev/null || cp -a "$base" "$game_dir"
}

# --- windows -----------------------------------------------------------------

# The ids of shown_windows, without their names.
shown_ids() {
    if [ -n "$wm_pid" ]; then
        [ -n "$game_pid" ] && xdotool search --all --onlyvisible --pid "$game_pid" --name '' 2>/dev/null
    else
        xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | grep -vx "$root"
    fi
}

# The chooser's minimise button takes its race along (openbox minimises
# a dialog's whole family): the program's minimised windows are brought
# back, as from a taskbar. False when there was none.
restore_minimised() {
    local id restored=1
    [ -n "$game_pid" ] || return 1
    for id in $(xdotool search --all --pid "$game_pid" --name '' 2>/dev/null); do
        if xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'Iconic'; then
            echo "restore [$(xdotool getwindowname "$id" 2>/dev/null)] from the taskbar" >>"$tmp/random.log"
            xdotool windowactivate "$id" 2>/dev/null
            restored=0
        fi
    done
    return $restored
}

# Waits until the program shows a window, or has ended.
wait_any_window() {
    local t0
    t0=$(now_ms)
    until [ -n "$(shown_ids)" ]; do
        game_running || return 1
        (($(now_ms) - t0 > WINDOW_WAIT * 1000)) && return 1
        sleep 0.05
    done
}

# --- pixels ------------------------------------------------------------------

# The window as the screen shows it now, into a PNG file (always RGB, so
# that reading it back gives r, g, b for every pixel).
frame() {
    geom "$1" && import -silent -window root -crop "${gw}x${gh}+${gx}+${gy}" +repage "PNG24:$2" 2>/dev/null
}

# A rectangle of the client area, "x,y: (r,g,b)" a pixel: from the screen
# for a window id, or from a frame saved before (a file name).
grab_txt() {
    case $1 in
    */*) convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- 2>/dev/null ;;
    *)
        geom "$1" || return 1
        import -silent -window root -crop "$4x$5+$((gx + $2))+$((gy + $3))" +repage -depth 8 txt:- 2>/dev/null
        ;;
    esac
}

# "count minx maxx" of the rectangle's pixels for which the awk condition
# on r, g, b holds.
count_pixels() {
    grab_txt "$1" "$2" "$3" "$4" "$5" | awk -F'[(),: ]+' '
        /^#/ { next }
        { x = $1; r = $3; g = $4; b = $5 }
        '"$6"' { n++; if (n == 1 || x < lo) lo = x; if (x > hi) hi = x }
        END { printf "%d %d %d\n", n, (n ? lo : -1), (n ? hi : -1) }'
}

# A checksum of the rectangle's pixels, to tell whether it changed; fails
# when nothing could be grabbed.
region_sum() {
    local pixels=$tmp/region.rgb
    case $1 in
    */*) convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 rgb:- 2>/dev/null ;;
    *)
        geom "$1" || return 1
        import -silent -window root -crop "$4x$5+$((gx + $2))+$((gy + $3))" +repage -depth 8 rgb:- 2>/dev/null
        ;;
    esac >"$pixels"
    [ -s "$pixels" ] || return 1
    md5sum <"$pixels" | cut -c1-32
}

# Keeps a screenshot of the window, or of a frame saved before, if
# screenshots were asked for.
shot() {
    [ -n "$shots" ] || return 0
    case $2 in
    */*) cp "$2" "$shots/$1" ;;
    *) frame "$2" "$shots/$1" ;;
    esac
}

# --- the way through the screens -----------------------------------------------

# Fireball colours: bright red to yellow with little blue. No vehicle that can
# be inside the explosion's rectangle during the checks has them.
readonly FIRE='r >= 200 && g >= 60 && b <= 120'
readonly BLUE='b >= 160 && r <= 90 && g <= 90'

# A game's moments are short, and a loaded machine may take longer than
# one of them to grab a frame. So the program can be stopped and let run
# in short slices, each looked at while it stands still: its timers can't
# run out while nobody looks.
stepping=""
pause_game() {
    kill -STOP "$game_pid"
    stepping=yes
}
resume_game() {
    stepping=""
    kill -CONT "$game_pid"
}
# Between two looks: a slice of the stopped program's time, or a moment.
next_look() {
    if [ -n "$stepping" ]; then
        kill -CONT "$game_pid"
        sleep 0.1
        kill -STOP "$game_pid"
    else
        sleep 0.05
    fi
}

# Waits for the blue "GO!!!" that "New Game" writes into the message label
# at the given client point; prints its "count minx maxx".
wait_go() {
    local t0 msg
    geom "$1" || return 1
    t0=$(now_ms)
    until msg=$(count_pixels "$1" "$2" $(($3 - 4)) $((gw - $2)) 34 "$BLUE") && [ "${msg%% *}" -gt 0 ]; do
        (($(now_ms) - t0 > WINDOW_WAIT * 1000)) && return 1
        next_look
    done
    echo "$msg"
}

# --- scenarios -----------------------------------------------------------------

scenario_intro() {
    fresh_copy intro
    start_game
    local intro names
    intro=$(wait_window "$INTRO") || { fail "1 intro: no window titled \"$INTRO\""; game_log; return; }
    names=$(shown_names)
    # Nothing else comes up a moment later either.
    sleep 0.5
    [ "$(shown_names)" != "$names" ] && names="$names, then [$(shown_names)]"
    geom "$intro"
    [ "$names" = "$INTRO" ] && ((gx == (SCREEN_W - 500) / 2 && gy == (SCREEN_H - 370) / 2))
    verdict $? "1 intro alone: shown windows [$names], at $gx,$gy, ${gw}x${gh} (centred: $(((SCREEN_W - 500) / 2)),$(((SCREEN_H - 370) / 2)))"
    # Once the first frame is out the SoundFont loads in the background, though
    # nothing on the intro plays a tune: the synthesizer's library comes in.
    local t0
    t0=$(now_ms)
    until grep -q libfluidsynth "/proc/$game_pid/maps" 2>/dev/null; do
        (($(now_ms) - t0 > SOUND_WAIT * 1000)) && break
        sleep 0.1
    done
    grep -q libfluidsynth "/proc/$game_pid/maps" 2>/dev/null
    verdict $? "1 intro: the synthesizer is loaded after the first frame, with no tune asked for"
    if [ -n "$shots" ]; then
        # The title flies in over the first seconds; wait until it stands still.
        local t0 prev="" cur
        t0=$(now_ms)
        while (($(now_ms) - t0 < 12000)); do
            cur=$(region_sum "$intro" 0 0 "$gw" "$gh")
            (($(now_ms) - t0 > 3000)) && [ "$cur" = "$prev" ] && break
            prev=$cur
            sleep 0.2
        done
        shot 01-intro.png "$intro"
    fi
}

scenario_menu() {
    fresh_copy menu
    start_game
    to_menu "2 menu" || return
    local names
    wait_no_window "$INTRO" 5
    names=$(shown_names)
    [ "$names" = "$MENU" ]
    verdict $? "2 click leads to the menu: shown windows [$names]"
    shot 02-menu.png "$menu"

    local help about
    click "$menu" 60 140
    if help=$(wait_window "$HELP") && wait_no_window "$MENU" 5; then
        pass "2 \"Помощь\" shows help instead of the menu: [$(shown_names)]"
        shot 07-help.png "$help"
        click "$help" 156 172
        wait_window "$MENU" >/dev/null && wait_no_window "$HELP" 5
        verdict $? "2 help's \"Назад\" comes back to the menu: [$(shown_names)]"
    else
        fail "2 \"Помощь\" shows help instead of the menu: [$(shown_names)]"
    fi
    click "$menu" 60 172
    if about=$(wait_window "$ABOUT") && wait_no_window "$MENU" 5; then
        pass "2 \"О разработчике\" shows the about screen instead of the menu: [$(shown_names)]"
        shot 08-about.png "$about"
        click "$about" 208 172
        wait_window "$MENU" >/dev/null && wait_no_window "$ABOUT" 5
        verdict $? "2 about's \"Назад\" comes back to the menu: [$(shown_names)]"
    else
        fail "2 \"О разработчике\" shows the about screen instead of the menu: [$(shown_names)]"
    fi
}

scenario_race_chooser() {
    fresh_copy race
    start_game
    to_race "3 race" || return
    wait_no_window "$MENU" 5
    local names
    names=$(shown_names)
    [ "$names" = "$RACE|$CHOOSER" ]
    verdict $? "3 \"Заезд\" shows the race and its chooser: shown windows [$names]"
    shot 03-race-chooser.png "$race"
}

scenario_crash() {
    fresh_copy crash
    start_game
    to_race "4 crash" || return
    click "$chooser" 136 64
    wait_no_window "$CHOOSER" || { fail "4 crash: the chooser stayed after a vehicle click"; return; }
    # From "New Game" to the crash the game runs only in slices: the
    # oncoming car can't come down on the vehicle however slow the machine.
    pause_game
    click "$race" 312 19
    local t0 msg
    local -a go m
    msg=$(wait_go "$race" 264 88) || { resume_game; fail "4 crash: no message after \"New Game\""; return; }
    read -ra go <<<"$msg"
    if [ -n "$shots" ]; then
        # Let the oncoming car come into view.
        kill -CONT "$game_pid"
        sleep 1.5
        kill -STOP "$game_pid"
        shot 04-race.png "$race"
    fi
    # The form's own colour, left of the road below the labels.
    local bg
    bg=$(grab_txt "$race" 50 300 1 1 | awk -F'[(),: ]+' '!/^#/ { printf "r != %d || g != %d || b != %d", $3, $4, $5 }')
    local fire_before home road_bg before=$tmp/before.png
    frame "$race" "$before"
    fire_before=$(count_pixels "$before" 92 251 97 97 "$FIRE")
    home=$(region_sum "$before" 150 270 40 76)

    # The vehicle starts at Left 152 and steps 10 px: six steps keep it on
    # the road (Left 92), the seventh runs it off and it explodes there.
    press "$race" Left Left Left Left Left Left Left || { resume_game; fail "4 crash: the race window never got the focus"; return; }
    local fire crash=$tmp/crash.png caught=""
    t0=$(now_ms)
    while (($(now_ms) - t0 < WINDOW_WAIT * 1000)); do
        next_look
        frame "$race" "$crash" || continue
        fire=$(count_pixels "$crash" 92 251 97 97 "$FIRE")
        # Judged as it stands: another slice would find the respawn overdue.
        ((${fire%% *} >= ${fire_before%% *} + 500)) && { caught=yes; break; }
    done
    resume_game
    msg=$(count_pixels "$crash" 264 84 127 34 "$BLUE")
    road_bg=$(count_pixels "$crash" 94 0 148 60 "$bg")
    shot 05-explosion.png "$crash"
    [ -n "$caught" ]
    verdict $? "4 explosion at the left edge: ${fire%% *} fireball pixels in client (92,251) 97x97 (${fire_before%% *} before the crash)"
    read -ra m <<<"$msg"
    # "Буууум!" is far wider than "GO!!!": the blue text must have grown.
    ((m[0] > 0 && m[2] - m[1] > go[2] - go[1] + 15))
    verdict $? "4 crash message in blue: ${m[0]} blue pixels, $((m[2] - m[1] + 1)) px wide (\"GO!!!\" was $((go[2] - go[1] + 1)) px)"
    [ -n "$caught" ] && [ "${road_bg%% *}" -eq 0 ]
    verdict $? "4 both cars hidden during the explosion: ${road_bg%% *} pixels of the oncoming car at the top of the road"

    # Then the respawn, a second of game time after the crash: the
    # explosion goes, the vehicle stands where it started and an oncoming
    # car comes down the road again. Each car passes the top of the road
    # in turn, so one is seen there sooner or later however slow the machine.
    local cleared="" back="" after=$tmp/respawn.png
    t0=$(now_ms)
    while (($(now_ms) - t0 < WINDOW_WAIT * 1000)) && frame "$race" "$after"; do
        fire=$(count_pixels "$after" 92 251 97 97 "$FIRE")
        if ((${fire%% *} <= ${fire_before%% *} + 20)); then
            cleared=yes
            road_bg=$(count_pixels "$after" 94 0 148 60 "$bg")
            [ "$(region_sum "$after" 150 270 40 76)" = "$home" ] && [ "${road_bg%% *}" -gt 0 ] && { back=yes; break; }
        fi
        sleep 0.05
    done
    [ -n "$cleared" ]
    verdict $? "4 respawn clears the explosion: ${fire%% *} fireball pixels left"
    [ -n "$back" ]
    verdict $? "4 respawn shows the cars again: vehicle back at its start as before the crash: ${back:-no}, ${road_bg%% *} pixels of the oncoming car at the top of the road"
}

scenario_arcade() {
    fresh_copy arcade
    start_game
    to_menu "arcade" || return
    click "$menu" 60 40
    local arcade chooser names a b
    arcade=$(wait_window "$ARCADE") || { fail "arcade: no arcade window after \"Аркада\""; return; }
    chooser=$(wait_window "$CHOOSER") || { fail "arcade: no chooser over the arcade"; return; }
    wait_no_window "$MENU" 5
    names=$(shown_names)
    [ "$names" = "$ARCADE|$CHOOSER" ]
    verdict $? "arcade: \"Аркада\" shows the arcade and its chooser: [$names]"
    click "$chooser" 144 80
    wait_no_window "$CHOOSER" || { fail "arcade: the chooser stayed after a vehicle click"; return; }
    # The first car reaches the vehicle in a second and a half: the game
    # runs in slices while it is watched coming down.
    pause_game
    click "$arcade" 312 19
    wait_go "$arcade" 288 96 >/dev/null || { resume_game; fail "arcade: no message after \"New Game\""; return; }
    # The oncoming car comes down the road: what the road shows changes.
    local t0 moved=""
    t0=$(now_ms)
    until a=$(region_sum "$arcade" 94 0 148 250); do
        (($(now_ms) - t0 > WINDOW_WAIT * 1000)) && break
        next_look
    done
    local slices=0
    while (($(now_ms) - t0 < WINDOW_WAIT * 1000)); do
        next_look
        slices=$((slices + 1))
        b=$(region_sum "$arcade" 94 0 148 250) && [ "$a" != "$b" ] && { moved=$slices; break; }
    done
    resume_game
    [ -n "$moved" ]
    verdict $? "arcade: after \"New Game\" the oncoming car falls down the road${moved:+ (moved within $moved slices of 0.1 s)}"
    if [ -n "$shots" ]; then
        # Halfway down the road it makes a better picture.
        sleep 0.5
        shot 06-arcade.png "$arcade"
    fi
}

scenario_exit() {
    fresh_copy exit
    start_game
    race_with_car "5 exit" || return
    wait_go "$race" 264 88 >/dev/null || { fail "5 exit: no message after \"New Game\""; return; }
    click "$race" 312 67
    if wait_exit && [ "$exit_status" = 0 ]; then
        pass "5 \"Exit\" during a game ends the program with status 0"
    else
        fail "5 \"Exit\" during a game: status $exit_status"
        game_log
    fi
}

scenario_missing_sound() {
    fresh_copy nosound
    rm "$game_dir/sounds/intro2.wav" || { fail "6 missing sound: no sounds/intro2.wav to take away"; return; }
    start_game
    local box names
    if ! box=$(wait_window "$APP_ERROR"); then
        fail "6 missing sound: no \"$APP_ERROR\" window; shown [$(shown_names)]"
        game_log
        return
    fi
    sleep 0.3
    names=$(shown_names)
    [ "$names" = "$APP_ERROR" ]
    verdict $? "6 missing sounds/intro2.wav: shown windows [$names]"
    answer_fatal_box "$box" "6 missing sound"
}

scenario_missing_picture() {
    fresh_copy nopicture
    rm "$game_dir/graphics/car1a.bmp" || { fail "7 missing picture: no graphics/car1a.bmp to take away"; return; }
    start_game
    to_race "7 missing picture" || return
    local round box n names
    for round in 1 2; do
        click "$chooser" 136 64
        box=$(wait_window "$REPORT") || { fail "7 car click $round: no \"$REPORT\" error box"; return; }
        sleep 0.3
        n=$(ids_named "$REPORT" | wc -l)
        [ "$n" -eq 1 ]
        verdict $? "7 car click $round with graphics/car1a.bmp gone: $n \"$REPORT\" error box(es)"
        press "$box" Return || { fail "7 the error box never got the focus"; return; }
        wait_no_window "$REPORT" 5 || { fail "7 the error box stayed after Return"; return; }
        sleep 0.2
        names=$(shown_names)
        [ "$names" = "$RACE|$CHOOSER" ]
        verdict $? "7 after OK the game goes on, the chooser still open: shown windows [$names]"
    done
    click "$chooser" 220 65
    if wait_no_window "$CHOOSER" 5 && [ "$(shown_names)" = "$RACE" ]; then
        pass "7 the truck can still be chosen: the chooser hides, the race stays"
    else
        fail "7 choosing the truck: shown [$(shown_names)]"
    fi
}

# Bytes that aren't zero in the part of the file between two sizes.
sound_bytes() {
    tail -c +$(($2 + 1)) "$1" 2>/dev/null | head -c $(($3 - $2)) | tr -d '\0' | wc -c
}

audio_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

# Waits until what is written over half a second is all silence; prints
# how long that took in ms.
wait_silence() {
    local file=$1 limit=$2 t0 from to
    t0=$(now_ms)
    while (($(now_ms) - t0 < limit)); do
        from=$(audio_size "$file")
        sleep 0.5
        to=$(audio_size "$file")
        [ "$(sound_bytes "$file" "$from" "$to")" -eq 0 ] && { echo $(($(now_ms) - t0)); return 0; }
    done
    return 1
}

scenario_music() {
    fresh_copy music
    local audio=$game_dir/audio.raw
    start_game disk
    to_race "8 music" || return
    click "$chooser" 136 64
    wait_no_window "$CHOOSER" || { fail "8 music: the chooser stayed"; return; }
    # The intro's sounds may still be ringing if its click came late.
    if ! wait_silence "$audio" $((SOUND_WAIT * 1000)) >/dev/null; then
        fail "8 music: the output is never silent before \"New Game\" ($(audio_size "$audio") bytes written)"
        return
    fi
    local start t0 first="" now bytes
    start=$(audio_size "$audio")
    click "$race" 312 19
    t0=$(now_ms)
    while (($(now_ms) - t0 < SOUND_WAIT * 1000)); do
        now=$(audio_size "$audio")
        bytes=$(sound_bytes "$audio" "$start" "$now")
        [ "$bytes" -gt 0 ] && { first=$(($(now_ms) - t0)); break; }
        sleep 0.1
    done
    if [ -z "$first" ]; then
        fail "8 music: nothing but silence $SOUND_WAIT s after \"New Game\" ($((now - start)) bytes written)"
        return
    fi
    # A tune, not a click: still sounding a moment later.
    local from to
    sleep 0.5
    from=$(audio_size "$audio")
    sleep 0.5
    to=$(audio_size "$audio")
    bytes=$(sound_bytes "$audio" "$from" "$to")
    [ "$bytes" -gt 0 ]
    verdict $? "8 music plays after \"New Game\": first sound after $(secs "$first") s; 0.5 s later $bytes of $((to - from)) bytes non-zero"
    click "$race" 312 43
    wait_window "$MENU" >/dev/null || { fail "8 music: no menu after \"Main menu\""; return; }
    local quiet
    if quiet=$(wait_silence "$audio" 5000); then
        # And it stays so: no rest in the tune, the tune gone.
        from=$(audio_size "$audio")
        sleep 0.7
        to=$(audio_size "$audio")
        bytes=$(sound_bytes "$audio" "$from" "$to")
        [ "$bytes" -eq 0 ]
        verdict $? "8 \"Main menu\" stops the music: silent within $(secs "$quiet") s; then $bytes of $((to - from)) bytes non-zero"
    else
        fail "8 \"Main menu\" does not stop the music: still sound 5 s later"
    fi
}

# Every "Exit" ends the program whatever else is on screen.
scenario_exit_screens() {
    local what
    for what in arcade menu; do
        fresh_copy "exit-$what"
        start_game
        if [ "$what" = arcade ]; then
            to_menu "5 arcade's Exit" || return
            click "$menu" 60 40
            local arcade
            arcade=$(wait_window "$ARCADE") && wait_window "$CHOOSER" >/dev/null ||
                { fail "5 no arcade and chooser after \"Аркада\""; return; }
            click "$arcade" 312 67
        else
            # The race's chooser left open behind the menu.
            to_race "5 Выход" || return
            click "$race" 312 43
            wait_window "$MENU" >/dev/null || { fail "5 no menu after the race's \"Main menu\""; return; }
            [ "$(shown_names)" = "$MENU|$CHOOSER" ] || { fail "5 expected the menu and the chooser: [$(shown_names)]"; return; }
            click "$menu" 333 276
        fi
        if wait_exit && [ "$exit_status" = 0 ]; then
            pass "5 $what: \"Exit\" with a chooser open ends the program with status 0"
        else
            fail "5 $what: \"Exit\" with a chooser open: status $exit_status, shown [$(shown_names)]"
            game_log
        fi
    done
}

# No display at all: one line that says so, and status 1.
scenario_no_display() {
    fresh_copy nodisplay
    mkdir -m 700 "$tmp/nowhere"
    (
        cd "$game_dir" || exit 1
        exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$tmp/nowhere" \
            SDL_AUDIODRIVER=dummy ./zvortan
    ) >"$game_dir/stdout.log" 2>"$game_dir/out.log" &
    game_pid=$!
    local lines
    wait_exit
    lines=$(grep -c . "$game_dir/out.log")
    [ "$exit_status" = 1 ] && [ "$lines" -eq 1 ] && grep -qi 'display' "$game_dir/out.log"
    verdict $? "10 no display: status $exit_status, $lines line(s) on stderr: $(head -c 300 "$game_dir/out.log")"
}

# Under a window manager: its close (Alt+F4) hides a screen, and closing
# the last one ends the program.
scenario_wm_close() {
    start_wm || return
    fresh_copy wm-race
    start_game
    if to_race "9 window manager"; then
        press "$chooser" alt+F4 || fail "9 the chooser never got the focus"
        wait_no_window "$CHOOSER" && [ "$(shown_names)" = "$RACE" ] && game_running
        verdict $? "9 Alt+F4 on the race's chooser hides only the chooser: [$(shown_names)]"
        press "$race" alt+F4 || fail "9 the race never got the focus"
        wait_exit
        [ "$exit_status" = 0 ]
        verdict $? "9 Alt+F4 on the race, the last screen, ends the program: status $exit_status"
    fi
    local what target
    for what in menu help; do
        fresh_copy "wm-$what"
        start_game
        to_menu "9 window manager, $what" || continue
        target=$menu
        if [ "$what" = help ]; then
            click "$menu" 60 140
            target=$(wait_window "$HELP") || { fail "9 no help screen"; continue; }
            wait_no_window "$MENU"
        fi
        press "$target" alt+F4 || { fail "9 $what never got the focus"; continue; }
        wait_exit
        [ "$exit_status" = 0 ]
        verdict $? "9 Alt+F4 on $what, the only screen, ends the program: status $exit_status"
    done
    stop_game
    stop_wm
}

# The same under window managers that take the close function from the
# title bar's buttons: the arcade's chooser has none, nor has the arcade.
scenario_wm_close_buttonless() {
    local wm arcade chooser
    for wm in icewm xfwm4; do
        start_wm "$wm" || continue
        fresh_copy "wm-$wm"
        start_game
        if to_menu "9 $wm"; then
            click "$menu" 60 40
            arcade=$(wait_window "$ARCADE") && chooser=$(wait_window "$CHOOSER")
            if [ -n "$chooser" ]; then
                press "$chooser" alt+F4 || fail "9 $wm: the arcade's chooser never got the focus"
                wait_no_window "$CHOOSER" && [ "$(shown_names)" = "$ARCADE" ] && game_running
                verdict $? "9 $wm: Alt+F4 on the arcade's chooser hides only the chooser: [$(shown_names)]"
                press "$arcade" alt+F4 || fail "9 $wm: the arcade never got the focus"
                wait_exit
                [ "$exit_status" = 0 ]
                verdict $? "9 $wm: Alt+F4 on the arcade, the last screen, ends the program: status $exit_status"
            else
                fail "9 $wm: no arcade and chooser after \"Аркада\": [$(shown_names)]"
            fi
        fi
        stop_game
        stop_wm
    done
}

# Keys only, on screens the program gives the focus to by itself: a player
# without a mouse never gets to pick a window.
keys_to() {
    local id=$1 t0
    shift
    t0=$(now_ms)
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]; do
        (($(now_ms) - t0 > WINDOW_WAIT * 1000)) && return 1
        sleep 0.05
    done
    xdotool key --delay 10 "$@"
}

# Runs a scenario on an X server of its own: a window manager started again
# on the shared one now and then leaves the program's first window unmapped
# or without the focus (main's program too, under load).
with_own_server() {
    local shared=$DISPLAY shared_root=$root
    start_second_xvfb -r || { fail "$1: no X server of its own"; return; }
    DISPLAY=$second_display
    root=$(($(xwininfo -root | awk '/Window id:/ {print $4}')))
    "$1"
    stop_game
    stop_wm
    stop_second_xvfb
    DISPLAY=$shared root=$shared_root
}

# From the start to a won race with the keyboard alone, under a window
# manager, with no mouse event at all. The race is held with P while Up
# sets a speed at which each car is past the player between two ticks (it
# is never where it could hit): the 50 cars pass in a few seconds.
scenario_keyboard() {
    with_own_server keyboard_to_a_win
}

keyboard_to_a_win() {
    start_wm || return
    fresh_copy keyboard
    start_game
    local intro menu race chooser victory ups
    intro=$(wait_window "$INTRO") || { fail "13 keyboard: no intro"; game_log; return; }
    keys_to "$intro" Return || { fail "13 keyboard: the intro never had the focus"; return; }
    menu=$(wait_window "$MENU") && wait_no_window "$INTRO" 5
    verdict $? "13 keyboard: Return leaves the intro for the menu: shown [$(shown_names)]"
    [ -n "$menu" ] || return
    # "Аркада" has the focus first; Tab goes on to "Заезд".
    keys_to "$menu" Tab Return || { fail "13 keyboard: the menu never had the focus"; return; }
    race=$(wait_window "$RACE") && chooser=$(wait_window "$CHOOSER") ||
        { fail "13 keyboard: no race and chooser after Tab, Return: [$(shown_names)]"; return; }
    keys_to "$chooser" Right || { fail "13 keyboard: the chooser never had the focus"; return; }
    # Screenshots only: a moment for the card to be drawn. The window
    # manager's frame stands around these windows, so they are taken whole.
    [ -n "$shots" ] && sleep 0.5 && import -silent -window "$chooser" "PNG24:$shots/09-chooser-keys.png"
    keys_to "$chooser" Left Return || { fail "13 keyboard: the chooser lost the focus"; return; }
    wait_no_window "$CHOOSER"
    verdict $? "13 keyboard: Right, Left, Return on the chooser picks the car and closes it: [$(shown_names)]"
    keys_to "$race" Return p ||
        { fail "13 keyboard: the race never had the focus after the chooser: focus $(xdotool getwindowfocus getwindowname 2>/dev/null)"; return; }
    [ -n "$shots" ] && sleep 0.5 && import -silent -window "$race" "PNG24:$shots/10-pause.png"
    ups=$(printf 'Up %.0s' $(seq 230))
    # shellcheck disable=SC2086
    keys_to "$race" $ups p || { fail "13 keyboard: the race lost the focus"; return; }
    victory=$(wait_window "Победа!!!" 60)
    verdict $? "13 keyboard: the race is won: shown [$(shown_names)]"
    [ -n "$victory" ] || { game_log; return; }
    keys_to "$victory" Return && wait_window "$MENU" >/dev/null && wait_no_window "Победа!!!" 5
    verdict $? "13 keyboard: Return on the victory screen is back in the menu: shown [$(shown_names)]"
}

# Random clicks and keys at a quick player's pace, now and then the window
# manager's close, on whatever the program shows; a run that ends is
# followed by a fresh one. While it runs the program always shows a
# window, and at the end it answers the window manager's closes until
# its last screen goes and it ends.
scenario_random() {
    with_own_server random_play
}

random_play() {
    start_wm || return
    local budget=${BLACKBOX_RANDOM_EVENTS:-150}
    local seed=${BLACKBOX_RANDOM_SEED:-$(($(date +%s%N) % 32768))}
    RANDOM=$seed
    local n=0 runs=0 r x y id name key bad="" events=$tmp/random.log
    local -a ids keys=(Left Right Up Down Left Right Return space Tab Escape)
    local -A known=()
    : >"$events"
    exit_status=0
    fresh_copy random
    while ((n < budget)); do
        if ! game_running; then
            if [ -n "$game_pid" ]; then
                wait_exit
                [ "$exit_status" = 0 ] || { bad="the program ended with status $exit_status"; break; }
                sanitizer_report && { bad="sanitizer report"; break; }
            fi
            start_game
            runs=$((runs + 1))
            known=()
            echo "start" >>"$events"
            wait_window "$INTRO" >/dev/null || { bad="no intro"; break; }
        fi
        mapfile -t ids < <(shown_ids)
        if ((${#ids[@]} == 0)); then
            # Minimised screens come back as a player brings them back from
            # a taskbar.
            if restore_minimised; then
                wait_any_window || { bad="a minimised screen did not come back"; break; }
                continue
            fi
            # A screen hides before the next one shows, and the window
            # manager maps that one: wait for the state, not for a time.
            wait_any_window && continue
            # Nothing shown: then the program is on its way out (a sanitizer
            # build takes its time there), and ends with status 0.
            if game_running; then
                wait_exit || { bad="the program runs with no window shown"; break; }
                [ "$exit_status" = 0 ] || { bad="the program ended with status $exit_status"; break; }
                sanitizer_report && { bad="sanitizer report"; break; }
            fi
            continue
        fi
        id=${ids[RANDOM % ${#ids[@]}]}
        # A screen keeps its window, name and place for the whole run.
        if [ -z "${known[$id]:-}" ]; then
            geom "$id" || continue
            known[$id]="$gw $gh $(xdotool getwindowname "$id" 2>/dev/null)"
        fi
        read -r gw gh name <<<"${known[$id]}"
        r=$((RANDOM % 100))
        if ((r < 68)); then
            x=$((RANDOM % gw)) y=$((RANDOM % gh))
            echo "click [$name] at $x,$y" >>"$events"
            xdotool mousemove --window "$id" "$x" "$y" click 1 2>/dev/null
        elif ((r < 96)); then
            key=${keys[RANDOM % ${#keys[@]}]}
            echo "key $key" >>"$events"
            xdotool key "$key" 2>/dev/null
        else
            echo "Alt+F4 on [$name]" >>"$events"
            xdotool windowactivate "$id" key alt+F4 2>/dev/null
        fi
        n=$((n + 1))
        sleep 0.066
    done
    # Close whatever is left: each close hides a screen; the last one ends it.
    local closes=0
    while [ -z "$bad" ] && game_running && ((closes < 40)); do
        mapfile -t ids < <(shown_ids)
        if ((${#ids[@]} == 0)); then
            restore_minimised && { wait_any_window; continue; }
            wait_any_window || { game_running && ! wait_exit && bad="the program runs with no window shown"; }
            continue
        fi
        echo "Alt+F4 on [$(xdotool getwindowname "${ids[0]}" 2>/dev/null)] to end" >>"$events"
        press "${ids[0]}" alt+F4 2>/dev/null || xdotool windowactivate "${ids[0]}" 2>/dev/null
        closes=$((closes + 1))
        sleep 0.3
    done
    if [ -z "$bad" ] && [ -n "$game_pid" ]; then
        if wait_exit && [ "$exit_status" = 0 ]; then :; else bad="after closing every screen: status $exit_status"; fi
    fi
    [ -z "$bad" ] && [ "${exit_status:-0}" != 0 ] && bad="the program ended with status $exit_status"
    if [ -z "$bad" ]; then
        pass "11 random input: $n events in $runs runs (seed $seed); a window always shown, every end with status 0"
    else
        fail "11 random input (seed $seed, BLACKBOX_RANDOM_SEED=$seed replays the choices): $bad; shown [$(shown_names)]; the run's events:"
        awk '/^start$/ { n = NR } { line[NR] = $0 } END { for (i = n; i <= NR; i++) print "      " line[i] }' "$events"
        game_log
    fi
    stop_game
    stop_wm
}

# A Wayland desktop: weston nested in the virtual X server (its x11 backend
# has a pointer, which xdotool needs), with Xwayland. Unasked, the game
# takes Xwayland: the intro stands centred, as the compositor would not
# place it, and a click reaches the menu.
scenario_wayland() {
    local runtime=$tmp/wayland-runtime xdisplay="" t0 x11_display=$DISPLAY
    mkdir -m 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --xwayland \
        --socket=zvortan-wayland --width="$SCREEN_W" --height="$SCREEN_H" --idle-time=0 \
        --log="$tmp/weston.log" >"$tmp/weston.out" 2>&1 &
    wm_pid=$!
    t0=$(now_ms)
    until xdisplay=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$tmp/weston.log" 2>/dev/null) && [ -n "$xdisplay" ]; do
        if ! kill -0 "$wm_pid" 2>/dev/null || (($(now_ms) - t0 > WINDOW_WAIT * 1000)); then
            fail "12 wayland: weston did not start with Xwayland"
            tail -n 15 "$tmp/weston.log" "$tmp/weston.out" 2>/dev/null | sed 's/^/      /'
            stop_wm
            return
        fi
        sleep 0.05
    done
    fresh_copy wayland
    (
        cd "$game_dir" || exit 1
        exec env -u QT_QPA_PLATFORM DISPLAY="$xdisplay" WAYLAND_DISPLAY=zvortan-wayland \
            XDG_RUNTIME_DIR="$runtime" SDL_AUDIODRIVER=dummy ./zvortan
    ) >"$game_dir/out.log" 2>&1 &
    game_pid=$!
    # The helpers look at the Xwayland server now.
    DISPLAY=$xdisplay
    local intro ax ay
    if intro=$(wait_window "$INTRO"); then
        # The compositor's frame stands around the window: the intro's
        # outer top-left is where the game centred it, so its client area
        # is centred across and lies a title bar below the centred top.
        # The compositor frames the window a moment after it is mapped.
        local dx dy placed=""
        t0=$(now_ms)
        while (($(now_ms) - t0 < WINDOW_WAIT * 1000)); do
            ax=$(xwininfo -id "$intro" 2>/dev/null | awk '/Absolute upper-left X/ {print $4}')
            ay=$(xwininfo -id "$intro" 2>/dev/null | awk '/Absolute upper-left Y/ {print $4}')
            dx=$((${ax:-0} + 492 / 2 - SCREEN_W / 2)) dy=$((${ay:-0} - (SCREEN_H - 370) / 2))
            ((dx >= -10 && dx <= 10 && dy >= 0 && dy <= 80)) && { placed=yes; break; }
            sleep 0.1
        done
        [ -n "$placed" ]
        verdict $? "12 wayland: the intro through Xwayland stands centred: client area at $ax,$ay ($dx px from the centre across, $dy px below the centred top)"
        click "$intro" 20 300
        wait_window "$MENU" >/dev/null
        verdict $? "12 wayland: a click on the intro reaches the menu: shown [$(shown_names)]"
    else
        fail "12 wayland: no intro on the Xwayland display $xdisplay; shown [$(shown_names)]"
        game_log
    fi
    stop_game
    stop_wm
    DISPLAY=$x11_display
}

# Two monitors side by side on the one virtual screen, the primary on the
# right: a screen is centred on the primary monitor, not on its size taken
# from the desktop's top left, which is the other monitor.
scenario_monitors() {
    local half=$((SCREEN_W / 2)) intro menu
    # The left monitor takes the server's one output, so that it replaces
    # the monitor the server makes for it; "*" marks the primary.
    xrandr --setmonitor LEFT "$half/270x$SCREEN_H/203+0+0" screen >/dev/null &&
        xrandr --setmonitor '*RIGHT' "$half/270x$SCREEN_H/203+$half+0" none >/dev/null ||
        { fail "13 monitors: xrandr could not set two monitors"; return; }
    fresh_copy monitors
    start_game
    # Centred on the right half: the client area plus the frame the layout counts.
    centred_on_right() {
        geom "$1" &&
            ((gx == half + (half - (gw + 8)) / 2 && gy == (SCREEN_H - (gh + 27)) / 2))
    }
    if intro=$(wait_window "$INTRO"); then
        centred_on_right "$intro"
        verdict $? "13 monitors: the intro stands centred on the primary monitor, the right one: at $gx,$gy, ${gw}x${gh}"
        click "$intro" 20 300
        if menu=$(wait_window "$MENU"); then
            centred_on_right "$menu"
            verdict $? "13 monitors: the menu, shown first now, is centred there too: at $gx,$gy, ${gw}x${gh}"
        else
            fail "13 monitors: no menu after a click on the intro; shown [$(shown_names)]"
        fi
    else
        fail "13 monitors: no intro; shown [$(shown_names)]"
        game_log
    fi
    stop_game
    xrandr --delmonitor RIGHT >/dev/null
    xrandr --delmonitor LEFT >/dev/null
}

# -r: no auto-repeat, so a key held down by a slow machine is still one press.
start_xvfb -r
echo "Display $DISPLAY, program $bin"
# BLACKBOX_ONLY="crash music" runs just those.
run_each scenario "${BLACKBOX_ONLY:-}" intro menu race_chooser crash arcade exit exit_screens missing_sound \
    missing_picture music no_display wm_close wm_close_buttonless keyboard random wayland monitors

finish
