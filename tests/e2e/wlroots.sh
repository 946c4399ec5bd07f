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
. "$(dirname "$0")/../../scripts/chroot.sh"
ROOT=$(vantil_chroot_dir forky $VANTIL_FORKY_PACKAGES)
. "$(dirname "$0")/lib.sh"
POINTER_TOOL=$2
RECORDER=$3
if [ ! -f "$ROOT/.complete" ] || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: no Debian forky system in $ROOT (scripts/test.sh makes it as root)"
    exit 77
fi

. "$(dirname "$0")/sway.sh"
make_patterns
start_sway
pass "sway with two outputs on $WAYLAND_DISPLAY"

# start_here ENV...: the program on sway, with no window of its own there (offscreen), a
# session bus that leads nowhere (no portal is asked), until it writes colours.
start_here() {
    : >"$WORK/out"
    : >"$WORK/err"
    env -u DISPLAY QT_QPA_PLATFORM=offscreen XDG_SESSION_TYPE=wayland \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" "$@" "$VANTIL" >"$WORK/out" 2>"$WORK/err" &
    VANTIL_PID=$!
    PIDS+=($VANTIL_PID)
}

# at X Y N COLUMN ROW: with the pointer at X, Y of the desktop, the program writes pattern N's
# colour at COLUMN, ROW (within 15 s: after an output changes, swaybg draws it anew).
at() {
    local want got= until=$((SECONDS + 15))
    want=$(pattern_colour "$3" "$4" "$5")
    move_to "$1" "$2"
    while :; do
        got=$(colour_now 512)
        [ "$got" = "$want" ] && return 0
        [ $SECONDS -lt $until ] || break
    done
    fail "at $1, $2 the program wrote $got, wanted $want (pattern $3 at $4, $5)"
}

# pairs_since OFFSET: the distinct colours of the whole pairs written after that byte of
# standard output, one a line.
pairs_since() {
    tail -c +$(($1 + 1)) "$WORK/out" | head -n -1 | pairs | sort -u
}

# reenter X Y N COLUMN ROW: as at, coming back to an output at a new place; and reading by
# reading, from the move on, no colour but the one before it and the one after: never that
# of the place where the pointer last left the output.
reenter() {
    local before want from stray
    before=$(colour_now 512)
    want=$(pattern_colour "$3" "$4" "$5")
    from=$(stat -c %s "$WORK/out")
    at "$@"
    colour_now 512 >/dev/null
    stray=$(pairs_since "$from" | grep -vxF -e "$before" -e "$want" | head -n 3 || true)
    [ -z "$stray" ] || fail "coming back to $1, $2 the program wrote $(echo $stray), between $before and $want"
}

# between X8 Y8 N COLUMN ROW: reenter at X8 / 8, Y8 / 8 of the desktop, a place between two
# pixels (the virtual pointer's extents eight times the desktop's); and then, held still
# there, every reading of the next 64 KiB that colour.
between() {
    local want from stray
    want=$(pattern_colour "$3" "$4" "$5")
    DESKTOP_WIDTH=$((DESKTOP_WIDTH * 8)) DESKTOP_HEIGHT=$((DESKTOP_HEIGHT * 8)) reenter "$@"
    from=$(stat -c %s "$WORK/out")
    colour_now 65536 >/dev/null
    stray=$(pairs_since "$from" | grep -vxF -e "$want" | head -n 3 || true)
    [ -z "$stray" ] || fail "held still at $1 / 8, $2 / 8 the program wrote $(echo $stray) besides $want"
}

# shared_edge: with the 200 % output (HEADLESS-2) laid out left of the 100 % one, at 960, 0, a
# place in the first half of the 200 % output's last column (959.625, 150.125 of the desktop:
# 1919.25, 300.25 there) is rounded onto both outputs' edge pixels (and -0.375, 150.125 onto
# the other's 0, 150). It lies on the 200 % output, and is read there, whichever output the
# pointer comes from.
shared_edge() {
    at 1000 150 0 40 150
    between 7677 1201 1 1919 300
    at 900 150 1 1800 300
    between 7677 1201 1 1919 300
    pass "between the edge pixels of a 200 % output and a 100 % one, the 200 % one's is read"
}

# The two outputs as sway.sh lays them out: HEADLESS-1 at 100 %, HEADLESS-2 at 200 % right
# of it. The program starts with the pointer on the first.
tour_two_outputs() {
    move_to 10 10
    start_here
    wait_for '[ -s "$WORK/out" ]' 20 || fail "the program wrote no colour: $(cat "$WORK/err")"
    # The second output's first visit, at its pixel 0, 0: the compositor sends no position
    # there, a new cursor session's last one being 0, 0.
    at 10 10 0 10 10
    at 1024 0 1 0 0
    for place in "0 0 0 0 0" "1023 767 0 1023 767" "1023 0 0 1023 0" \
        "1024 0 1 0 0" "1025 1 1 2 2" "1983 539 1 1918 1078" "1500 300 1 952 600" \
        "1023 400 0 1023 400" "1024 400 1 0 800" "700 767 0 700 767"; do
        at $place
    done
    pass "every reading is the pixel under the pointer, on both outputs and across their edge"
    for round in 1 2 3 4; do
        at 300 $((300 + round)) 0 300 $((300 + round))
        at 1500 300 1 952 600
        reenter $((320 + round)) 330 0 $((320 + round)) 330
        at 1200 $((200 + round)) 1 352 $((400 + 2 * round))
        at 500 500 0 500 500
        reenter $((1300 + round)) 100 1 $((552 + 2 * round)) 200
    done
    pass "coming back to an output at a new place, no reading is of the place it left"
    expect "$(wc -c <"$WORK/err")" 0 "nothing said on standard error"
}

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
