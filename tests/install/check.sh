#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game as a player installs it:
# - `cmake --install` into a throwaway prefix: the launcher files checked, the
#   installed program started in a virtual X server and left through its menu;
# - the Debian package: built with cpack and checked by lintian;
# - a minimal Debian system (debootstrap): the package installed there with
#   apt-get and played, its manual page read; and, in another, the README's
#   tools/play.sh run from a copy of the source: it installs the player's
#   packages only, builds with the tests off and starts the game.
#
#   tests/install/check.sh <build dir> [--no-package]
#
# --no-package stops after the first part (the sanitizer build). The minimal
# systems need root and the Debian mirror; the base system is kept in
# <build dir>/install-check/ for a week, so that a rerun skips debootstrap.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
package=1
[ "${2:-}" = --no-package ] && package=0
work=$(mktemp -d)
xvfb=""
game=""
failures=0
cleanup() {
    [ -n "$game" ] && kill "$game" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    # The minimal systems are large: they go with the run.
    [ -n "${systems:-}" ] && rm -rf "$systems/runtime" "$systems/player"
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
seconds() { echo $((SECONDS - $1)) s; }

prefix=$work/prefix
check "cmake --install into $prefix" cmake --install "$build" --prefix "$prefix"
id=org.example.zvortan
desktop=$prefix/share/applications/$id.desktop
check "desktop entry is valid" desktop-file-validate "$desktop"
check "AppStream metadata is valid" \
    appstreamcli validate --pedantic "$prefix/share/metainfo/$id.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    check "icon at $size px" test "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}"
done
check "fonts are installed as copies with their licences" bash -c "
    cd '$prefix/share/games/zvortan/fonts' && test -f README &&
    ls *.ttf *.otf >/dev/null && ls *.copyright >/dev/null && test -z \"\$(find . -type l)\""
check "the manual page is installed" test -s "$prefix/share/man/man6/zvortan.6.gz"

