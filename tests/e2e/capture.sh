# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Sourced after lib.sh by the tests of compositors that let their clients capture outputs
# themselves (sway, labwc, Mir), with ROOT (the Debian forky system they run from) and
# POINTER_TOOL set: the test skipped without that system, sway.sh's compositors and pointer,
# the patterns of their two outputs, the program started on one of them, and its readings
# checked against those patterns, place by place and reading by reading.
if [ ! -f "$ROOT/.complete" ] || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: no Debian forky system in $ROOT (scripts/test.sh makes it as root)"
    exit 77
fi
. "$(dirname "${BASH_SOURCE[0]}")/sway.sh"
make_patterns

# start_here ENV...: the program on the compositor, with no window of its own there
# (offscreen), a session bus that leads nowhere (no portal is asked), until it writes colours.
start_here() {
    : >"$WORK/out"
    : >"$WORK/err"
    env -u DISPLAY QT_QPA_PLATFORM=offscreen XDG_SESSION_TYPE=wayland \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" "$@" "$VANTIL" >"$WORK/out" 2>"$WORK/err" &
    VANTIL_PID=$!
    PIDS+=($VANTIL_PID)
}

# writes N COLUMN ROW: the program writes pattern N's colour at COLUMN, ROW (within 15 s:
# after an output changes, swaybg draws it anew); else, what it writes.
writes() {
    local want got= until=$((SECONDS + 15))
    want=$(pattern_colour "$1" "$2" "$3")
    while :; do
        got=$(colour_now 512)
        [ "$got" = "$want" ] && return 0
        [ $SECONDS -lt $until ] || break
    done
    echo "$got"
    return 1
}

# at X Y N COLUMN ROW: with the pointer at X, Y of the desktop, the program writes pattern N's
# colour at COLUMN, ROW.
at() {
    local got
    move_to "$1" "$2"
    got=$(writes "$3" "$4" "$5") \
        || fail "at $1, $2 the program wrote $got, wanted $(pattern_colour "$3" "$4" "$5") (pattern $3 at $4, $5)"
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

# shared_edge: with the 200 % output (the second) laid out left of the 100 % one, at 960, 0, a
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

# The two outputs as sway.sh lays them out: the first at 100 %, the second at 200 % right of
# it. The program starts with the pointer on the first.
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

