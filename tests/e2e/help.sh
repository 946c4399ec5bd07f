# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The Help button in the real program, clicked with the mouse: each click opens a "Help"
# window at the same place, and the main window's keys sleep while one is active.
. "$(dirname "$0")/lib.sh"

start_x 24
start_vantil
activate_main

click_help
wait_for '[ "$(windows_named Help | wc -l)" = 1 ]' || fail "a click on Help opened no window"
first=$(windows_named Help)
expect "$(client_area "$first")" "340,270,200,190" "the help window's place and size"
expect "$(xprop -id "$first" WM_NORMAL_HINTS | grep -cE 'm(in|ax)imum size: 200 by 190')" 2 \
    "the help window cannot be resized"

click_help
wait_for '[ "$(windows_named Help | wc -l)" = 2 ]' || fail "a second click opened no second window"
for id in $(windows_named Help); do
    expect "$(client_area "$id")" "340,270,200,190" "window $id lies exactly on the other"
done

echo "# keys while a help window is active"
printf 'sentinel' | xclip -i -selection clipboard 2>/dev/null
xdotool mousemove 400 300 click 1
wait_for '[ "$(windows_named Help | grep -c "^$(xdotool getactivewindow)$")" = 1 ]' \
    || fail "the help window did not become active"
xdotool key c s
sleep 0.5
expect "$(xclip -o -selection clipboard)" sentinel "C does nothing in the help window"
expect "$(windows_named "Input Dialog")" "" "S does nothing in the help window"
activate_main
xdotool key c
wait_for '[ "$(xclip -o -selection clipboard 2>/dev/null)" != sentinel ]' \
    || fail "C did nothing once the main window was active again"
pass "C acts again in the main window"

echo "# the space bar on the focused Help button"
activate_main
before=$(windows_named Help | wc -l)
xdotool key space
wait_for "[ \"\$(windows_named Help | wc -l)\" = $((before + 1)) ]" \
    || fail "the space bar on the focused Help button opened no help window"
pass "the space bar on the focused Help button opens a help window"

echo "# the cursor over a help window"
xsetroot -solid '#ff00ff'
IFS=, read -r -a area <<<"$(client_area "$(windows_named Help | tail -n 1)")"
# In the corner, left of the first label: the help window's own background.
xdotool mousemove $((area[0] + 5)) $((area[1] + 5))
expect "$(colour_now | cut -d' ' -f2)" "$(screen_pixel $((area[0] + 5)) $((area[1] + 5)))" \
    "over a help window the readings are the help window's pixels"
[ "$(screen_pixel $((area[0] + 5)) $((area[1] + 5)))" != "#ff00ff" ] \
    || fail "the help window does not cover the point read"

close_vantil