# The command line is answered before any display is looked for.
answers() { # expected status, stream that must start with the text, text, then the arguments
    local status=$1 stream=$2 text=$3
    shift 3
    env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/zvortan" "$@" >"$work/stdout" 2>"$work/stderr"
    local got=$?
    [ "$got" = "$status" ] || { echo "status $got, not $status"; return 1; }
    head -c "${#text}" "$work/$stream" | grep -qxF "$text" ||
        { echo "$stream:"; cat "$work/$stream"; return 1; }
}
check "zvortan --help prints the usage and exits 0" answers 0 stdout "Usage: zvortan" --help
check "zvortan --version prints the version and exits 0" answers 0 stdout "zvortan " --version
check "an unknown argument prints the usage on stderr and exits 2" \
    answers 2 stderr "zvortan: unknown argument" --fullscreen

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
shot() { import -window "$(window "$1")" "$2" 2>/dev/null; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# The menu once it is fully drawn: two shots in a row alike.
menu_drawn() { # file to keep it in
    shot 'Главное меню' "$work/a.png" || return 1
    for _ in $(seq 100); do
        sleep 0.1
        shot 'Главное меню' "$1" || return 1
        same "$work/a.png" "$1" && return 0
        mv "$1" "$work/a.png"
    done
    return 1
}
menu_looks_like() { # the picture it must match
    for _ in $(seq 300); do
        shot 'Главное меню' "$work/b.png" && same "$1" "$work/b.png" && return 0
        sleep 0.1
    done
    compare -metric AE "$1" "$work/b.png" "$work/menu-diff.png"
    echo " pixels differ"
    return 1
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

cd "$work"
# Qt's -display in place of DISPLAY.
env -u DISPLAY "$prefix/bin/zvortan" -display "$DISPLAY" >"$work/game.log" 2>&1 &
game=$!
check "the installed game opens its intro, on the display Qt's -display names" wait_for '^Z-VORTAN 99$'
check "its window's class is the desktop entry's StartupWMClass" bash -c "
    xprop -id $(window '^Z-VORTAN 99$') WM_CLASS |
        grep -qF \"\\\"\$(sed -n 's/^StartupWMClass=//p' '$desktop')\\\"\""
click '^Z-VORTAN 99$' 20 300
check "a click leads to the menu" wait_for 'Главное меню'
check "the menu is drawn" menu_drawn "$work/menu.png"
click 'Главное меню' 330 276 # "Выход"
wait_exit "$game"
game=""
check "\"Выход\" ends it with status 0 (got $status)" test "$status" = 0

if ((!package)); then
    [ "$failures" -eq 0 ]
    exit
fi

# --- the Debian package --------------------------------------------------------

check "cpack builds a Debian package" cpack --config "$build/CPackConfig.cmake" -B "$work/deb"
deb=$(ls "$work"/deb/zvortan_*.deb 2>/dev/null | head -1)
check "the package follows Debian's layout for games" bash -c "
    c=\$(dpkg-deb -c '$deb' | awk '{print \$6}')
    for f in ./usr/games/zvortan ./usr/share/games/zvortan/sounds/music.mid \
             ./usr/share/games/zvortan/graphics/ ./usr/share/doc/zvortan/copyright \
             ./usr/share/doc/zvortan/changelog.gz ./usr/share/doc/zvortan/README.fonts \
             ./usr/share/man/man6/zvortan.6.gz ./usr/share/applications/$id.desktop; do
        grep -qxF \"\$f\" <<<\"\$c\" || { echo \"missing \$f\"; exit 1; }
    done
    ! grep -E '^./usr/(bin|share/zvortan)/' <<<\"\$c\""
check "its fonts are relative links into the font packages, and only links" bash -c "
    dpkg-deb -c '$deb' | grep ' ./usr/share/games/zvortan/fonts/.' >'$work/fonts' &&
    ! grep -v '^l' '$work/fonts' && ! grep -v ' -> \.\./' '$work/fonts'"
check "it depends on Qt's window plugins, the SoundFont, its libraries and the font packages" bash -c "
    deps=\$(dpkg-deb -f '$deb' Depends) &&
    for p in qt6-qpa-plugins timgm6mb-soundfont libqt6widgets6 libfluidsynth3 libsndfile1 libsdl2 \
             $(cd "$source_dir" && tools/install-deps.sh --list player | grep '^fonts-' | grep -v dejavu | tr '\n' ' '); do
        echo \"\$deps\" | grep -q \"\$p\" || { echo \"missing \$p in: \$deps\"; exit 1; }
    done"

# Errors and warnings fail; an info, pedantic or experimental tag passes only
# when the README's list of them says why.
lintian_clean() {
    lintian -i -I -E --pedantic "$deb" >"$work/lintian" 2>&1
    cat "$work/lintian"
    local allowed tag bad=0
    allowed=$(sed -n '/^<!-- lintian tags allowed -->$/,/^<!-- end -->$/s/^- `\([a-z0-9-]*\)`.*/\1/p' \
        "$source_dir/README.md")
    while read -r kind tag; do
        case $kind in
        E: | W:) bad=1 ;;
        *) grep -qxF "$tag" <<<"$allowed" || { echo "not in the README's list: $tag"; bad=1; } ;;
        esac
    done < <(sed -n 's/^\([EWIPX]:\) zvortan[^:]*: \([a-z0-9-]*\).*/\1 \2/p' "$work/lintian")
    return $bad
}
check "lintian finds no error or warning, and only the README's info tags" lintian_clean

# --- a minimal Debian system -------------------------------------------------------

if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
    echo "FAIL the minimal Debian system needs root and debootstrap (tools/install-deps.sh)"
    exit 1
