#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Zoom, fullscreen and the choosers' place above their mode screens, in real
# windows under a window manager on a private virtual X server.
#
#   tests/blackbox/view.sh [path-to-zvortan] [screenshot-dir]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/zvortan}
shots=${2:-}

. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo xprop import convert compare openbox
check_program
if [ -n "$shots" ]; then
    mkdir -p "$shots" && shots=$(cd "$shots" && pwd) || exit 2
fi

readonly WINDOW_WAIT=20 EXIT_WAIT=20
# Client areas at zoom 1: the menu, the race, the race's chooser, the intro.
readonly MENU_W=394 MENU_H=302 RACE_W=391 RACE_H=348 CHOOSER_W=322 CHOOSER_H=139
readonly INTRO_W=492 INTRO_H=343

begin_run view
copy_program
game_dir=$tmp/game
cp -a "$base" "$game_dir"
settings=$XDG_CONFIG_HOME/zvortan/settings

# Sets gw gh: the client area's size.
size_of() {
    local out
    out=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
    gw=$(sed -n 's/^WIDTH=//p' <<<"$out")
    gh=$(sed -n 's/^HEIGHT=//p' <<<"$out")
}

# Waits until the window's client area is w x h.
wait_size() {
    local t0
    t0=$(now_ms)
    until size_of "$1" && [ "$gw" = "$2" ] && [ "$gh" = "$3" ]; do
        (($(now_ms) - t0 > WINDOW_WAIT * 1000)) && return 1
        sleep 0.05
    done
}

# The client area as the screen shows it, into a PNG.
snap() {
    local x y
    x=$(xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left Y/ {print $4}')
    size_of "$1" || return 1
    import -silent -window root -crop "${gw}x${gh}+${x}+${y}" +repage "PNG24:$2" 2>/dev/null
}

# "count" of the rectangle's pixels (of a PNG) that are exactly r g b.
count_colour() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
        awk -F'[(),: ]+' -v r="$6" -v g="$7" -v b="$8" '/^#/ { next } $3 == r && $4 == g && $5 == b { n++ } END { print n + 0 }'
}

# Keeps a screenshot if they were asked for.
shot() {
    [ -n "$shots" ] && cp "$2" "$shots/$1"
    return 0
}

# Pixels that differ between the zoom 1 shot made `factor` times bigger,
# each pixel a block, and the zoomed shot (cut at x,y if given).
differing() {
    local one=$1 big=$2 factor=$3 crop=${4:-}
    convert "$one" -filter point -resize "$((factor * 100))%" "PNG24:$tmp/blown.png" 2>/dev/null
    if [ -n "$crop" ]; then
        convert "$big" -crop "$crop" +repage "PNG24:$tmp/cut.png" 2>/dev/null
        big=$tmp/cut.png
    fi
    compare -metric AE "$tmp/blown.png" "$big" null: 2>&1
}

# Waits until the window shows the zoom 1 shot blown up; prints the last count.
wait_blown_up() {
    local id=$1 one=$2 factor=$3 out=$4 crop=${5:-} t0 n
    t0=$(now_ms)
    while :; do
        snap "$id" "$out" && n=$(differing "$one" "$out" "$factor" "$crop") && [ "$n" = 0 ] && break
        if (($(now_ms) - t0 > WINDOW_WAIT * 1000)); then
            echo "${n:-no shot}"
            shot "failed-$(basename "$out")" "$out"
            shot "failed-expected-$(basename "$out")" "$tmp/blown.png"
            return 1
        fi
        sleep 0.2
    done
    echo 0
}

# Bottom to top, as the window manager stacks them.
stacking() {
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,/\n/g' | while read -r w; do
        [ -n "$w" ] && echo $((w))
    done
}

above() {
    local order
    order=$(stacking)
    local upper=$(grep -nx "$1" <<<"$order" | cut -d: -f1) lower=$(grep -nx "$2" <<<"$order" | cut -d: -f1)
    [ -n "$upper" ] && [ -n "$lower" ] && ((upper > lower))
}

scenario_chooser_on_top() {
    rm -rf "$XDG_CONFIG_HOME"
    start_game
    to_race "chooser" || return
    above "$chooser" "$race"
    verdict $? "a shown chooser stands above its race"
    # Placed by the centring rule as before, not by the window manager's
    # rule for dialogs: its client area a frame inside the centred place.
    local ax ay dx dy
    ax=$(xwininfo -id "$chooser" | awk '/Absolute upper-left X/ {print $4}')
    ay=$(xwininfo -id "$chooser" | awk '/Absolute upper-left Y/ {print $4}')
    dx=$((ax - (SCREEN_W - CHOOSER_W - 8) / 2)) dy=$((ay - (SCREEN_H - CHOOSER_H - 27) / 2))
    ((dx >= -10 && dx <= 10 && dy >= 0 && dy <= 80))
    verdict $? "the chooser stands centred: client area at $ax,$ay ($dx, $dy from the centred place)"
    # The road, below the chooser: the race takes the click, and the focus.
    click "$race" 160 330
    local t0
    t0=$(now_ms)
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$race" ]; do
        (($(now_ms) - t0 > 5000)) && break
        sleep 0.05
    done
    sleep 0.5
    above "$chooser" "$race" && [ -n "$(ids_named "$CHOOSER")" ]
    verdict $? "after a click on the race its chooser is still above it (focus on $(xdotool getwindowfocus), race $race)"
    # What the screen shows where the chooser stands is the chooser.
    local n
    snap "$chooser" "$tmp/chooser.png"
    n=$(count_colour "$tmp/chooser.png" 2 100 40 20 128 128 128)
    [ "$n" -eq 800 ]
    verdict $? "the chooser's grey shows on the screen after the click: $n of 800 pixels"
    stop_game
}

