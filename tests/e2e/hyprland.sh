# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The program on Hyprland, which lets clients capture outputs themselves
# (ext-image-copy-capture-v1) but tells the pointer's place in units of its layout, cut to
# whole ones, and sends an image of the pointer that shows nothing of it, while it draws a
# software cursor into every frame. Hyprland 0.56 runs from the Debian system of the
# development suite in a folder (scripts/chroot.sh), with two headless outputs of its own laid
# out as the wlroots test's (one at 100 %, one at 200 % right of it), nested in a headless
# labwc (sway.sh's start_hyprland). Its 200 % output shows the wlroots test's pattern in
# blocks of 2 x 2 pixels above row 800 and pixel for pixel below: every reading is checked
# against the pattern, where a unit of the layout is one colour (read) and where it is not
# (no reading, and the program says once why); at places between units, and reading by
# reading where the pointer comes back to an output and at the outputs' shared edge, which a
# place cut toward 0 claims for both.
# With a pointer that Hyprland draws and that shows nothing (a clear Xcursor theme), every
# frame shows the screen, and the program finds out that the frames do not carry the pointer
# from what changes between them; with a magenta ring, it finds out that they do, and never
# writes the ring's colour.
# Run as: bash hyprland.sh PATH-TO-VANTIL PATH-TO-VIRTUAL-POINTER
# Exits 77 (skipped) where that system has not been made (not root, no network).
# Before lib.sh, which gives the test a home of its own.
. "$(dirname "$0")/../../scripts/chroot.sh"
ROOT=$(vantil_chroot_dir forky $VANTIL_FORKY_PACKAGES)
. "$(dirname "$0")/lib.sh"
POINTER_TOOL=$2
. "$(dirname "$0")/capture.sh"
# On a failure: Hyprland's and labwc's logs, Hyprland's outputs as it listed them, and every
# reading the program wrote, in order, kept past the test's end (in VANTIL_KEEP_DIR where set).
keep_evidence() {
    local status=$? kept
    if [ $status -ne 0 ] && [ $status -ne 77 ]; then
        kept=$(mktemp -d "${VANTIL_KEEP_DIR:-${TMPDIR:-/tmp}}/vantil-hyprland.XXXXXX")
        cp "$WORK"/*.log "$WORK"/*.txt "$WORK/out" "$WORK/err" "$XDG_RUNTIME_DIR/labwc.log" \
            "$XDG_RUNTIME_DIR"/hypr/*/hyprland.log "$kept/" 2>/dev/null || true
        echo "Hyprland's logs and the program's output kept in $kept" >&2
    fi
    stop_hyprland
    cleanup
}
trap keep_evidence EXIT
RING="$(dirname "$(readlink -f "$0")")/ring_cursor.py"
/usr/bin/python3 "$RING" "$XDG_RUNTIME_DIR/icons/clear" --clear
/usr/bin/python3 "$RING" "$XDG_RUNTIME_DIR/icons/ring"
make_pattern 1 1920 1080 "$XDG_RUNTIME_DIR/pattern-2.png" 800

# What the program has said, a sentence a line.
said() {
    grep '^vantil: ' "$WORK/err" || true
}
unmoved_sentence() {
    echo "The desktop may draw the pointer into the picture it shares, and does not send what the pointer looks like; until the pointer has moved it cannot be told whether it does, so no colour is picked there; the last one stays shown. Move the pointer."
}

echo "# two outputs, the second at scale 2, a pointer that shows nothing"
start_hyprland clear
pass "Hyprland $(in_compositor dpkg-query -W -f='${Version}' hyprland) with two outputs on $WAYLAND_DISPLAY"
hyprland_msg monitors >"$WORK/monitors.txt"
move_to 10 10
start_here HYPRLAND_INSTANCE_SIGNATURE="$HYPRLAND_INSTANCE_SIGNATURE"
# Until the pointer has moved, whether the frames carry it cannot be told.
wait_for '[ -n "$(said)" ]' 20 || fail "the program said nothing before the pointer moved"
expect "$(said)" "vantil: $(unmoved_sentence)" "before the pointer has moved, the program says why it waits"
[ ! -s "$WORK/out" ] || fail "before the pointer has moved, the program wrote $(head -c 60 "$WORK/out")"
move_to 500 500
wait_for '[ -s "$WORK/out" ]' 20 || fail "the program wrote no colour: $(cat "$WORK/err")"
for place in "10 10 0 10 10" "0 0 0 0 0" "1023 767 0 1023 767" "1023 0 0 1023 0" \
    "1024 0 1 0 0" "1025 1 1 2 2" "1983 399 1 1918 798" "1500 300 1 952 600" \
    "1023 400 0 1023 400" "1024 200 1 0 400" "700 767 0 700 767"; do
    at $place
