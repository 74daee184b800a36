# SPDX-License-Identifier: GPL-3.0-or-later
# The installed game played as a person would, on a virtual X server of its
# own: sourced by tests/install/check.sh and by the autopkgtests (debian/tests/).
# Uses Xvfb, xdotool and, for the pictures, ImageMagick.

# Starts Xvfb and exports DISPLAY; $1 is a folder for its files. -displayfd:
# the server picks a free display; -noreset: it stays up while xdotool comes
# and goes. Sets xvfb to its process id.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$1/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 200); do grep -q '[0-9]' "$1/display" 2>/dev/null && break; sleep 0.05; done
    DISPLAY=":$(tr -dc 0-9 <"$1/display")"
    export DISPLAY
}

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
wait_for() { # generous: a loaded machine is slow to start a program
    for _ in $(seq 1200); do [ -n "$(window "$1")" ] && return 0; sleep 0.05; done
    return 1
}
click() { # window title, then a point of its client area
    local id
    id=$(window "$1") || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}
press() { # window title, then the keys: given the focus first, as no window manager does
    local id
    id=$(window "$1")
    shift
    [ -n "$id" ] || return 1
    for _ in $(seq 100); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && break
        xdotool windowfocus "$id" 2>/dev/null
        sleep 0.05
    done
    xdotool key --delay 30 "$@"
}
wait_exit() { # pid: sets status to its exit status, or "timeout"
    status=timeout
    for _ in $(seq 1200); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            status=$?
            return
        fi
        sleep 0.05
    done
}

# Where the intro is left and "Выход" is, in the intro's and the menu's windows.
readonly INTRO='^Z-VORTAN 99$' MENU='Главное меню'
leave_intro() { click "$INTRO" 20 300; }
press_exit() { click "$MENU" 330 276; }
