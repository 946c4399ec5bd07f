# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# E in the real program, by keyboard: two colours saved with S, the block in the export
# file, the "Complete" notice where it belongs, keys with modifiers doing nothing, and an
# export file that would make open() wait.
. "$(dirname "$0")/lib.sh"

start_x 24
mkdir -p "$HOME/Desktop"
xdotool mousemove 900 700

# Without standard output, so that a colour line that went astray into the export file
# (through a reused descriptor 1) would show in its bytes.
start_vantil --closed
activate_main

xsetroot -solid '#87ceeb'
wait_for '[ "$(swatch)" = "#87ceeb" ]' || fail "the swatch did not follow"
save_as sky
activate_main
xsetroot -solid '#228b22'
wait_for '[ "$(swatch)" = "#228b22" ]' || fail "the swatch did not follow"
save_as grass
activate_main

xdotool key ctrl+e alt+e
sleep 0.5
[ -e "$EXPORT_FILE" ] && fail "Ctrl+E or Alt+E exported"
expect "$(windows_named Complete)" "" "Ctrl+E and Alt+E do nothing"

activate_main
xdotool key e
wait_for '[ -n "$(windows_named Complete)" ]' || fail "no notice after E"
expect_export 'Color values \r\nsky: rgb(135,206,235), #87ceeb\r\ngrass: rgb(34,139,34), #228b22\r\n' \
    "E appends the block of the two saved colours"
notice=$(windows_named Complete)
expect "$(client_area "$notice")" "320,350,230,50" "the notice's place and size"
expect "$(xprop -id "$notice" WM_NORMAL_HINTS | grep -cE 'm(in|ax)imum size: 230 by 50')" 2 \
    "the notice cannot be resized"

# The lists are empty now: E again changes nothing and opens no second notice.
activate_main
xdotool key e
sleep 0.5
expect "$(windows_named Complete | wc -l)" 1 "a second E with nothing saved opens no notice"
expect "$(wc -c <"$EXPORT_FILE")" 79 "a second E with nothing saved writes nothing"
expect "$(grep -c . "$WORK/err")" 0 "nothing on standard error"

echo "# keys while the notice is the active window"
activate_main
save_as kept
printf 'sentinel' | xclip -i -selection clipboard 2>/dev/null
xdotool windowactivate --sync "$notice" >/dev/null 2>&1 || true
wait_for '[ "$(xdotool getactivewindow 2>/dev/null)" = "$notice" ]' \
    || fail "the notice did not become active"
xdotool key c s e
sleep 0.5
expect "$(xclip -o -selection clipboard)" sentinel "C does nothing in the notice"
expect "$(windows_named "Input Dialog")" "" "S does nothing in the notice"
expect "$(wc -c <"$EXPORT_FILE")" 79 "E does nothing in the notice"

echo "# an export file that is a FIFO no program reads"
# Opening it for writing used to wait for a reader for ever, and the window with it.
mv "$EXPORT_FILE" "$WORK/exported"
mkfifo "$EXPORT_FILE"
activate_main
main=$(main_window)
xdotool key e
wait_for 'box=$(windows_named Vantil | grep -vx "$main"); [ -n "$box" ]' \
    || fail "no message after E on a FIFO"
grep -q "exportColor.txt: No such device or address" "$WORK/err" \
    || fail "standard error does not say why: $(cat "$WORK/err")"
pass "E on a FIFO without a reader fails at once and says so"
expect "$(windows_named Complete | wc -l)" 1 "no notice for the failed export"
# Both closed: the main window is then the only one of its title again, and the notice, kept
# above its parent, no longer covers the Help button.
wmctrl -i -c "$box"
wmctrl -i -c "$notice"
wait_for '[ -z "$(windows_named Vantil | grep -vx "$main")$(windows_named Complete)" ]' \
    || fail "the message or the notice stayed open"
activate_main
click_help
wait_for '[ -n "$(windows_named Help)" ]' || fail "the window does not answer after the failure"
pass "the window answers after the failure"
rm "$EXPORT_FILE"
mv "$WORK/exported" "$EXPORT_FILE"
activate_main
xdotool key e
wait_for '[ -n "$(windows_named Complete)" ]' || fail "no notice after the retry"
expect_export 'Color values \r\nsky: rgb(135,206,235), #87ceeb\r\ngrass: rgb(34,139,34), #228b22\r\nColor values \r\nkept: rgb(34,139,34), #228b22\r\n' \
    "the colour kept through the failure is exported once the file is back"

echo "# closing with a colour saved"
activate_main
save_as last
exported=$(wc -c <"$EXPORT_FILE")
close_vantil
expect "$(wc -c <"$EXPORT_FILE")" "$exported" "closing the window with a colour saved writes nothing"
