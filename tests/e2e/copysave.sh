# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# C and S in the real program, by keyboard: the clipboard as another program reads it, the
# name prompt, sampling held while it is open, and keys with Ctrl or Alt doing nothing.
. "$(dirname "$0")/lib.sh"

start_x 24
mkdir -p "$HOME/Desktop"
xdotool mousemove 900 700
xsetroot -solid '#87ceeb'

# start_and_copy: a new program over sky blue, and C in it.
start_and_copy() {
    start_vantil
    expect "$(colour_now)" "rgb(135,206,235) #87ceeb" "sampling"
    activate_main
    xdotool key c
    wait_for '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "#87ceeb" ]' \
        || fail "C did not put #87ceeb on the clipboard"
}

start_and_copy
expect "$(xclip -o -selection clipboard | od -An -c | tr -d ' \n')" "#87ceeb" \
    "the clipboard holds the hexadecimal text, without a line end"

echo "# keys with Ctrl or Alt"
printf 'sentinel' | xclip -i -selection clipboard 2>/dev/null
for modifier in ctrl alt; do
    xdotool key "$modifier+c" "$modifier+s" "$modifier+e"
done
sleep 0.5
expect "$(xclip -o -selection clipboard)" sentinel "Ctrl+C and Alt+C copy nothing"
expect "$(windows_named "Input Dialog")" "" "Ctrl+S and Alt+S open no prompt"
activate_main

echo "# S holds sampling while the prompt is open"
xdotool key s
wait_for '[ -n "$(windows_named "Input Dialog")" ]' || fail "no name prompt after S"
xsetroot -solid '#228b22'
xdotool mousemove 880 690
output_still || fail "standard output went on while the prompt was open"
pass "standard output is silent while the prompt is open"
xdotool type --delay 20 "cse desk"
xdotool key Return
wait_for '[ -z "$(windows_named "Input Dialog")" ]' || fail "the name prompt stayed open"
expect "$(colour_now)" "rgb(34,139,34) #228b22" "sampling resumes after the prompt"
[ -e "$EXPORT_FILE" ] && fail "typing c, s and e into the prompt exported"
pass "typing c, s and e into the prompt exports nothing"

echo "# Esc keeps nothing"
activate_main
xdotool key s
wait_for '[ -n "$(windows_named "Input Dialog")" ]' || fail "no name prompt after S"
xdotool type --delay 20 "gone"
xdotool key Escape
wait_for '[ -z "$(windows_named "Input Dialog")" ]' || fail "Esc did not close the prompt"

activate_main
xdotool key e
wait_for '[ -s "$EXPORT_FILE" ]' || fail "E wrote no file"
expect_export 'Color values \r\ncse desk: rgb(135,206,235), #87ceeb\r\n' \
    "the saved colour is the one shown when S was pressed, under the typed name"
close_vantil

echo "# the clipboard once the program has ended"
xsetroot -solid '#87ceeb'
# copy_and_close: C in a new program, then the window closed at once.
copy_and_close() {
    start_and_copy
    close_vantil
}
# On X11 the copied text lives in the program that copied it.
copy_and_close
expect "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" "" \
    "without a clipboard manager the text goes with the program"
# Qt hands the text to a clipboard manager as the program ends; xfce4-clipman is one.
xfce4-clipman >"$WORK/clipman.log" 2>&1 &
PIDS+=($!)
wait_for '[ -n "$(xdotool search --name "^Clipman\$" 2>/dev/null)" ]' \
    || fail "xfce4-clipman did not start: $(cat "$WORK/clipman.log")"
copy_and_close
expect "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" "#87ceeb" \
    "with a clipboard manager the text outlasts the program"
