# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The program on Debian 13's Xwayland (24.1), which names its RandR outputs after the
# compositor's ("headless" under weston) and carries the XWAYLAND extension instead: weston
# headless with Xwayland, run from a Debian 13 system in a folder (scripts/chroot.sh) on this
# machine's kernel; the program, built here, reaches its X server through the abstract
# socket and its Wayland socket through the runtime folder. The session has no portal, so
# the program must say so, once, having taken the session for Wayland; a plain X server
# would have it read the screen and fail at every pixel.
# Run as: bash xwayland.sh PATH-TO-VANTIL
# Exits 77 (skipped) where the Debian 13 system has not been made (not root, no network).
# Found in the user's cache before lib.sh gives the test a home of its own.
. "$(dirname "$0")/../../scripts/chroot.sh"
ROOT=$(vantil_chroot_dir trixie $VANTIL_TRIXIE_PACKAGES)
. "$(dirname "$0")/lib.sh"
if [ ! -f "$ROOT/.complete" ] || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: no Debian 13 system in $ROOT (scripts/test.sh makes it as root)"
    exit 77
fi

# weston in a mount namespace of its own, so that nothing mounted for it outlives the test:
# the runtime folder shared with the program, /proc, /dev, and this machine's /tmp, where X
# servers keep their locks and sockets (so Xwayland takes a display that no other server
# here has).
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
unshare --mount --propagation private sh -c '
    root=$1 runtime=$2
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
        mount --bind /tmp "$root/tmp" && mkdir -p "$root/run/vantil" &&
        mount --bind "$runtime" "$root/run/vantil" || exit 1
    exec chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR=/run/vantil \
        weston --backend=headless --renderer=pixman --width=800 --height=600 --xwayland \
        --socket=vantil-test --idle-time=0 --log=/run/vantil/weston.log' \
    sh "$ROOT" "$XDG_RUNTIME_DIR" >"$WORK/weston.out" 2>&1 &
PIDS+=($!)
wait_for 'grep -qs "xserver listening on display" "$XDG_RUNTIME_DIR/weston.log"' 30 \
    || fail "weston did not start Xwayland: $(cat "$WORK/weston.out" "$XDG_RUNTIME_DIR/weston.log" 2>/dev/null)"
DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$XDG_RUNTIME_DIR/weston.log")
export DISPLAY
wait_for 'xdpyinfo >/dev/null 2>&1' 30 || fail "Xwayland does not answer on $DISPLAY"
extensions=$(xdpyinfo -queryExtensions)
outputs=$(xrandr | awk '/ connected/ { print $1 }')
grep -q '^ *XWAYLAND ' <<<"$extensions" || fail "this Xwayland has no XWAYLAND extension"
! grep -q '^XWAYLAND' <<<"$outputs" || fail "this Xwayland still names its outputs XWAYLAND..."
pass "Debian 13's Xwayland: the XWAYLAND extension, outputs named $outputs"

# start_here ENV...: the program with standard output and error into $WORK, on a session bus
# that leads nowhere, until it has said something.
start_here() {
    # Emptied here, not only by the program's redirection, which its shell makes later: the
    # wait below would otherwise find the last run's line.
    : >"$WORK/out"
    : >"$WORK/err"
    env "$@" DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" "$VANTIL" >"$WORK/out" 2>"$WORK/err" &
    VANTIL_PID=$!
    PIDS+=($VANTIL_PID)
    wait_for '[ -s "$WORK/err" ]' 20 || fail "the program said nothing"
}

no_portal='^vantil: This Wayland session does not let programs read the screen, and no desktop portal (xdg-desktop-portal) answers'
for how in "as the session starts it" "through sudo, the environment saying nothing"; do
    echo "# $how"
    if [ "$how" = "as the session starts it" ]; then
        start_here WAYLAND_DISPLAY=vantil-test XDG_SESSION_TYPE=wayland
    else
        start_here -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE
    fi
    grep -q "$no_portal" "$WORK/err" || fail "standard error does not say why: $(cat "$WORK/err")"
    pass "the session is taken for Wayland and the missing portal is said"
    sleep 1
    expect "$(wc -l <"$WORK/err")" 1 "one line on standard error, no failed X read"
    expect "$(wc -c <"$WORK/out")" 0 "no colour is made up"
    kill -TERM "$VANTIL_PID"
    expect_end "the program ends with status 0"
done
