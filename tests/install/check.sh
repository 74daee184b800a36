#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game as a player installs it:
# - `cmake --install` into a throwaway prefix: the launcher files checked, the
#   installed program started in a virtual X server and left through its menu;
# - the Debian package: the source package (debian/) built with
#   dpkg-buildpackage in a minimal Debian system (debootstrap) that has only
#   its declared build dependencies, checked by lintian, built once more with
#   another path, umask, locale, time zone and host name and compared byte for
#   byte; installed with apt-get into another minimal system and played there,
#   its manual page read, and its autopkgtests run there;
# - in a third, the README's tools/play.sh run from a copy of the source: it
#   installs the player's packages only, builds with the tests off and starts
#   the game.
#
#   tests/install/check.sh <build dir> [--no-package]
#
# --no-package stops after the first part (the sanitizer build). The minimal
# systems need root and the Debian mirror; the base system, and that base with
# the build dependencies, are kept in <build dir>/install-check/ for a week, so
# that a rerun skips debootstrap and apt.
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
    # The packages built stay in <build dir>/install-check/{first,second}.out.
    [ -n "${systems:-}" ] && rm -rf "$systems/runtime" "$systems/player" \
        "$systems"/{first,second}.{root,changes,work}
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
check "the manual page is installed" test -s "$prefix/share/man/man6/zvortan.6"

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
. "$here/x11.sh"
start_xvfb "$work"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime SDL_AUDIODRIVER=dummy
mkdir -m 700 "$work/runtime"

shot() { import -window "$(window "$1")" "$2" 2>/dev/null; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# The menu once it is fully drawn: two shots in a row alike.
menu_drawn() { # file to keep it in
    shot "$MENU" "$work/a.png" || return 1
    for _ in $(seq 100); do
        sleep 0.1
        shot "$MENU" "$1" || return 1
        same "$work/a.png" "$1" && return 0
        mv "$1" "$work/a.png"
    done
    return 1
}
menu_looks_like() { # the picture it must match
    for _ in $(seq 300); do
        shot "$MENU" "$work/b.png" && same "$1" "$work/b.png" && return 0
        sleep 0.1
    done
    compare -metric AE "$1" "$work/b.png" "$work/menu-diff.png"
    echo " pixels differ"
    return 1
}
cd "$work"
# Qt's -display in place of DISPLAY.
env -u DISPLAY "$prefix/bin/zvortan" -display "$DISPLAY" >"$work/game.log" 2>&1 &
game=$!
check "the installed game opens its intro, on the display Qt's -display names" wait_for "$INTRO"
check "its window's class is the desktop entry's StartupWMClass" bash -c "
    xprop -id $(window "$INTRO") WM_CLASS |
        grep -qF \"\\\"\$(sed -n 's/^StartupWMClass=//p' '$desktop')\\\"\""
leave_intro
check "a click leads to the menu" wait_for "$MENU"
check "the menu is drawn" menu_drawn "$work/menu.png"
press_exit
wait_exit "$game"
game=""
check "\"Выход\" ends it with status 0 (got $status)" test "$status" = 0

if ((!package)); then
    [ "$failures" -eq 0 ]
    exit
fi

# --- minimal Debian systems ------------------------------------------------------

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


# Runs a host command while the system at root has /proc and /dev, in
# namespaces of its own: its mounts and whatever it started go when it ends or
# is killed. With a lower system, root is that system with the changes kept in
# root.changes, which leaves the lower one as it was.
mounted() { # root, [lower or ""], then the command
    unshare --mount --pid --uts --fork --kill-child -- bash -c '
        root=$1 lower=$2; shift 2
        if [ -n "$lower" ]; then
            mkdir -p "$root" "$root.changes" "$root.work" &&
                mount -t overlay overlay -o "lowerdir=$lower,upperdir=$root.changes,workdir=$root.work" "$root" ||
                exit 1
        fi
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && exec "$@"' \
        mounted "$@"
}
# Runs a command in a system; programs there reach our X server through its
# abstract socket.
system_env=(env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:/usr/games
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive DISPLAY="$DISPLAY"
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=/run/player SDL_AUDIODRIVER=dummy)
in_system() { # system, then the command
    local root=$1
    shift
    mounted "$root" "" chroot "$root" "${system_env[@]}" "$@"
}
new_system() { # name
    rm -rf "${systems:?}/$1"
    cp -a "$base" "$systems/$1"
    mkdir -m 700 "$systems/$1/run/player"
    echo "$systems/$1"
}

# --- the source package ------------------------------------------------------------

# The source as committed, with what is not yet, as the upstream tarball
# without debian/ and the source package made from it beside.
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
upstream=${version%-*}
check "debian/changelog's newest entry is for the project's version" \
    grep -qx "project(zvortan VERSION ${upstream//./\\.} LANGUAGES CXX)" "$source_dir/CMakeLists.txt"
epoch=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Timestamp)
src=$work/src/zvortan-$upstream
mkdir -p "$src"
if git -C "$source_dir" rev-parse 2>/dev/null; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        tar -C "$source_dir" --null --ignore-failed-read -T - -c | tar -C "$src" -x
else
    tar -C "$source_dir" --exclude='./build*' -c . | tar -C "$src" -x
