# Standard output that is not there, and one whose reader goes away: the program stays up,
# goes on following the cursor, and writes nothing where it does not belong.
. "$(dirname "$0")/lib.sh"

start_x 24
xdotool mousemove 900 700

echo "# started with standard output closed"
start_vantil closed
# Descriptor 1 is held by /dev/null, so that nothing opened later can take it.
expect "$(readlink "/proc/$VANTIL_PID/fd/1")" /dev/null "descriptor 1 is reserved"
xsetroot -solid '#228b22'
wait_for '[ "$(swatch)" = "#228b22" ]' || fail "the swatch did not follow without standard output"
xsetroot -solid '#191970'
wait_for '[ "$(swatch)" = "#191970" ]' || fail "the swatch did not follow a second change"
pass "the swatch follows the cursor without standard output"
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
