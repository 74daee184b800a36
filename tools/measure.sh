#!/usr/bin/env bash
# Start-up time, memory and idle CPU of a built or installed game, in a
# virtual X server with no sound card:
#   tools/measure.sh [path/to/zvortan]     (default: the one on PATH)
set -euo pipefail

game=${1:-$(command -v zvortan)}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pid=""
trap 'kill $pid $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# Clicks a point of a window's client area, which without a window manager
# starts at the window's own corner.
click() {
    local id; id=$(window "$1")
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}
rss() { awk '/VmRSS/ {print $2 / 1024 " MB"}' "/proc/$pid/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
wait_for() { for _ in $(seq 200); do [ -n "$(window "$1")" ] && return; sleep 0.01; done; }

start=$(date +%s%N)
"$game" >/dev/null 2>&1 &
pid=$!
wait_for '^Z-VORTAN 99$'
echo "start-up to the intro window: $((($(date +%s%N) - start) / 1000000)) ms"
sleep 2
echo "resident memory after start-up: $(rss)"

click '^Z-VORTAN 99$' 20 300
wait_for 'Главное меню'
sleep 4 # the intro's sounds die away
before=$(cpu_ticks)
sleep 10
echo "CPU while idle at the main menu: $(($(cpu_ticks) - before)) ticks of $(getconf CLK_TCK)/s over 10 s"

click 'Главное меню' 60 96                # "Заезд"
wait_for 'Выбор'
click 'Выбор' 136 64                       # the car
click '^Z-VORTAN-99$' 290 18               # "New Game"
sleep 5
echo "resident memory with a race running: $(rss)"
before=$(cpu_ticks)
sleep 5
echo "CPU with a race running: $(($(cpu_ticks) - before)) ticks of $(getconf CLK_TCK)/s over 5 s"
