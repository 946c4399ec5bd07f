# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Memory over a long run of the real program, on an X server of its own: at least two
# minutes of ticks with the cursor moving across colours, with saves, copies and exports in
# between. Prints the resident memory after ten seconds and at the end, and fails when the
# end is more than 1 MiB above the ten-second mark. One copy, save and export happen in the
# first ten seconds: the first name prompt alone loads some 2 MiB that stay for the run.
# Then prints what one more help window and one more export notice cost: they are kept
# until the program ends, by design.
# Run as: bash soak.sh PATH-TO-VANTIL [SECONDS]    (120 unless told otherwise)
. "$(dirname "$0")/lib.sh"
seconds=${2:-120}

start_x 24
mkdir -p "$HOME/Desktop"
convert -size 1024x768 gradient:'#ff0000-#0000ff' "$WORK/root.png"
display -window root "$WORK/root.png" || true

start=$SECONDS
start_vantil --to /dev/null
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$VANTIL_PID/status"; }
main=$(main_window)
# Loose on purpose: with a hundred notices open the window manager may hand the keyboard to
# one of them for a moment; the counts below tell whether the keys arrived.
key() {
    xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    xdotool key "$@"
}
save() {
    local tries
    # xdotool's own wait polls gently; with two hundred windows open, a tight poll would
    # slow the X server and the program under test. An S that a notice took instead (see
    # key) opened nothing and is pressed again; one that only came late types its s into
    # the prompt, which the name then begins with.
    for tries in 1 2 3; do
        key s
        timeout 10 xdotool search --sync --onlyvisible --name '^Input Dialog$' >/dev/null \
            && break
        [ "$tries" -lt 3 ] || fail "no name prompt after S"
    done
    xdotool type "$1"
    xdotool key Return
    sleep 0.2
}

( while :; do
      for x in $(seq 560 17 1010); do xdotool mousemove "$x" $(( 1300 - x )) 2>/dev/null || true; done
  done ) &
PIDS+=($!)
mover=$!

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
kill "$mover"

echo "resident memory of the running program, KiB"
echo "  after 10 s                  $early"
echo "  after $((seconds + 10)) s, $round saves    $late"
echo "  growth                      $((late - early))"

# Notices stay above the main window (they are its transients) and cover the Help button:
# close them (closing hides) and click where the help windows leave the button free.
for i in $(seq 50); do wmctrl -c Complete 2>/dev/null || break; done
sleep 0.5
before=$(rss)
read -r x y <<<"$(main_point 30 100)" # the Help button, once: the windows do not move
for i in $(seq 100); do xdotool mousemove "$x" "$y" click 1; done
sleep 1
count=$(xdotool search --onlyvisible --name '^Help$' | wc -l || true)
[ "$count" -eq 100 ] || fail "100 clicks opened $count help windows"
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
[ "$count" -eq 100 ] || fail "100 exports opened $count notices"
echo "cost of one more kept window, bytes (over 100 of them)"
echo "  help window                 $help"
echo "  export notice               $notice"

if [ -s "$WORK/err" ]; then
    echo "standard error:"
    cat "$WORK/err"
fi
[ $((late - early)) -le 1024 ] || fail "memory grew by more than 1 MiB"
pass "memory grew by $((late - early)) KiB, within 1 MiB"
