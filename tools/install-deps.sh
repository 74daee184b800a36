#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev libfluidsynth-dev libsndfile1-dev libsdl2-dev libxcb1-dev libfontconfig-dev qt6-wayland
    timgm6mb-soundfont fonts-dejavu-core fonts-liberation2
    fonts-humor-sans fonts-urw-base35 fonts-adf-irianis fonts-comic-neue
    fonts-sil-andika fonts-freefont-ttf fonts-wine
    googletest libgtest-dev libgmock-dev
    xvfb xauth xdotool x11-utils imagemagick openbox weston xwayland
    appstream desktop-file-utils dpkg-dev file
    libx11-dev libxdamage-dev libxtst-dev libbenchmark-dev python3 linux-perf
    clang libclang-rt-14-dev
)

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