fi
. /etc/os-release
suite=$VERSION_CODENAME
mirror=${ZVORTAN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
systems=$build/install-check
base=$systems/base-$suite
stamp="debootstrap --variant=minbase $suite $mirror"
# Kept while fresh: apt brings what the package needs up to date anyway.
if [ "$(cat "$base.stamp" 2>/dev/null)" != "$stamp" ] || [ -n "$(find "$base.stamp" -mtime +7)" ]; then
    rm -rf "$base" "$base.stamp"
    mkdir -p "$systems"
    t0=$SECONDS
    check "debootstrap makes a minimal $suite system" \
        debootstrap --variant=minbase "$suite" "$base" "$mirror"
    echo "     ($(seconds $t0))"
    [ -x "$base/usr/bin/apt-get" ] || exit 1
    cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${mirror%/debian}/debian-security $suite-security main
EOF
    # Nothing installed there starts a service.
    printf '#!/bin/sh\nexit 101\n' >"$base/usr/sbin/policy-rc.d"
    chmod +x "$base/usr/sbin/policy-rc.d"
    echo "$stamp" >"$base.stamp"
fi

# Runs a command in a copy of the base system, in namespaces of its own: its
# mounts and whatever it started go when it ends or is killed. Programs there
# reach our X server through its abstract socket.
in_system() { # system, then the command
    local root=$1
    shift
    unshare --mount --pid --fork --kill-child -- bash -c '
        root=$1; shift
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
        exec chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/usr/games \
            HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive DISPLAY="$DISPLAY" \
            QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=/run/player SDL_AUDIODRIVER=dummy "$@"' \
        in_system "$root" "$@"
}
new_system() { # name
    rm -rf "${systems:?}/$1"
    cp -a "$base" "$systems/$1"
    mkdir -m 700 "$systems/$1/run/player"
    echo "$systems/$1"
}

# The package, with what its Depends bring and nothing else.
t0=$SECONDS
runtime=$(new_system runtime)
cp "$deb" "$runtime/root/"
check "apt-get installs the package into the minimal system" in_system "$runtime" bash -c \
    "apt-get update && apt-get install -y --no-install-recommends ./root/$(basename "$deb")"
check "every font link there reaches a font package's file" in_system "$runtime" bash -c '
    cd /usr/share/games/zvortan/fonts && ls *.ttf *.otf >/dev/null &&
    for f in *; do [ -f "$f" ] && dpkg -S "$(readlink -f "$f")" || exit 1; done'
check "--version there" in_system "$runtime" /usr/games/zvortan --version
in_system "$runtime" /usr/games/zvortan -platform xcb -display "$DISPLAY" >"$work/runtime.log" 2>&1 &
game=$!
check "/usr/games/zvortan opens its intro there, Qt's options taken" wait_for '^Z-VORTAN 99$'
click '^Z-VORTAN 99$' 20 300
check "a click leads to the menu" wait_for 'Главное меню'
check "the menu looks as the one with the font copies: its faces come from the font packages" \
    menu_looks_like "$work/menu.png"
click 'Главное меню' 330 276 # "Выход"
wait_exit "$game"
game=""
check "\"Выход\" ends it with status 0 (got $status)" test "$status" = 0
[ "$status" = 0 ] || sed 's/^/     /' "$work/runtime.log"
check "its manual page opens" in_system "$runtime" bash -c '
    apt-get install -y --no-install-recommends man-db >/dev/null &&
    MANWIDTH=80 man -P cat 6 zvortan | grep -q "^EXIT STATUS"'
rm -rf "$runtime"
echo "     (the package in a minimal system: $(seconds $t0))"

# A player's build: the README's tools/play.sh from a copy of the source.
t0=$SECONDS
player=$(new_system player)
mkdir "$player/src"
if git -C "$source_dir" rev-parse 2>/dev/null; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        tar -C "$source_dir" --null --ignore-failed-read -T - -c | tar -C "$player/src" -x
else
    tar -C "$source_dir" --exclude='./build*' -c . | tar -C "$player/src" -x
fi
# play.sh builds, then starts the game: played here as above.
in_system "$player" nice bash -c 'cd /src && tools/play.sh' >"$work/play.log" 2>&1 &
game=$!
for _ in $(seq 1800); do # it installs and builds first
    [ -n "$(window '^Z-VORTAN 99$')" ] || ! kill -0 "$game" 2>/dev/null && break
    sleep 1
done
check "tools/play.sh installs, builds with the tests off and starts the game" wait_for '^Z-VORTAN 99$'
click '^Z-VORTAN 99$' 20 300
check "a click leads to the menu" wait_for 'Главное меню'
click 'Главное меню' 330 276 # "Выход"
wait_exit "$game"
game=""
check "\"Выход\" ends it with status 0 (got $status)" test "$status" = 0
[ "$status" = 0 ] || tail -40 "$work/play.log" | sed 's/^/     /'
check "the build there has no tests" bash -c "grep -qx 'BUILD_TESTING:BOOL=OFF' '$player/src/build/CMakeCache.txt' &&
    ! test -e '$player/src/build/zvortan_tests'"
check "only the player's packages: no test tool came with them" bash -c "
    ! chroot '$player' dpkg-query -W -f='\${db:Status-Abbrev} \${Package}\n' googletest \
        libgtest-dev libgmock-dev xvfb weston xdotool libxdamage-dev libxtst-dev libbenchmark-dev \
        lintian 2>/dev/null | grep '^ii'"
echo "     (the player's build in a minimal system: $(seconds $t0))"

[ "$failures" -eq 0 ]
