# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The program on sway and labwc, which let their clients capture outputs themselves
# (ext-image-copy-capture-v1, wlroots 0.19 and later): no portal, no chooser. sway 1.12 and
# labwc 0.20 run headless from a Debian system of the development suite in a folder
# (scripts/chroot.sh) on this machine's kernel; the program, built here, reaches them through
# the runtime folder, and so does a virtual pointer, the seat's only one. Each output shows a
# pattern whose every pixel says where it lies (swaybg); every reading is checked against the
# pixel under the pointer, across the outputs' edges, at scale 2 and turned, and reading by
# reading where the pointer comes back to an output and where it stands between the edge
# pixels of a 200 % output and a 100 % one.
# Also: a screen recorder capturing with the pointer painted in while the picker reads, and a
# software cursor, with which wlroots says nowhere where the pointer is.
# Run as: bash wlroots.sh PATH-TO-VANTIL PATH-TO-VIRTUAL-POINTER PATH-TO-PAINTED-CAPTURE
# Exits 77 (skipped) where that system has not been made (not root, no network).
# Before lib.sh, which gives the test a home of its own.
. "$(dirname "$0")/../../scripts/chroot.sh"
ROOT=$(vantil_chroot_dir forky $VANTIL_FORKY_PACKAGES)
. "$(dirname "$0")/lib.sh"
POINTER_TOOL=$2
RECORDER=$3
. "$(dirname "$0")/capture.sh"
start_sway
pass "sway with two outputs on $WAYLAND_DISPLAY"

echo "# two outputs, the second at scale 2"
tour_two_outputs

echo "# the first output turned by 90 degrees"
sway_msg output HEADLESS-1 transform 90 bg /run/vantil/pattern-1-turned.png stretch >/dev/null
# Now 768 x 1024 of the desktop; the second output stays at 1024, 0.
DESKTOP_HEIGHT=1024
for place in "10 20 0 10 20" "0 0 0 0 0" "767 1023 0 767 1023" "767 0 0 767 0" "0 1023 0 0 1023" \
    "400 900 0 400 900"; do
    at $place
done
pass "on a turned output too"
sway_msg output HEADLESS-1 transform flipped-270 bg /run/vantil/pattern-1-turned.png stretch >/dev/null
for place in "10 20 0 10 20" "767 1023 0 767 1023" "767 0 0 767 0" "0 1023 0 0 1023"; do
    at $place
done
pass "... and on a mirrored one"


echo "# a screen recorder that captures with the pointer painted in"
# The picker's own captures have no pointer in them, whatever another client's have.
sway_msg output HEADLESS-1 transform normal bg /run/vantil/pattern-1.png stretch >/dev/null
DESKTOP_HEIGHT=768
at 100 100 0 100 100
start_fed recorder "$RECORDER" 4 capturing
RECORDER_PID=$FED_PID
for place in "200 200 0 200 200" "201 200 0 201 200" "1500 300 1 952 600" "5 5 0 5 5"; do
    at $place
done
pass "every reading is the screen's while the recorder runs"
exec 4>&-
wait "$RECORDER_PID"
at 400 400 0 400 400
pass "... and after it ends"
expect "$(wc -c <"$WORK/err")" 0 "nothing said on standard error"

echo "# the 200 % output left of the other"
sway_msg output HEADLESS-2 position 0 0 >/dev/null
sway_msg output HEADLESS-1 position 960 0 >/dev/null
shared_edge

echo "# sway going away while the program runs"
# Qt is not on sway here (offscreen), so the program outlives it, as it would on X11.
stop_sway
wait_for 'grep -q "^vantil: The connection to the Wayland compositor was lost" "$WORK/err"' 20 \
    || fail "the lost connection is not said: $(cat "$WORK/err")"
pass "the program says that the connection to the compositor is lost"
sleep 1
expect "$(grep -c 'vantil:' "$WORK/err")" 1 "said once"
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"

echo "# labwc, with the same two outputs"
start_labwc
pass "labwc with two outputs on $WAYLAND_DISPLAY"
tour_two_outputs
echo "# ... and the 200 % output left of the other"
labwc_randr --output HEADLESS-2 --pos 0,0 --output HEADLESS-1 --pos 960,0
shared_edge
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
stop_sway

echo "# a software cursor (WLR_NO_HARDWARE_CURSORS=1)"
no_place='^vantil: The desktop does not say where the pointer is just now'
start_sway WLR_NO_HARDWARE_CURSORS=1
move_to 10 10
start_here
wait_for 'grep -q "$no_place" "$WORK/err"' 20 || fail "nothing said of the pointer's place: $(cat "$WORK/err")"
pass "the program says that the desktop does not say where the pointer is"
move_to 20 20
expect "$(wc -c <"$WORK/out")" 0 "no colour is made up"
expect "$(grep -c 'vantil:' "$WORK/err")" 1 "said once"
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
