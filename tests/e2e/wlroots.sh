# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The program on sway, which lets its clients capture outputs themselves
# (ext-image-copy-capture-v1, wlroots 0.19 and later): no portal, no chooser. sway 1.12 runs
# headless from a Debian system of the development suite in a folder (scripts/chroot.sh) on
# this machine's kernel; the program, built here, reaches it through the runtime folder, and
# so does a virtual pointer, the seat's only one. Each output shows a pattern whose every
# pixel says where it lies (swaybg); every reading is checked against the pixel under the
# pointer, across the outputs' edges, at scale 2 and turned.
# Also: a screen recorder capturing with the pointer painted in while the picker reads, and a
# software cursor, with which wlroots says nowhere where the pointer is.
# Run as: bash wlroots.sh PATH-TO-VANTIL PATH-TO-VIRTUAL-POINTER PATH-TO-PAINTED-CAPTURE
# Exits 77 (skipped) where that system has not been made (not root, no network).
. "$(dirname "$0")/../../scripts/chroot.sh"
ROOT=$(vantil_chroot_dir $VANTIL_WLROOTS_SUITE $VANTIL_WLROOTS_PACKAGES)
. "$(dirname "$0")/lib.sh"
POINTER_TOOL=$2
RECORDER=$3
if [ ! -f "$ROOT/.complete" ] || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: no Debian $VANTIL_WLROOTS_SUITE system in $ROOT (scripts/test.sh makes it as root)"
    exit 77
fi

# The pattern of output n (0 or 1): at column x, row y of what it shows, red x % 256, green
# y % 256, blue the high bits of both and n.
pattern_colour() {
    local n=$1 x=$2 y=$3
    printf 'rgb(%d,%d,%d) #%02x%02x%02x\n' $((x % 256)) $((y % 256)) \
        $(((x >> 8) | (y >> 8) << 3 | n << 6)) $((x % 256)) $((y % 256)) \
        $(((x >> 8) | (y >> 8) << 3 | n << 6))
}

# make_pattern N WIDTH HEIGHT FILE: that pattern as a PNG of that size.
make_pattern() {
    /usr/bin/python3 - "$@" <<'EOF'
import struct, sys, zlib
n, width, height, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rows = bytearray()
for y in range(height):
    rows.append(0)
    for x in range(width):
        rows += bytes((x % 256, y % 256, (x >> 8) | (y >> 8) << 3 | n << 6))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 1)))
    f.write(chunk(b"IEND", b""))
EOF
}

# Output 1 (HEADLESS-1) is 1024 x 768 at 0, 0; output 2 is 1920 x 1080 at scale 2, so 960 x 540
# of the desktop, right of it. Each pattern is the size of its output's buffer as shown, so
# that swaybg draws it pixel for pixel.
make_pattern 0 1024 768 "$XDG_RUNTIME_DIR/pattern-1.png"
make_pattern 1 1920 1080 "$XDG_RUNTIME_DIR/pattern-2.png"
make_pattern 0 768 1024 "$XDG_RUNTIME_DIR/pattern-1-turned.png"
cat >"$XDG_RUNTIME_DIR/sway.config" <<'EOF'
output HEADLESS-1 resolution 1024x768 position 0 0 bg /run/vantil/pattern-1.png stretch
output HEADLESS-2 resolution 1920x1080 position 1024 0 scale 2 bg /run/vantil/pattern-2.png stretch
seat * hide_cursor 0
exec swaymsg create_output
EOF

# start_sway ENV...: sway with that environment besides, in a mount namespace of its own, so
# that nothing mounted for it outlives the test (the runtime folder shared with the program,
# /proc, /dev); then the seat's pointer, a virtual one driven through a pipe.
start_sway() {
    rm -f "$XDG_RUNTIME_DIR"/wayland-* "$XDG_RUNTIME_DIR/sway-ipc.sock"
    unshare --mount --propagation private sh -c '
        root=$1 runtime=$2
        shift 2
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
            mkdir -p "$root/run/vantil" && mount --bind "$runtime" "$root/run/vantil" || exit 1
        exec chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR=/run/vantil \
            WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
            SWAYSOCK=/run/vantil/sway-ipc.sock "$@" sway -c /run/vantil/sway.config' \
        sh "$ROOT" "$XDG_RUNTIME_DIR" "$@" >"$WORK/sway.log" 2>&1 &
    SWAY_PID=$!
    PIDS+=($SWAY_PID)
    wait_for '[ -S "$XDG_RUNTIME_DIR/sway-ipc.sock" ] && sway_msg -t get_outputs 2>/dev/null | grep -q HEADLESS-2' 30 \
        || fail "sway did not start with two outputs: $(cat "$WORK/sway.log")"
    WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n 1)
    export WAYLAND_DISPLAY
    start_fed pointer "$POINTER_TOOL" 3 ready
    POINTER_PID=$FED_PID
}

# start_fed NAME PROGRAM FD WORD: PROGRAM with its standard input from a pipe that descriptor
# FD writes to and its output in $WORK/NAME.out, once it has printed WORD; its process in
# FED_PID.
start_fed() {
    rm -f "$WORK/$1.in"
    mkfifo "$WORK/$1.in"
    "$2" <"$WORK/$1.in" >"$WORK/$1.out" 2>&1 &
    FED_PID=$!
    PIDS+=($FED_PID)
    eval "exec $3>\"\$WORK/$1.in\""
    wait_for "grep -q $4 '$WORK/$1.out'" 10 || fail "$2 did not start: $(cat "$WORK/$1.out")"
}

stop_sway() {
    exec 3>&-
    kill "$SWAY_PID" "$POINTER_PID" 2>/dev/null || true
    wait "$SWAY_PID" "$POINTER_PID" 2>/dev/null || true
}

# swaymsg, inside sway's namespace.
sway_msg() {
    nsenter --mount="/proc/$SWAY_PID/ns/mnt" chroot "$ROOT" \
        env SWAYSOCK=/run/vantil/sway-ipc.sock swaymsg "$@"
}

DESKTOP_WIDTH=1984
DESKTOP_HEIGHT=768
move_to() {
    local before
    before=$(grep -c moved "$WORK/pointer.out" || true)
    echo "$1 $2 $DESKTOP_WIDTH $DESKTOP_HEIGHT" >&3
    wait_for "[ \$(grep -c moved '$WORK/pointer.out') -gt $before ]" 10 || fail "the pointer did not move"
}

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

echo "# two outputs, the second at scale 2"
move_to 10 10
start_here
wait_for '[ -s "$WORK/out" ]' 20 || fail "the program wrote no colour: $(cat "$WORK/err")"
for place in "10 10 0 10 10" "0 0 0 0 0" "1023 767 0 1023 767" "1023 0 0 1023 0" \
    "1024 0 1 0 0" "1025 1 1 2 2" "1983 539 1 1918 1078" "1500 300 1 952 600" \
    "1023 400 0 1023 400" "1024 400 1 0 800" "700 767 0 700 767"; do
    at $place
done
pass "every reading is the pixel under the pointer, on both outputs and across their edge"
expect "$(wc -c <"$WORK/err")" 0 "nothing said on standard error"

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
