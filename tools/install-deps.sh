#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the game needs.
#   tools/install-deps.sh [player]    the player's set only: build and play the game
#   tools/install-deps.sh             that and the tests', benchmark's and fuzzers' tools
#   tools/install-deps.sh --list [player]   prints the names instead
set -euo pipefail
cd "$(dirname "$0")/.."

# The player's set: the compiler and the game's own libraries, the window
# system plugins, the SoundFont, and the font packages of cmake/Fonts.cmake.
player=(
    build-essential cmake pkg-config
    qt6-base-dev libfluidsynth-dev libsndfile1-dev libsdl2-dev libxcb1-dev libfontconfig-dev qt6-wayland
    timgm6mb-soundfont fonts-dejavu-core
    $(sed -n 's/^zvortan_font_package(\([a-z0-9.+-]*\).*/\1/p' cmake/Fonts.cmake)
)
# The tests', the install check's, the benchmark's and the fuzzers' tools.
tests=(
    googletest libgtest-dev libgmock-dev
    xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick openbox icewm xfwm4 dbus-daemon weston xwayland pulseaudio pulseaudio-utils
    appstream desktop-file-utils dpkg-dev file lintian debootstrap
    libx11-dev libxdamage-dev libxtst-dev libbenchmark-dev python3 linux-perf gdb
    clang libclang-rt-14-dev clang-format clang-format-15
)

list=0
[ "${1:-}" = --list ] && { list=1; shift; }
case ${1:-} in
player) packages=("${player[@]}") ;;
"") packages=("${player[@]}" "${tests[@]}") ;;
*) echo "usage: $0 [--list] [player]" >&2; exit 2 ;;
esac
if ((list)); then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
