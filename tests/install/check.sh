#!/usr/bin/env bash
# The game as a player installs it: `cmake --install` into a throwaway prefix,
# the launcher files checked, the installed program started in a virtual X
# server and left through its menu, and the Debian package's contents.
#   tests/install/check.sh <build dir>
set -uo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
xvfb=""
game=""
failures=0
cleanup() {
    [ -n "$game" ] && kill "$game" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

check() { # description, then the command that must succeed
    local what=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        echo "PASS $what"
    else
        echo "FAIL $what"
        sed 's/^/     /' "$work/out"
        failures=$((failures + 1))
    fi
}

prefix=$work/prefix
check "cmake --install into $prefix" cmake --install "$build" --prefix "$prefix"
id=org.example.zvortan
check "desktop entry is valid" desktop-file-validate "$prefix/share/applications/$id.desktop"
check "AppStream metadata is valid" \
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    check "icon at $size px" test "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}"
done
check "fonts are installed with their licences" bash -c "
    cd '$prefix/share/zvortan/fonts' && test -f README &&
    ls *.ttf *.otf >/dev/null && ls *.copyright >/dev/null"

# The installed program finds its data from its own folder, started from elsewhere.
# -displayfd: the server picks a free display; -noreset: it stays up while
# xdotool comes and goes.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do grep -q '[0-9]' "$work/display" 2>/dev/null && break; sleep 0.05; done
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime SDL_AUDIODRIVER=dummy
mkdir -m 700 "$work/runtime"

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
wait_for() {
    for _ in $(seq 400); do [ -n "$(window "$1")" ] && return 0; sleep 0.025; done
    return 1
}
click() { # window title, then a point of its client area
    local id
    id=$(window "$1") || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}

cd "$work"
"$prefix/bin/zvortan" >"$work/game.log" 2>&1 &
game=$!
check "the installed game opens its intro" wait_for '^Z-VORTAN 99$'
click '^Z-VORTAN 99$' 20 300
check "a click leads to the menu" wait_for 'Главное меню'
click 'Главное меню' 330 276 # "Выход"
status=timeout
for _ in $(seq 400); do
    if ! kill -0 "$game" 2>/dev/null; then
        wait "$game"
        status=$?
        break
    fi
    sleep 0.025
done
game=""
check "\"Выход\" ends it with status 0 (got $status)" test "$status" = 0

# The package: what it holds and what it needs that no library scan can see.
if command -v dpkg-deb >/dev/null && [ -f "$build/CPackConfig.cmake" ]; then
    check "cpack builds a Debian package" cpack --config "$build/CPackConfig.cmake" -B "$work/deb"
    deb=$(ls "$work"/deb/zvortan_*.deb 2>/dev/null | head -1)
    check "the package holds the program, its data and its launcher" bash -c "
        dpkg-deb -c '$deb' | grep -q ' ./usr/bin/zvortan\$' &&
        dpkg-deb -c '$deb' | grep -q ' ./usr/share/zvortan/sounds/music.mid\$' &&
        dpkg-deb -c '$deb' | grep -q ' ./usr/share/zvortan/fonts/' &&
        dpkg-deb -c '$deb' | grep -q ' ./usr/share/applications/$id.desktop\$'"
    check "the package depends on Qt's window plugins, the SoundFont and its libraries" bash -c "
        deps=\$(dpkg-deb -f '$deb' Depends) &&
        for p in qt6-qpa-plugins timgm6mb-soundfont libqt6widgets6 libfluidsynth3 libsndfile1 libsdl2; do
            echo \"\$deps\" | grep -q \"\$p\" || { echo \"missing \$p in: \$deps\"; exit 1; }
        done"
fi

[ "$failures" -eq 0 ]