scenario_zoom() {
    rm -rf "$XDG_CONFIG_HOME"
    start_game
    to_menu "zoom" || return
    wait_size "$menu" $MENU_W $MENU_H || fail "zoom: the menu is not $MENU_W x $MENU_H"
    # The pointer rests on the title picture, off every button, in every shot.
    xdotool mousemove --window "$menu" 248 136
    sleep 0.5
    snap "$menu" "$tmp/menu1.png"
    press "$menu" ctrl+equal || { fail "zoom: the menu never got the focus"; return; }
    if wait_size "$menu" $((2 * MENU_W)) $((2 * MENU_H)); then
        pass "Ctrl+= doubles the menu: $gw x $gh"
    else
        fail "Ctrl+= did not double the menu: $gw x $gh"
    fi
    xdotool mousemove --window "$menu" $((2 * 248)) $((2 * 136))
    local n
    n=$(wait_blown_up "$menu" "$tmp/menu1.png" 2 "$tmp/menu2.png")
    verdict $? "at zoom 2 the menu is its zoom 1 shot doubled pixel for pixel: $n pixels differ"
    shot 09-menu-zoom2.png "$tmp/menu2.png"
    grep -qE '^zoom 2( [0-9]+)?$' "$settings" 2>/dev/null
    verdict $? "the zoom is written to $settings: $(tr '\n' ' ' <"$settings" 2>/dev/null)"

    press "$menu" F11
    if wait_size "$menu" $SCREEN_W $SCREEN_H; then
        pass "F11 fills the display with the menu"
    else
        fail "F11: the menu is $gw x $gh, not the display's $SCREEN_W x $SCREEN_H"
    fi
    # The largest whole zoom that fits, centred on black.
    local fit=$((SCREEN_W / MENU_W < SCREEN_H / MENU_H ? SCREEN_W / MENU_W : SCREEN_H / MENU_H))
    local cw=$((fit * MENU_W)) ch=$((fit * MENU_H))
    local x=$(((SCREEN_W - cw) / 2)) y=$(((SCREEN_H - ch) / 2))
    xdotool mousemove --window "$menu" $((x + fit * 248)) $((y + fit * 136))
    n=$(wait_blown_up "$menu" "$tmp/menu1.png" "$fit" "$tmp/full.png" "${cw}x${ch}+${x}+${y}")
    verdict $? "in fullscreen the menu is drawn at zoom $fit in the middle: $n pixels differ"
    snap "$menu" "$tmp/full.png"
    n=$(count_colour "$tmp/full.png" 0 0 "$x" "$SCREEN_H" 0 0 0)
    [ "$n" -eq $((x * SCREEN_H)) ]
    verdict $? "black to the left of it: $n of $((x * SCREEN_H)) pixels"

    # The race and its chooser in fullscreen: the chooser over it, at its zoom.
    click "$menu" $((x + 60 * fit)) $((y + 96 * fit))
    race=$(wait_window "$RACE") && chooser=$(wait_window "$CHOOSER")
    verdict $? "in fullscreen \"Заезд\" shows the race and its chooser"
    local rfit=$((SCREEN_W / RACE_W < SCREEN_H / RACE_H ? SCREEN_W / RACE_W : SCREEN_H / RACE_H))
    wait_size "$race" $SCREEN_W $SCREEN_H && wait_size "$chooser" $((rfit * CHOOSER_W)) $((rfit * CHOOSER_H)) &&
        above "$chooser" "$race"
    verdict $? "the race fills the display and its chooser stands above it at zoom $rfit: $gw x $gh"
    stop_game

    # A fresh start: fullscreen and zoom as they were left.
    start_game
    local intro
    intro=$(wait_window "$INTRO") || { fail "restart: no intro"; game_log; return; }
    wait_size "$intro" $SCREEN_W $SCREEN_H
    verdict $? "after a restart the intro fills the display: $gw x $gh"
    press "$intro" F11
    wait_size "$intro" $((2 * INTRO_W)) $((2 * INTRO_H))
    verdict $? "F11 leaves fullscreen at the zoom kept from the last run: $gw x $gh"
    press "$intro" ctrl+0
    wait_size "$intro" $INTRO_W $INTRO_H
    verdict $? "Ctrl+0 goes back to zoom 1: $gw x $gh"
    grep -qE '^zoom 1( [0-9]+)?$' "$settings" && grep -qE '^fullscreen 0( [0-9]+)?$' "$settings"
    verdict $? "the settings file holds the last choice: $(tr '\n' ' ' <"$settings")"
    stop_game
}

start_xvfb -r
start_wm || finish
echo "Display $DISPLAY, program $bin"
run_each scenario "${BLACKBOX_ONLY:-}" chooser_on_top zoom
finish
