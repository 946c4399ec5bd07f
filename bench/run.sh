#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Prints what a tick costs (bench_tick) and how many readings a second the running program
# makes, with the cursor still and with it sweeping across colours, with the X server's CPU
# time per thousand readings, on an X server of its own.
#   bash bench/run.sh [TICKS]
set -euo pipefail
. "$(dirname "$0")/../scripts/setup.sh"
. "$(dirname "$0")/../scripts/xsession.sh"
vantil_install $VANTIL_RUN_PACKAGES xvfb xauth openbox xdotool x11-xserver-utils imagemagick
vantil_build build

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; xsession_stop; rm -rf "$work"' EXIT
xsession_start 24
# A root of many colours: a gradient from corner to corner.
convert -size 1024x768 gradient:'#ff0000-#0000ff' "$work/root.png"
# display paints the root and then exits with 1, having no window of its own to show.
display -window root "$work/root.png" || true
xdotool mousemove 900 700

"$VANTIL_ROOT/build/bin/bench_tick" "${1:-5000}" 2>/dev/null

# The real program over five seconds: readings a second, counted from its lines where they
# arrive, and the X server's CPU time (user and system) per thousand of those readings.
x_server=${XSESSION_PIDS[0]}
hz=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
measure() {
    local lines0 lines1 cpu0 cpu1 readings
    lines0=$(wc -l <"$1"); cpu0=$(cpu "$x_server")
    sleep 5
    lines1=$(wc -l <"$1"); cpu1=$(cpu "$x_server")
    readings=$(( (lines1 - lines0) / 2 ))
    [ "$readings" -gt 0 ] || { echo "0 -"; return; }
    echo "$(( readings / 5 )) $(awk -v t=$((cpu1 - cpu0)) -v hz="$hz" -v n="$readings" \
        'BEGIN { printf "%.1f", t * 1000 / hz * 1000 / n }')"
}
sweep() {
    while :; do
        for x in $(seq 20 40 1000); do xdotool mousemove "$x" $(( x * 700 / 1000 )) 2>/dev/null; done
    done
}

"$VANTIL_ROOT/build/bin/vantil" >"$work/out" 2>/dev/null &
pids+=($!)
sleep 2
read -r rest_rate rest_x <<<"$(measure "$work/out")"
sweep &
pids+=($!)
read -r sweep_rate sweep_x <<<"$(measure "$work/out")"
kill "${pids[-1]}" 2>/dev/null || true
xdotool mousemove 900 700
kill "${pids[-2]}" 2>/dev/null || true

"$VANTIL_ROOT/build/bin/vantil" 2>/dev/null > >(cat >"$work/piped") &
pids+=($!)
sleep 2
read -r pipe_rate pipe_x <<<"$(measure "$work/piped")"

echo "the running program, lines into a file        cursor still   cursor sweeping"
printf '  readings a second                          %12s %17s\n' "$rest_rate" "$sweep_rate"
printf '  X server CPU ms per 1000 readings          %12s %17s\n' "$rest_x" "$sweep_x"
echo "  (xdotool moves the cursor while it sweeps, on the same two cores)"
echo "the running program, through a pipe whose reader keeps up, cursor still"
printf '  readings a second                          %12s\n' "$pipe_rate"
printf '  X server CPU ms per 1000 readings          %12s\n' "$pipe_x"
