# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Standard output that is not there, and one whose reader goes away: the program stays up,
# goes on following the cursor, and writes nothing where it does not belong.
. "$(dirname "$0")/lib.sh"

start_x 24
xdotool mousemove 900 700

echo "# started with standard output closed"
start_vantil --closed
# Descriptor 1 is held by /dev/null, so that nothing opened later can take it.
expect "$(readlink "/proc/$VANTIL_PID/fd/1")" /dev/null "descriptor 1 is reserved"
xsetroot -solid '#228b22'
wait_for '[ "$(swatch)" = "#228b22" ]' || fail "the swatch did not follow without standard output"
xsetroot -solid '#191970'
wait_for '[ "$(swatch)" = "#191970" ]' || fail "the swatch did not follow a second change"
pass "the swatch follows the cursor without standard output"
# label_pixels: the pixels of both labels' texts, as a checksum of each.
label_pixels() {
    local x y
    for place in "10 10" "30 50"; do
        # shellcheck disable=SC2086
        read -r x y <<<"$(main_point $place)"
        import -window root -crop "120x20+$x+$y" rgb:- 2>/dev/null | md5sum | cut -c1-32
    done
}
navy=$(label_pixels)
xsetroot -solid '#228b22'
wait_for '[ "$(swatch)" = "#228b22" ]' || fail "the swatch did not follow without standard output"
green=$(label_pixels)
[ "$(head -n 1 <<<"$navy")" != "$(head -n 1 <<<"$green")" ] || fail "the rgb text did not follow"
[ "$(tail -n 1 <<<"$navy")" != "$(tail -n 1 <<<"$green")" ] || fail "the hexadecimal text did not follow"
xsetroot -solid '#191970'
wait_for '[ "$(label_pixels)" = "$navy" ]' || fail "the texts did not come back with the colour"
pass "both texts follow the cursor without standard output"
expect "$(grep -c . "$WORK/err")" 0 "nothing on standard error"
close_vantil

echo "# a reader that leaves after two lines"
mkfifo "$WORK/pipe"
(cd "$WORK" && exec "$VANTIL" >"$WORK/pipe" 2>"$WORK/err") &
VANTIL_PID=$!
PIDS+=($VANTIL_PID)
head -n 2 <"$WORK/pipe" >"$WORK/head"
expect "$(wc -l <"$WORK/head")" 2 "the reader got its two lines"
main_window >/dev/null
wait_for 'grep -q "standard output" "$WORK/err"' || fail "the broken pipe was not reported"
sleep 1
kill -0 "$VANTIL_PID" 2>/dev/null || fail "the program died when its reader left"
pass "the program is still running"
expect "$(wc -l <"$WORK/err")" 1 "the broken pipe is said once"
grep -q 'Broken pipe' "$WORK/err" || fail "the message does not give the reason: $(cat "$WORK/err")"
xsetroot -solid '#ffa500'
wait_for '[ "$(swatch)" = "#ffa500" ]' || fail "the swatch stopped after the reader left"
pass "the swatch still follows the cursor"
close_vantil

echo "# a reader that stops reading for seconds"
xsetroot -solid '#87ceeb'
# Fifteen seconds of not reading; the pipe is full within a second or two.
stalled_reader 15
start_vantil --to "$WORK/pipe"
sleep 4
xsetroot -solid '#ff00ff'
sleep 1
expect "$(swatch)" "#87ceeb" "sampling holds while the reader is not reading"
click_help
wait_for '[ -n "$(windows_named Help)" ]' 2 || fail "a click on Help opened nothing while the reader slept"
pass "the window stays live while the reader is not reading: Help opens"
# Esc closes the help window, which lies over the swatch.
xdotool key Escape
wait_for '[ -z "$(windows_named Help)" ]' 2 || fail "Esc did not close the help window"
activate_main
xdotool key c
wait_for '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "#87ceeb" ]' 2 \
    || fail "C did not copy the held colour while the reader slept"
pass "C copies while the reader is not reading"
xdotool mousemove 900 700
wait_for '[ "$(swatch)" = "#ff00ff" ]' 20 || fail "the swatch did not follow once the reader read again"
pass "sampling goes on once the reader reads again"
close_vantil
wait "$READER_PID"
whole_pairs "$WORK/got" || fail "the reader got torn lines: $(tail -n 3 "$WORK/got" | cat -A)"
grep -q '^#ff00ff$' "$WORK/got" || fail "the reader did not get the readings after it woke"
pass "what the reader got is whole pairs in order"

echo "# ended by a signal at a random moment"
for signal in TERM INT HUP; do
    for sink in file pipe; do
        : >"$WORK/got"
        if [ "$sink" = pipe ]; then
            rm -f "$WORK/pipe"
            mkfifo "$WORK/pipe"
            (exec cat <"$WORK/pipe" >"$WORK/got") &
            reader=$!
            target="$WORK/pipe"
        else
            target="$WORK/got"
        fi
        # Started as from a terminal: a shell without job control would ignore SIGINT for it.
        start_vantil --to "$target" --program env -- --default-signal=INT,HUP,TERM "$VANTIL"
        sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
        kill -"$signal" "$VANTIL_PID"
        expect_end "SIG$signal into a $sink ends the program through its event loop"
        [ "$sink" = pipe ] && wait "$reader"
        [ -s "$WORK/got" ] || fail "nothing was written into the $sink"
        whole_pairs "$WORK/got" || fail "SIG$signal into a $sink tore a line: $(tail -c 60 "$WORK/got" | cat -A)"
        pass "SIG$signal into a $sink: the output ends with a whole pair"
    done
done

echo "# a fast reader through a pipe"
xsetroot -solid '#191970'
rm -f "$WORK/pipe"
mkfifo "$WORK/pipe"
(exec cat <"$WORK/pipe" >"$WORK/got") &
reader=$!
start_vantil --to "$WORK/pipe"
sleep 2
close_vantil
wait "$reader"
whole_pairs "$WORK/got" || fail "the fast reader got torn lines"
expect "$(tail -n 1 "$WORK/got")" "#191970" "the fast reader follows the colour"
pass "the fast reader got $(($(wc -l <"$WORK/got") / 2)) readings, all whole pairs"