fi
tar -C "$work/src" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --exclude="zvortan-$upstream/debian" -cJf "$work/src/zvortan_$upstream.orig.tar.xz" "zvortan-$upstream"
check "dpkg-source makes the source package" bash -c "cd '$work/src' && dpkg-source -b 'zvortan-$upstream'"
dsc=$work/src/zvortan_$version.dsc

# The base with build-essential and the source package's build dependencies
# (apt-get build-dep, as sbuild installs them), and a user to build as. Kept
# while the base and the Build-Depends stay the same.
builder=$systems/builder-$suite
stamp="$(cat "$base.stamp"); $(sed -n 's/^Build-Depends: //p' "$dsc")"
if [ "$(cat "$builder.stamp" 2>/dev/null)" != "$stamp" ] || [ "$base.stamp" -nt "$builder.stamp" ]; then
    rm -rf "$builder" "$builder.stamp"
    t0=$SECONDS
    cp -a "$base" "$builder"
    cp "$dsc" "$builder/root/"
    check "apt-get installs build-essential and the build dependencies, and nothing else" in_system "$builder" bash -c "
        apt-get update && apt-get install -y --no-install-recommends build-essential &&
        apt-get build-dep -y --no-install-recommends /root/$(basename "$dsc") && apt-get clean &&
        useradd --create-home --home-dir /build builder"
    sed -n 's/^\([0-9]* upgraded, [0-9]* newly installed\).*/     (\1)/p' "$work/out"
    echo "     ($(seconds $t0))"
    rm "$builder/root/$(basename "$dsc")"
    [ -x "$builder/usr/bin/dpkg-buildpackage" ] && echo "$stamp" >"$builder.stamp"
fi
echo "     (the build system holds $(chroot "$builder" dpkg-query -W | wc -l) packages, the base $(chroot "$base" dpkg-query -W | wc -l))"

# Builds the source package as the builder user in a throwaway layer on the
# build system; the results land in <build dir>/install-check/<name>.out.
build_in() { # name, folder to build in there, then env settings and dpkg-buildpackage's options
    local name=$1 dir=$2 root=$systems/$1.root
    shift 2
    rm -rf "$root" "$root.changes" "$root.work" "$systems/$name.out"
    mkdir -p "$root.changes$dir"
    cp "$work/src"/zvortan_"$upstream".orig.tar.xz "$work/src"/zvortan_"$version".* "$root.changes$dir/"
    local user
    user=$(chroot "$builder" id -u builder):$(chroot "$builder" id -g builder)
    chown -R "$user" "$root.changes/build"
    local opts=() envs=()
    for a in "$@"; do
        case $a in -*) opts+=("$a") ;; *) envs+=("$a") ;; esac
    done
    mounted "$root" "$builder" bash -c '
        root=$1 user=$2 host=$3; shift 3
        hostname "$host"
        # Not exec: the changed user would lose unshare'"'"'s kill on its way out.
        chroot --userspec="$user" "$root" "$@"' \
        build_in "$root" "$user" "${HOSTNAME_FOR_BUILD:-builder}" \
        "${system_env[@]}" HOME=/build "${envs[@]}" bash -c '
            umask "$UMASK" && cd "$1" && dpkg-source -x zvortan_*.dsc zvortan &&
            cd zvortan && dpkg-buildpackage -us -uc "${@:2}"' build "$dir" "${opts[@]}"
    local status=$?
    mkdir "$systems/$name.out"
    find "$root.changes$dir" -maxdepth 1 -type f -exec cp {} "$systems/$name.out/" \;
    rm -rf "$root" "$root.changes" "$root.work"
    return $status
}

