#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Memory over a long run of the real program, on an X server of its own: at least two
# minutes of ticks with the cursor moving across colours, with saves, copies and exports in
# between. Prints the resident memory after ten seconds and at the end, and fails when the
# end is more than 1 MiB above the ten-second mark. One copy, save and export happen in the
# first ten seconds: the first name prompt alone loads some 2 MiB that stay for the run. Then prints what one more help window
# and one more export notice cost: they are kept until the program ends, by design.
#   bash bench/soak.sh [SECONDS]    (120 unless told otherwise)
set -euo pipefail
. "$(dirname "$0")/../scripts/setup.sh"
. "$(dirname "$0")/../scripts/xsession.sh"
vantil_install $VANTIL_RUN_PACKAGES xvfb xauth openbox xdotool wmctrl x11-xserver-utils imagemagick
# The program to soak: $VANTIL, or the one in build/.
VANTIL=${VANTIL:-$VANTIL_ROOT/build/bin/vantil}
[ -x "$VANTIL" ] || vantil_build build
seconds=${1:-120}

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work" HOME="$work/home"
mkdir -p "$HOME/Desktop"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; xsession_stop; rm -rf "$work"' EXIT
xsession_start 24
convert -size 1024x768 gradient:'#ff0000-#0000ff' "$work/root.png"
display -window root "$work/root.png" || true

start=$SECONDS
"$VANTIL" >/dev/null 2>"$work/err" &
vantil=$!
pids+=($vantil)
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vantil$' | head -n 1)
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$vantil/status"; }
key() {
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool key "$@"
}
save() {
    key s
    timeout 10 xdotool search --sync --onlyvisible --name '^Input Dialog$' >/dev/null
    xdotool type "$1"
    xdotool key Return
    sleep 0.2
}

( while :; do
      for x in $(seq 560 17 1010); do xdotool mousemove "$x" $(( 1300 - x )) 2>/dev/null; done
  done ) &
pids+=($!)

key c
save "first"
key e
sleep $(( 10 - SECONDS + start ))
early=$(rss)
end=$(( SECONDS + seconds ))
round=0
while [ $SECONDS -lt $end ]; do
    round=$((round + 1))
    key c
    save "colour $round"
    # Every notice stays by design (some 60 KB each, measured below): a few exports only.
    [ $((round % 8)) -eq 0 ] && key e
    sleep 3
done
key e
late=$(rss)
kill "${pids[-1]}"

echo "resident memory of the running program, KiB"
echo "  after 10 s                  $early"
echo "  after $((seconds + 10)) s, $round saves    $late"
echo "  growth                      $((late - early))"

# Notices stay above the main window (they are its transients) and cover the Help button:
# close them (closing hides) and click where the help windows leave the button free.
for i in $(seq 50); do wmctrl -c Complete 2>/dev/null || break; done
sleep 0.5
before=$(rss)
for i in $(seq 100); do xdotool mousemove 330 400 click 1; done
sleep 1
count=$(xdotool search --onlyvisible --name '^Help$' | wc -l || true)
[ "$count" -eq 100 ] || { echo "FAIL: 100 clicks opened $count help windows"; exit 1; }
sleep 1
help=$(( ($(rss) - before) * 1024 / 100 ))
before=$(rss)
for i in $(seq 100); do
    save "n$i"
    key e
done
sleep 1
notice=$(( ($(rss) - before) * 1024 / 100 ))
count=$(xdotool search --onlyvisible --name '^Complete$' | wc -l || true)
[ "$count" -eq 100 ] || { echo "FAIL: 100 exports opened $count notices"; exit 1; }
echo "cost of one more kept window, bytes (over 100 of them)"
echo "  help window                 $help"
echo "  export notice               $notice"

[ -s "$work/err" ] && { echo "standard error:"; cat "$work/err"; }
[ $((late - early)) -le 1024 ] || { echo "FAIL: memory grew by more than 1 MiB"; exit 1; }
