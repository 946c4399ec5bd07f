#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Prints what a tick costs (bench_tick) and how many ticks a second the running program
# makes, with the cursor still and with it moving across colours, on an X server of its own.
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

# Ticks a second of the real program: its lines counted where they arrive.
rate() {
    local before after
    before=$(wc -l <"$1")
    sleep 5
    after=$(wc -l <"$1")
    echo $(( (after - before) / 2 / 5 ))
}
"$VANTIL_ROOT/build/bin/vantil" 2>/dev/null > >(cat >"$work/piped") &
pids+=($!)
sleep 2
echo "the running program, ticks per second"
echo "  cursor still, through a pipe whose reader keeps up $(rate "$work/piped")"
kill "${pids[-1]}" 2>/dev/null || true
"$VANTIL_ROOT/build/bin/vantil" >"$work/out" 2>/dev/null &
pids+=($!)
sleep 2
echo "  cursor still, into a file                     $(rate "$work/out")"
( while :; do
      for x in $(seq 20 40 1000); do xdotool mousemove "$x" $(( x * 700 / 1000 )) 2>/dev/null; done
  done ) &
pids+=($!)
echo "  cursor moving across colours, into a file    $(rate "$work/out")"