# --- the Debian package ----------------------------------------------------------

t0=$SECONDS
check "dpkg-buildpackage builds the source and binary packages there" \
    build_in first /build/zvortan UMASK=022 TZ=UTC DEB_BUILD_OPTIONS=parallel=2
tail -5 "$work/out" | sed 's/^/     /'
echo "     ($(seconds $t0))"
out=$systems/first.out
deb=$out/zvortan_${version}_$(dpkg --print-architecture).deb
check "the package follows Debian's layout for games" bash -c "
    c=\$(dpkg-deb -c '$deb' | awk '{print \$6}')
    for f in ./usr/games/zvortan ./usr/share/games/zvortan/sounds/music.mid \
             ./usr/share/games/zvortan/graphics/ ./usr/share/doc/zvortan/copyright \
             ./usr/share/doc/zvortan/changelog.Debian.gz ./usr/share/doc/zvortan/README.fonts \
             ./usr/share/man/man6/zvortan.6.gz ./usr/share/applications/$id.desktop \
             ./usr/share/metainfo/$id.metainfo.xml ./usr/share/icons/hicolor/256x256/apps/$id.png; do
        grep -qxF \"\$f\" <<<\"\$c\" || { echo \"missing \$f\"; exit 1; }
    done
    ! grep -E '^./usr/(bin|share/zvortan)/' <<<\"\$c\""
check "its fonts are relative links into the font packages, one for each file of cmake/Fonts.cmake" bash -c "
    dpkg-deb -c '$deb' | grep ' ./usr/share/games/zvortan/fonts/.' >'$work/fonts' &&
    ! grep -v '^l' '$work/fonts' && ! grep -v ' -> \.\./' '$work/fonts' &&
    diff <(sed 's|.*/fonts/\([^ ]*\) -> .*|\1|' '$work/fonts' | sort) \
         <(grep -o '/usr/share/[^ )]*\.[ot]t[fc]' '$source_dir/cmake/Fonts.cmake' | sed 's|.*/||' | sort)"
check "it depends on Qt's window plugins, the SoundFont, its libraries and the font packages" bash -c "
    deps=\$(dpkg-deb -f '$deb' Depends) &&
    for p in qt6-qpa-plugins timgm6mb-soundfont libqt6widgets6 libfluidsynth3 libsndfile1 libsdl2 \
             $(sed -n 's/^zvortan_font_package(\([a-z0-9.+-]*\)\( FILES.*\)\{0,1\}$/\1/p' "$source_dir/cmake/Fonts.cmake" | tr '\n' ' '); do
        echo \"\$deps\" | grep -q \"\$p\" || { echo \"missing \$p in: \$deps\"; exit 1; }
    done &&
    recommends=\$(dpkg-deb -f '$deb' Recommends) &&
    for p in $(sed -n 's/^zvortan_font_package(\([a-z0-9.+-]*\) RECOMMENDED.*/\1/p' "$source_dir/cmake/Fonts.cmake" | tr '\n' ' '); do
        echo \"\$recommends\" | grep -q \"\$p\" || { echo \"missing \$p in: \$recommends\"; exit 1; }
    done"
check "its symbols are in zvortan-dbgsym" bash -c "
    test -f '$out/zvortan-dbgsym_${version}_$(dpkg --print-architecture).deb' &&
    dpkg-deb --fsys-tarfile '$deb' | tar -xO ./usr/games/zvortan >'$work/zvortan' &&
    ! file '$work/zvortan' | grep -q 'not stripped'"

