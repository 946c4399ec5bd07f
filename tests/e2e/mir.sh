# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The program on Mir (its own shell, miral-shell), which lets clients capture outputs
# themselves (ext-image-copy-capture-v1) once told to offer it: no portal, no chooser. Mir
# runs headless on its virtual outputs from a Debian system of the development suite in a
# folder (scripts/chroot.sh), as sway does for the wlroots test, with the same two outputs
# (one at 100 %, one at 200 %) and patterns whose every pixel says where it lies: every
# reading is checked against the pixel under the pointer, across the outputs' edge and at
# scale 2, reading by reading where the pointer comes back to an output at a new place, with
# the 200 % output right of the other and left of it. Mir 2.28 keeps the pointer at whole
# units of the desktop: a place between them is drawn, and told, at the whole unit before it
# (at 200 %, where a unit is two pixels, the pointer stands on even pixels only). The test
# shows that with a screen recorder that captures the pointer painted in: the picture with
# the pointer at a place between units is the one at the unit before, and the reading there
# is that unit's pixel.
# Run as: bash mir.sh PATH-TO-VANTIL PATH-TO-VIRTUAL-POINTER PATH-TO-PAINTED-CAPTURE
# Exits 77 (skipped) where that system has not been made (not root, no network).
# Before lib.sh, which gives the test a home of its own.
. "$(dirname "$0")/../../scripts/chroot.sh"
ROOT=$(vantil_chroot_dir forky $VANTIL_FORKY_PACKAGES)
. "$(dirname "$0")/lib.sh"
POINTER_TOOL=$2
RECORDER=$3
. "$(dirname "$0")/capture.sh"

echo "# two outputs, the second at scale 2"
start_mir
pass "Mir $(in_compositor dpkg-query -W -f='${Version}' mir-demos) with two outputs on $WAYLAND_DISPLAY"
tour_two_outputs

echo "# places between whole units of the desktop, on the 200 % output"
# painted FILE: the recorder's latest frame of the 200 % output (Mir's second), with the
# pointer painted in, in FILE; prints how many frames it has had.
painted() {
    local asked
    asked=$(grep -c '^dumped' "$WORK/recorder.out" || true)
    echo "dump $1" >&4
    wait_for "[ \$(grep -c '^dumped' '$WORK/recorder.out') -gt $asked ]" 10 || return 1
    grep '^dumped' "$WORK/recorder.out" | tail -n 1 | cut -d' ' -f2
}
# painted_at X8 Y8 FILE: the pointer moved to X8 / 8, Y8 / 8 of the desktop, and the first
# frame after the move unlike the one of the place before (each place here is drawn elsewhere
# than the one before it) in FILE.
start_fed recorder "$RECORDER" 4 capturing 1
last_painted=/dev/null
painted_at() {
    local frames
    frames=$(painted "$WORK/painted.raw")
    DESKTOP_WIDTH=$((DESKTOP_WIDTH * 8)) DESKTOP_HEIGHT=$((DESKTOP_HEIGHT * 8)) move_to "$1" "$2"
    wait_for '[ "$(painted "$WORK/painted.raw")" -gt "$frames" ] && ! cmp -s "$WORK/painted.raw" "$last_painted"' 10 \
        || fail "the recorder shows no frame with the pointer at $1 / 8, $2 / 8"
    cp "$WORK/painted.raw" "$3"
    last_painted=$3
}
# reading_is COLUMN ROW WHAT: the program writes the 200 % output's pattern at COLUMN, ROW.
reading_is() {
    local got
    got=$(writes 1 "$1" "$2") || fail "$3: the program wrote $got, wanted $(pattern_colour 1 "$1" "$2")"
    pass "$3"
}
painted_at 12000 3200 "$WORK/elsewhere.raw"
painted_at 8800 2400 "$WORK/whole.raw"
reading_is 152 600 "at 1100, 300 the reading is the pixel under the pointer"
painted_at 12000 3200 "$WORK/elsewhere.raw"
painted_at 8806 2406 "$WORK/between.raw"
cmp -s "$WORK/whole.raw" "$WORK/between.raw" \
    || fail "Mir draws the pointer at 1100.75, 300.75 elsewhere than at 1100, 300"
reading_is 152 600 "at 1100.75, 300.75, drawn where it is at 1100, 300, the reading is that pixel"
painted_at 8808 2408 "$WORK/next.raw"
! cmp -s "$WORK/whole.raw" "$WORK/next.raw" || fail "Mir draws the pointer at 1101, 301 where it is at 1100, 300"
reading_is 154 602 "at 1101, 301 the reading is the pixel under the pointer, two on"
exec 4>&-
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
stop_sway

echo "# the 200 % output left of the other"
start_mir left
move_to 1000 150
start_here
wait_for '[ -s "$WORK/out" ]' 20 || fail "the program wrote no colour: $(cat "$WORK/err")"
for place in "1000 150 0 40 150" "959 150 1 1918 300" "960 150 0 0 150" "0 0 1 0 0" \
    "959 539 1 1918 1078" "1983 767 0 1023 767"; do
    at $place
done
reenter 958 151 1 1916 302
reenter 961 152 0 1 152
pass "every reading is the pixel under the pointer, on both outputs and across their edge"
expect "$(wc -c <"$WORK/err")" 0 "nothing said on standard error"
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
stop_sway
