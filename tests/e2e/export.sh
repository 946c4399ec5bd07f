# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# E in the real program, by keyboard: two colours saved with S, the block in the export
# file, the "Complete" notice where it belongs, and keys with modifiers doing nothing.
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

echo "# closing with a colour saved"
close_vantil
expect "$(wc -c <"$EXPORT_FILE")" 79 "closing the window with a colour saved writes nothing"