# Errors and warnings fail; an info, pedantic or experimental tag passes only
# when the README's list of them says why.
lintian_clean() {
    lintian -i -I -E --pedantic "$out"/zvortan_"${version}"_*.changes >"$work/lintian" 2>&1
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
check "lintian finds no error or warning, and only the README's other tags" lintian_clean

# As reprotest varies them: another path (of another length), umask, locale,
# time zone and host name, at another time; the second without the tests and
# the source package, as only the binaries are compared.
t0=$SECONDS
HOSTNAME_FOR_BUILD=elsewhere check "dpkg-buildpackage builds the binary packages again, elsewhere" \
    build_in second /build/second/a/longer/path/zvortan-"$upstream" UMASK=002 LC_ALL=C TZ=XYZ-14 \
    DEB_BUILD_OPTIONS="nocheck parallel=2" -b
echo "     ($(seconds $t0))"
reproducible() {
    local bad=0 first
    for first in "$out"/*.deb; do
        sha256sum "$first" "$systems/second.out/$(basename "$first")" | sed "s|$systems/||"
        if ! cmp -s "$first" "$systems/second.out/$(basename "$first")"; then
            bad=1
            diffoscope --text - "$first" "$systems/second.out/$(basename "$first")" | head -200
        fi
    done
    return $bad
}
check "the two builds' packages are the same byte for byte" reproducible
sed 's/^/     /' "$work/out"

# The package, with what its Depends bring and nothing else.
t0=$SECONDS
runtime=$(new_system runtime)
cp "$deb" "$runtime/root/"
# Installed without recommends: the links to the recommended faces lead nowhere.
awk '/^zvortan_font_package\(/ { kept = /RECOMMENDED/ }
     kept { while (match($0, /\/usr\/share\/[^ )]*\.[ot]t[fc]/)) {
                f = substr($0, RSTART, RLENGTH); sub(/.*\//, "", f); print f
                $0 = substr($0, RSTART + RLENGTH) } }' "$source_dir/cmake/Fonts.cmake" \
    >"$runtime/root/recommended-fonts"
check "apt-get installs the package into the minimal system" in_system "$runtime" bash -c \
    "apt-get update && apt-get install -y --no-install-recommends ./root/$(basename "$deb")"
check "every font link there reaches a font package's file" in_system "$runtime" bash -c '
    cd /usr/share/games/zvortan/fonts && ls *.ttf *.otf >/dev/null &&
    for f in *; do [ -f "$f" ] && dpkg -S "$(readlink -f "$f")" || grep -qx "$f" /root/recommended-fonts || exit 1; done'
check "--version there" in_system "$runtime" /usr/games/zvortan --version
in_system "$runtime" /usr/games/zvortan -platform xcb -display "$DISPLAY" >"$work/runtime.log" 2>&1 &
game=$!
check "/usr/games/zvortan opens its intro there, Qt's options taken" wait_for "$INTRO"
leave_intro
check "a click leads to the menu" wait_for "$MENU"
check "the menu looks as the one with the font copies: its faces come from the font packages" \
    menu_looks_like "$work/menu.png"
press_exit
wait_exit "$game"
game=""
check "\"Выход\" ends it with status 0 (got $status)" test "$status" = 0
[ "$status" = 0 ] || sed 's/^/     /' "$work/runtime.log"
check "its manual page opens" in_system "$runtime" bash -c '
    apt-get install -y --no-install-recommends man-db >/dev/null &&
    MANWIDTH=80 man -P cat 6 zvortan | grep -q "^EXIT STATUS"'
echo "     (the package in a minimal system: $(seconds $t0))"

# The autopkgtests (debian/tests/) in the same system, with the chroot runner:
# it installs their dependencies there and runs them against the package.
t0=$SECONDS
check "autopkgtest passes" mounted "$runtime" "" autopkgtest --no-built-binaries \
    "$deb" "$src" -- chroot "$runtime"
sed -n '/^@@@@* summary/,$p' "$work/out" | sed 's/^/     /'
echo "     (the autopkgtests: $(seconds $t0))"
rm -rf "$runtime"

# A player's build: the README's tools/play.sh from a copy of the source.
t0=$SECONDS
player=$(new_system player)
cp -a "$src" "$player/src"
# play.sh builds, then starts the game: played here as above.
in_system "$player" nice bash -c 'cd /src && tools/play.sh' >"$work/play.log" 2>&1 &
game=$!
for _ in $(seq 1800); do # it installs and builds first
    [ -n "$(window "$INTRO")" ] || ! kill -0 "$game" 2>/dev/null && break
    sleep 1
done
check "tools/play.sh installs, builds with the tests off and starts the game" wait_for "$INTRO"
leave_intro
check "a click leads to the menu" wait_for "$MENU"
press_exit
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
