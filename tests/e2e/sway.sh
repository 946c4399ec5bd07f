# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Sourced after lib.sh by the test and the benchmark that run sway (and by the tests for
# labwc and Mir too): headless, from the Debian system of the development suite in $ROOT
# (scripts/chroot.sh), reached through the runtime folder, with two outputs showing patterns
# whose every pixel says where it lies, and the seat's pointer a virtual one ($POINTER_TOOL,
# tests/virtual_pointer.cpp).

# The pattern of output n (0 or 1): at column x, row y of what it shows, red x % 256, green
# y % 256, blue the high bits of both and n.
pattern_colour() {
    local n=$1 x=$2 y=$3
    printf 'rgb(%d,%d,%d) #%02x%02x%02x\n' $((x % 256)) $((y % 256)) \
        $(((x >> 8) | (y >> 8) << 3 | n << 6)) $((x % 256)) $((y % 256)) \
        $(((x >> 8) | (y >> 8) << 3 | n << 6))
}

# make_pattern N WIDTH HEIGHT FILE [BLOCKS]: that pattern as a PNG of that size; with BLOCKS,
# its rows above that one in blocks of 2 x 2 pixels, each of the colour of its top left pixel.
make_pattern() {
    /usr/bin/python3 - "$@" <<'EOF'
import struct, sys, zlib
n, width, height, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
blocks = int(sys.argv[5]) if len(sys.argv) > 5 else 0
rows = bytearray()
for y in range(height):
    rows.append(0)
    for x in range(width):
        x0, y0 = (x & ~1, y & ~1) if y < blocks else (x, y)
        rows += bytes((x0 % 256, y0 % 256, (x0 >> 8) | (y0 >> 8) << 3 | n << 6))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 1)))
    f.write(chunk(b"IEND", b""))
EOF
}

# sway's outputs and their pictures. Output 1 (HEADLESS-1) is 1024 x 768 at 0, 0; output 2
# is 1920 x 1080 at scale 2, so 960 x 540 of the desktop, right of it. Each pattern is the
# size of its output's buffer as shown, so that swaybg draws it pixel for pixel;
# pattern-1-turned.png is the first output's, turned upright by a quarter.
make_patterns() {
    make_pattern 0 1024 768 "$XDG_RUNTIME_DIR/pattern-1.png"
    make_pattern 1 1920 1080 "$XDG_RUNTIME_DIR/pattern-2.png"
    make_pattern 0 768 1024 "$XDG_RUNTIME_DIR/pattern-1-turned.png"
    cat >"$XDG_RUNTIME_DIR/sway.config" <<'EOF'
output HEADLESS-1 resolution 1024x768 position 0 0 bg /run/vantil/pattern-1.png stretch
output HEADLESS-2 resolution 1920x1080 position 1024 0 scale 2 bg /run/vantil/pattern-2.png stretch
seat * hide_cursor 0
exec swaymsg create_output
EOF
}

# headless_compositor LOG ENV... COMMAND...: a wlroots compositor of the Debian system in $ROOT,
# headless and drawn by pixman, with that environment besides, in a mount namespace of its
# own, so that nothing mounted for it outlives the test (the runtime folder shared with the
# program, /proc, /dev); its output in $WORK/LOG, its process in SWAY_PID.
headless_compositor() {
    local log=$1
    shift
    unshare --mount --propagation private sh -c '
        root=$1 runtime=$2
        shift 2
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
            mkdir -p "$root/run/vantil" && mount --bind "$runtime" "$root/run/vantil" || exit 1
        exec chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR=/run/vantil \
            WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "$@"' \
        sh "$ROOT" "$XDG_RUNTIME_DIR" "$@" >"$WORK/$log" 2>&1 &
    SWAY_PID=$!
    PIDS+=($SWAY_PID)
}

# seat_pointer: the compositor's socket in WAYLAND_DISPLAY, then the seat's pointer, a virtual
# one driven through a pipe.
seat_pointer() {
    WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n 1)
    export WAYLAND_DISPLAY
    start_fed pointer "$POINTER_TOOL" 3 ready
    POINTER_PID=$FED_PID
}