done
pass "every reading is the pixel under the pointer, on both outputs and across their edge"
for round in 1 2 3; do
    at 300 $((300 + round)) 0 300 $((300 + round))
    at 1500 300 1 952 600
    reenter $((320 + round)) 330 0 $((320 + round)) 330
    at 1200 $((200 + round * 2)) 1 352 $((400 + 4 * round))
    at 500 500 0 500 500
    reenter $((1300 + round * 2)) 100 1 $((552 + 4 * round)) 200
done
pass "coming back to an output at a new place, no reading is of the place it left"

echo "# places between units, and the edge the outputs share"
# 1100.5, 100.5 is unit 76, 100 of the 200 % output, its pixels 152 and 153, 200 and 201, one
# colour; 500.5 is unit 500 of the other.
between 8804 804 1 152 200
between 4004 4004 0 500 500
# 1023.5, 100 lies on the first output's last column, and is cut to the second's first.
between 8188 800 0 1023 100
at 1500 300 1 952 600
between 8188 800 0 1023 100
pass "a place between units is read at the unit it is in, on the first output at the shared edge too"

echo "# a unit of the 200 % output whose pixels differ"
at 1100 100 1 152 200
from=$(stat -c %s "$WORK/out")
move_to 1100 450
wait_for "said | grep -qF 'which is 2 x 2 pixels on this monitor'" 20 \
    || fail "on pixels that differ within a unit, the program did not say why it reads nothing: $(said)"
stray=$(pairs_since "$from" | grep -vxF "$(pattern_colour 1 152 200)" | head -n 3 || true)
[ -z "$stray" ] || fail "where a unit's pixels differ, the program wrote $(echo $stray)"
move_to 1101 451
move_to 1100 450
at 1200 100 1 352 200
expect "$(said | grep -cF 'which is 2 x 2 pixels on this monitor')" 1 "where a unit's pixels differ, nothing is read, and that is said once"
# Hyprland's socket, asked where the pointer is, agrees with its cursor sessions throughout.
expect "$(said | grep -c 'Hyprland tells it only when' || true)" 0 "no place was found stale"
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
stop_hyprland

echo "# a pointer that Hyprland draws, a magenta ring"
start_hyprland ring
move_to 10 10
start_here HYPRLAND_INSTANCE_SIGNATURE="$HYPRLAND_INSTANCE_SIGNATURE"
wait_for "said | grep -qxF 'vantil: $(unmoved_sentence)'" 20 \
    || fail "with the ring, the program did not say that it waits for the pointer to move: $(said)"
for place in "300 300" "700 500" "1100 100" "1500 300" "200 600" "1900 200" "600 100"; do
    move_to $place
done
wait_for "said | grep -qF 'The desktop draws the pointer into the picture of the screen (a software cursor)'" 20 \
    || fail "with a pointer drawn into every frame, the program did not say so: $(said)"
allowed=$(for place in "10 10 0 10 10" "300 300 0 300 300" "700 500 0 700 500" "1100 100 1 152 200" \
    "1500 300 1 952 600" "200 600 0 200 600" "1900 200 1 1752 400" "600 100 0 600 100"; do
    set -- $place
    pattern_colour $3 $4 $5
done)
stray=$(pairs_since 0 | grep -vxF "$allowed" | head -n 3 || true)
[ -z "$stray" ] || fail "with the ring drawn in, the program wrote $(echo $stray)"
pass "with the pointer drawn into every frame, no reading is the pointer's, and that is said: $(said | tail -n 1 | cut -c 1-60)..."
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
