# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The program in a Wayland session, where X programs run in Xwayland: weston with Xwayland,
# inside an X server of the test's own (weston's X11 back end: it takes the mouse and the
# keyboard from there, where the headless back end has none). Xwayland shows an X program
# no pixel but its own, so the screen could come only from a desktop portal, and weston has
# none: the program says so, once, and goes on working; so it does where the session bus is
# there but no portal answers on it. (gnome.sh has a portal.)
# Run as: bash wayland.sh PATH-TO-VANTIL
. "$(dirname "$0")/lib.sh"

start_x 24 nowm
OUTER_DISPLAY=$DISPLAY

echo "# a rootful X server in a Wayland session"
# Reads work there: nothing changes.
xsetroot -solid '#87ceeb'
start_vantil --env WAYLAND_DISPLAY=wayland-0 --env XDG_SESSION_TYPE=wayland
expect "$(colour_now)" "rgb(135,206,235) #87ceeb" "the readings are the screen's"
expect "$(windows_named Vantil | wc -l)" 1 "no message at the window"
kill "$VANTIL_PID"
expect_end "the program ends with status 0"
expect "$(grep -c 'read the screen' "$WORK/err")" 0 "nothing said of reading on standard error"

echo "# Xwayland"
# The mouse and the keyboard, on weston's window; its output lies at 0, 0 there, so the
# places are those of the Wayland desktop.
outer() {
    DISPLAY=$OUTER_DISPLAY xdotool "$@"
}

# No panel: a stray click (below) then lands on the background, not on a launcher.
printf '[shell]\npanel-position=none\n' >"$WORK/weston.ini"
# An output smaller than the X screen, so that the pointer can leave weston's window.
weston --backend=x11-backend.so --use-pixman --width=800 --height=600 --config="$WORK/weston.ini" \
    --xwayland --socket=vantil-test --idle-time=0 --log="$WORK/weston.log" &
PIDS+=($!)
wait_for 'grep -qs "xserver listening on display" "$WORK/weston.log"' 20 \
    || fail "weston did not start Xwayland: $(cat "$WORK/weston.log")"
DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$WORK/weston.log")
export DISPLAY
mkdir -p "$HOME/Desktop"

# Without WAYLAND_DISPLAY and XDG_SESSION_TYPE, as through sudo: the X server tells. A
# session bus where no portal answers (none at all: the address leads nowhere, so nothing is
# started on demand either).
start_vantil --unset WAYLAND_DISPLAY --unset XDG_SESSION_TYPE \
    --env DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
wait_for '[ "$(windows_named Vantil | wc -l)" = 2 ]' || fail "no message at the window"
# The message is the one of the two that stands for the other (WM_TRANSIENT_FOR).
for id in $(windows_named Vantil); do
    xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'window id' && box=$id || main=$id
done
sleep 1
expect "$(windows_named Vantil | wc -l)" 2 "one message at the window, titled Vantil"
expect "$(wc -l <"$WORK/err")" 1 "one line on standard error"
grep -q '^vantil: This Wayland session does not let programs read the screen, and no desktop portal (xdg-desktop-portal) answers' "$WORK/err" \
    || fail "standard error does not say why: $(cat "$WORK/err")"
pass "standard error says that the session lets no program read the screen, and no portal answers"
expect "$(wc -c <"$WORK/out")" 0 "no colour is made up"

# The client area of window $1 once weston has placed it: it may move a new window after
# mapping it.
placed_area() {
    local before= now
    for _ in $(seq 50); do
        now=$(client_area "$1")
        [ "$now" = "$before" ] && { echo "$now"; return; }
        before=$now
        sleep 0.2
    done
    fail "window $1 did not settle"
}

# click_until CONDITION X Y: a click at X, Y of the desktop, once the pointer is there,
# until CONDITION holds. Weston's X11 back end now and then loses the pointer's place and
# takes a click for one at 0, 0 (a real seat does not): so the pointer first leaves weston's
# window and comes back in, which tells weston its place anew, and a lost click is repeated.
click_until() {
    local x=$2 y=$3 tries
    for tries in 1 2 3; do
        outer mousemove 1000 700
        sleep 0.2
        outer mousemove "$x" "$y"
        wait_for '[ "$(outer getmouselocation | cut -d" " -f1-2)" = "x:$x y:$y" ]' \
            || fail "the pointer did not reach $x, $y"
        sleep 0.2
        outer click 1
        wait_for "$1" 3 && return 0
    done
    return 1
}

# click_at ID X Y CONDITION: click_until CONDITION at X, Y in the client area of window ID.
click_at() {
    local area
    IFS=, read -r -a area <<<"$(placed_area "$1")"
    click_until "$4" $((area[0] + $2)) $((area[1] + $3))
}
# Weston draws the frames of X windows: the close button's middle lies 14 pixels left of
# the client area's right edge and 14 above its top.
close_by_frame() {
    local area
    IFS=, read -r -a area <<<"$(placed_area "$1")"
    click_until "$2" $((area[0] + area[2] - 14)) $((area[1] - 14))
}

# focused ID: window ID has the keyboard (weston's window manager gives an X window the X
# input focus when it activates it).
focused() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# Enter, once a click has given the message the keyboard.
click_at "$box" 100 20 'focused "$box"' || fail "a click did not give the message the keyboard"
outer key Return
wait_for '[ "$(windows_named Vantil)" = "$main" ]' || fail "Enter did not close the message"
pass "Enter closes the message"

click_at "$main" 45 100 '[ -n "$(windows_named Help)" ]' \
    || fail "a click on Help opened no help window"
pass "Help opens a help window"
close_by_frame "$(windows_named Help)" '[ -z "$(windows_named Help)" ]' \
    || fail "the help window did not close"

click_at "$main" 60 30 'focused "$main"' || fail "a click did not give the window the keyboard"
outer key e
sleep 1
expect "$(ls -A "$HOME/Desktop")" "" "E with nothing saved writes no file"
expect "$(windows_named Complete)$(windows_named Vantil | grep -vx "$main")" "" \
    "E with nothing saved opens no window"
sleep 1
expect "$(wc -l <"$WORK/err")" 1 "the failure is still said only once"

close_by_frame "$main" '! kill -0 "$VANTIL_PID" 2>/dev/null' || fail "the window did not close"
expect_end "closing the window ends the program with status 0"

echo "# a session bus on which no portal answers"
# A bus of the test's own that starts nothing on demand: the portal's name has no owner.
cat >"$WORK/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$WORK/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$WORK/bus.conf" --nofork --nopidfile 2>"$WORK/dbus.log" &
PIDS+=($!)
wait_for '[ -S "$WORK/bus" ]' || fail "no session bus: $(cat "$WORK/dbus.log")"
start_vantil --unset WAYLAND_DISPLAY --unset XDG_SESSION_TYPE \
    --env DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/bus"
wait_for '[ -s "$WORK/err" ]' || fail "nothing was said"
grep -q '^vantil: This Wayland session does not let programs read the screen, and no desktop portal (xdg-desktop-portal) answers' "$WORK/err" \
    || fail "standard error does not say why: $(cat "$WORK/err")"
pass "a bus without a portal is said as no portal"
expect "$(wc -c <"$WORK/out")" 0 "no colour is made up"
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