# start_sway ENV...: sway with that environment besides, and the seat's pointer.
start_sway() {
    rm -f "$XDG_RUNTIME_DIR"/wayland-* "$XDG_RUNTIME_DIR/sway-ipc.sock"
    headless_compositor sway.log SWAYSOCK=/run/vantil/sway-ipc.sock "$@" \
        sway -c /run/vantil/sway.config
    wait_for '[ -S "$XDG_RUNTIME_DIR/sway-ipc.sock" ] && sway_msg -t get_outputs 2>/dev/null | grep -q HEADLESS-2' 30 \
        || fail "sway did not start with two outputs: $(cat "$WORK/sway.log")"
    seat_pointer
}

# start_fed NAME PROGRAM FD WORD [ARG...]: PROGRAM (with those arguments) with its standard
# input from a pipe that descriptor FD writes to and its output in $WORK/NAME.out, once it has
# printed WORD; its process in FED_PID.
start_fed() {
    rm -f "$WORK/$1.in"
    mkfifo "$WORK/$1.in"
    "$2" "${@:5}" <"$WORK/$1.in" >"$WORK/$1.out" 2>&1 &
    FED_PID=$!
    PIDS+=($FED_PID)
    eval "exec $3>\"\$WORK/$1.in\""
    wait_for "grep -q $4 '$WORK/$1.out'" 10 || fail "$2 did not start: $(cat "$WORK/$1.out")"
}

# start_labwc: labwc, headless, with the same two outputs as sway's, laid out with wlr-randr
# (labwc has no swaymsg) and their patterns drawn by swaybg, both started by labwc itself;
# then the seat's pointer. Its process is SWAY_PID too, so that stop_sway ends it.
start_labwc() {
    rm -f "$XDG_RUNTIME_DIR"/wayland-* "$XDG_RUNTIME_DIR/labwc-ready"
    printf '%s\n' \
        'wlr-randr --output HEADLESS-1 --custom-mode 1024x768 --pos 0,0 \' \
        '    --output HEADLESS-2 --custom-mode 1920x1080 --scale 2 --pos 1024,0 || exit 1' \
        'swaybg -o HEADLESS-1 -i /run/vantil/pattern-1.png -m stretch &' \
        'swaybg -o HEADLESS-2 -i /run/vantil/pattern-2.png -m stretch &' \
        'wlr-randr >/run/vantil/labwc-ready' >"$XDG_RUNTIME_DIR/labwc-start"
    headless_compositor labwc.log WLR_HEADLESS_OUTPUTS=2 labwc -s "sh /run/vantil/labwc-start"
    wait_for 'grep -q "Scale: 2" "$XDG_RUNTIME_DIR/labwc-ready" 2>/dev/null' 30 \
        || fail "labwc did not start with two outputs: $(cat "$WORK/labwc.log")"
    seat_pointer
}

# start_mir [LEFT]: Mir's own shell (miral-shell), headless on its virtual outputs, with the
# same two outputs as sway's (Virtual-1 and Virtual-2; with LEFT, the 200 % one left of the
# other, at 0, 0, as the wlroots test lays them out for its shared edge), told to offer the
# capture and layer-shell globals, which it offers only when asked; their patterns drawn by
# swaybg; then the seat's pointer. Its process is SWAY_PID too, so that stop_sway ends it. Mir
# draws a software cursor here (its virtual outputs have no cursor plane).
start_mir() {
    local first="[0, 0]" second="[1024, 0]" output
    [ -z "${1:-}" ] || first="[960, 0]" second="[0, 0]"
    rm -f "$XDG_RUNTIME_DIR"/wayland-*
    cat >"$XDG_RUNTIME_DIR/mir.display" <<EOF
layouts:
  default:
    cards:
    - card-id: 0
      Virtual-1:
        mode: 1024x768@60.0
        position: $first
        scale: 1
      Virtual-2:
        mode: 1920x1080@60.0
        position: $second
        scale: 2
EOF
    headless_compositor mir.log HOME=/run/vantil WAYLAND_DISPLAY=wayland-mir miral-shell \
        --console-provider=none --platform-display-libs=mir:virtual \
        --virtual-output=1024x768 --virtual-output=1920x1080 \
        --display-config=static=/run/vantil/mir.display \
        --add-wayland-extensions=ext_image_copy_capture_manager_v1:ext_output_image_capture_source_manager_v1:zwlr_virtual_pointer_manager_v1:zwlr_layer_shell_v1
    wait_for '[ -S "$XDG_RUNTIME_DIR/wayland-mir" ] && grep -q "Scaling factor: 2" "$WORK/mir.log"' 30 \
        || fail "Mir did not start with an output at 200 %: $(cat "$WORK/mir.log")"
    for output in 1 2; do
        in_compositor env XDG_RUNTIME_DIR=/run/vantil WAYLAND_DISPLAY=wayland-mir swaybg \
            -o "Virtual-$output" -i "/run/vantil/pattern-$output.png" -m stretch \
            >"$WORK/swaybg-$output.log" 2>&1 &
        PIDS+=($!)
    done
    seat_pointer
}

# start_hyprland [THEME]: Hyprland, with the same two outputs as sway's, headless outputs of
# its own (HL-1 and HL-2, made at its start and laid out by its monitor rules), their
# patterns drawn by swaybg, the pointer from the Xcursor theme THEME in
# $XDG_RUNTIME_DIR/icons where given; then the seat's pointer. Hyprland runs only on a
# backend of a host compositor, here a headless labwc: nested so, its own outputs commit a
# frame at every move of the pointer, which is when it tells cursor sessions where the
# pointer is (on the host's output it would tell them once). Both render with OpenGL ES on
# Mesa's software driver through the stand-in render node (standin_render_node.cpp, built
# there for them), preloaded; headless outputs have no cursor plane, so Hyprland draws the
# pointer into every frame. It runs as root only when told it may, and it and its helpers
# run in a PID namespace of their own: its helpers ignore SIGTERM and spin once it has gone,
# and ending the namespace ends them all. Hyprland's process is SWAY_PID, for in_compositor;
# stop_hyprland ends them.
start_hyprland() {
    local theme=${1:-default}
    rm -rf "$XDG_RUNTIME_DIR"/wayland-* "$XDG_RUNTIME_DIR/hypr"
    cp "$(dirname "${BASH_SOURCE[0]}")/../standin_render_node.cpp" "$XDG_RUNTIME_DIR/standin.cpp"
    cat >"$XDG_RUNTIME_DIR/hyprland.conf" <<EOF
debug {
    disable_logs = false
}
monitor = HL-1, 1024x768@60, 0x0, 1
monitor = HL-2, 1920x1080@60, 1024x0, 2
cursor {
    no_hardware_cursors = true
    hide_on_key_press = false
    inactive_timeout = 0
}
animations {
    enabled = false
}
misc {
    disable_hyprland_logo = true
    disable_splash_rendering = true
    force_default_wallpaper = 0
}
xwayland {
    enabled = false
}
ecosystem {
    no_update_news = true
    no_donation_nag = true
}
env = XCURSOR_THEME,$theme
env = XCURSOR_SIZE,24
exec-once = hyprctl output create headless HL-1; hyprctl output create headless HL-2
EOF
    cat >"$XDG_RUNTIME_DIR/hyprland-start" <<EOF
set -e
mkdir -m 700 /tmp/host
g++ -shared -fPIC -O1 -o /tmp/standin.so /run/vantil/standin.cpp -I/usr/include/libdrm -ldl
export LD_PRELOAD=/tmp/standin.so MESA_LOADER_DRIVER_OVERRIDE=kms_swrast GBM_ALWAYS_SOFTWARE=1
XDG_RUNTIME_DIR=/tmp/host WLR_BACKENDS=headless WLR_RENDERER=gles2 WLR_RENDERER_ALLOW_SOFTWARE=1 \\
    WLR_RENDER_DRM_DEVICE=/dev/full WLR_LIBINPUT_NO_DEVICES=1 labwc >/run/vantil/labwc.log 2>&1 &
while [ ! -S /tmp/host/wayland-0 ]; do sleep 0.05; done
export XCURSOR_THEME=$theme XCURSOR_SIZE=24 XCURSOR_PATH=/run/vantil/icons
exec env WAYLAND_DISPLAY=/tmp/host/wayland-0 Hyprland --i-am-really-stupid -c /run/vantil/hyprland.conf
EOF
    unshare --mount --pid --fork --kill-child=SIGKILL --propagation private sh -c '
        root=$1 runtime=$2
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
            mount -t tmpfs tmpfs "$root/tmp" && mkdir -p "$root/run/vantil" &&
            mount --bind "$runtime" "$root/run/vantil" || exit 1
        exec chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR=/run/vantil \
            sh /run/vantil/hyprland-start' \
        sh "$ROOT" "$XDG_RUNTIME_DIR" >"$WORK/hyprland.log" 2>&1 &
    HYPRLAND_NAMESPACE=$!
    # The namespace's first process becomes Hyprland.
    wait_for 'SWAY_PID=$(pgrep -P "$HYPRLAND_NAMESPACE") && [ "$(cat /proc/$SWAY_PID/comm)" = Hyprland ] && ls "$XDG_RUNTIME_DIR"/hypr/*/.socket.sock >/dev/null 2>&1' 60 \
        || fail "Hyprland did not start: $(tail -n 20 "$WORK/hyprland.log") $(tail -n 5 "$XDG_RUNTIME_DIR/labwc.log" 2>/dev/null)"
    HYPRLAND_INSTANCE_SIGNATURE=$(basename "$(dirname "$(ls "$XDG_RUNTIME_DIR"/hypr/*/.socket.sock)")")
    wait_for 'hyprland_msg monitors 2>/dev/null | grep -q "^Monitor HL-2"' 60 \
        || fail "Hyprland did not start with two outputs: $(hyprland_msg monitors 2>&1) $(tail -n 20 "$WORK/hyprland.log")"
    local output socket
    socket=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n 1)
    for output in 1 2; do
        in_compositor env XDG_RUNTIME_DIR=/run/vantil WAYLAND_DISPLAY="$socket" swaybg \
            -o "HL-$output" -i "/run/vantil/pattern-$output.png" -m stretch \
            >"$WORK/swaybg-$output.log" 2>&1 &
        PIDS+=($!)
    done
    wait_for '[ "$(hyprland_msg layers 2>/dev/null | grep -c "namespace: wallpaper")" -eq 2 ]' 30 \
        || fail "swaybg drew no picture on Hyprland's outputs: $(hyprland_msg layers 2>&1) $(cat "$WORK"/swaybg-*.log)"
    seat_pointer
}

# hyprctl, inside Hyprland's namespace.
hyprland_msg() {
    in_compositor env XDG_RUNTIME_DIR=/run/vantil \
        HYPRLAND_INSTANCE_SIGNATURE="$HYPRLAND_INSTANCE_SIGNATURE" hyprctl "$@"
}

stop_hyprland() {
    exec 3>&-
    if [ -n "${HYPRLAND_NAMESPACE:-}" ]; then
        kill -KILL "$HYPRLAND_NAMESPACE" 2>/dev/null || true
        wait "$HYPRLAND_NAMESPACE" 2>/dev/null || true
        HYPRLAND_NAMESPACE=
    fi
    kill "${POINTER_PID:-}" 2>/dev/null || true
    wait "${POINTER_PID:-}" 2>/dev/null || true
}

stop_sway() {
    exec 3>&-
    kill "$SWAY_PID" "$POINTER_PID" 2>/dev/null || true
    wait "$SWAY_PID" "$POINTER_PID" 2>/dev/null || true
}

# COMMAND... in the compositor's namespace and Debian system. Its root is taken from the
# compositor itself: entering a mount namespace puts a process at that namespace's own root,
# which is not this machine's where this machine is itself a chroot, so $ROOT would not be
# found there. Where the compositor has a PID namespace of its own (Hyprland), in that one
# too: its /proc shows that namespace's processes, and a process of another has no
# /proc/self there (GLib's image loaders, swaybg's, fail without it).
in_compositor() {
    local pid=()
    [ "$(readlink "/proc/$SWAY_PID/ns/pid")" = "$(readlink /proc/self/ns/pid)" ] \
        || pid=(--pid="/proc/$SWAY_PID/ns/pid")
    nsenter --mount="/proc/$SWAY_PID/ns/mnt" "${pid[@]}" --root="/proc/$SWAY_PID/root" \
        --wd="/proc/$SWAY_PID/root" "$@"
}

# swaymsg, inside sway's namespace.
sway_msg() {
    in_compositor env SWAYSOCK=/run/vantil/sway-ipc.sock swaymsg "$@"
}

# wlr-randr, as a client of labwc (or any compositor) in its namespace.
labwc_randr() {
    in_compositor env XDG_RUNTIME_DIR=/run/vantil WAYLAND_DISPLAY="$WAYLAND_DISPLAY" wlr-randr "$@"
}

DESKTOP_WIDTH=1984
DESKTOP_HEIGHT=768
move_to() {
    local before
    before=$(grep -c moved "$WORK/pointer.out" || true)
    echo "$1 $2 $DESKTOP_WIDTH $DESKTOP_HEIGHT" >&3
    wait_for "[ \$(grep -c moved '$WORK/pointer.out') -gt $before ]" 10 || fail "the pointer did not move"
}
