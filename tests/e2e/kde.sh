# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The program in a KDE Plasma Wayland session, headless and private: a D-Bus session bus,
# kwin with virtual outputs, PipeWire with WirePlumber, and the desktop portal with KDE's back
# end, all of the test's own. kwin 6 casts a screen only when it composites with OpenGL, and
# offers OpenGL only on a DRM render node, which these machines lack: it renders on Mesa's
# software driver through the test's stand-in for one (standin_render_node.cpp), preloaded.
# The screen is a window of known stripes over each output; the pointer is moved and the
# portal's chooser answered (an output's card, then Return) through kwin's fake input
# (kwin_pointer.cpp), and kwin's own screenshots say where the chooser is.
#
# kwin 6.3 draws the pointer into the pictures it casts here (virtual outputs have no hardware
# cursor); kwin 6.7 does not (seen). With Breeze's arrow, opaque at its tip, the pixel under the
# pointer is then the pointer's own: the program must read no colour there and say why, once;
# on 6.7 it must read exactly. With a ring whose middle is clear (ring_cursor.py), every place
# must read exactly, reading by reading, on both.
# Run as: bash kde.sh PATH-TO-VANTIL PATH-TO-WAYLAND-CANVAS PATH-TO-KWIN-POINTER PATH-TO-STANDIN
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/desktop.sh"
CANVAS=$(readlink -f "$2")
POINTER=$(readlink -f "$3")
STANDIN=$(readlink -f "$4")
SHOT="$(dirname "$(readlink -f "$0")")/kwin_shot.py"
RING="$(dirname "$(readlink -f "$0")")/ring_cursor.py"
PPM="$(dirname "$(readlink -f "$0")")/ppm.py"
export XDG_CURRENT_DESKTOP=KDE
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS

# stop_kde: ends what start_kde started, and what the session's bus started for it.
stop_kde() {
    { exec 7>&-; } 2>/dev/null || true
    end_session
}
trap 'trap - ERR; set +e; stop_kde; cleanup' EXIT

# start_kde OUTPUTS CURSOR [SCALE]: a session bus, kwin with OUTPUTS of 1024 x 768 side by side
# (kwin's virtual outputs Virtual-0, Virtual-1, ...; the second at SCALE where given) and the
# pointer theme CURSOR (breeze_cursors or ring), PipeWire, the canvas, and the pointer. With
# XWAYLAND set, kwin's Xwayland too, named by XWAYLAND_ENV. kwin's shake effect (a pointer
# shaken is drawn larger for a while) is off unless SHAKE is set: the test's quick hops would
# set it off now and then.
start_kde() {
    OUTPUTS=$1
    SCALE_1=${3:-1}
    start_session_bus
    # kwin starts the portal through the bus as soon as it runs, and the portal its KDE back
    # end: both need to find kwin, and the back end's chooser Qt's Wayland plugin.
    dbus-update-activation-environment WAYLAND_DISPLAY=vantil-test XDG_CURRENT_DESKTOP=KDE \
        QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR HOME
    mkdir -p "$HOME/.config" "$HOME/.local/share/icons"
    # Without the edge barrier, a pointer moved onto the next output goes there at once.
    printf '[EdgeBarrier]\nEdgeBarrier=0\nCornerBarrier=false\n[Plugins]\nshakecursorEnabled=%s\n' \
        "$([ -n "${SHAKE:-}" ] && echo true || echo false)" >"$HOME/.config/kwinrc"
    # Windows shown at once, not grown by an effect.
    printf '[KDE]\nAnimationDurationFactor=0\n' >"$HOME/.config/kdeglobals"
    local theme=$2
    if [ "$theme" = ring ]; then
        /usr/bin/python3 "$RING" "$HOME/.local/share/icons/ring"
    fi
    printf '[Mouse]\ncursorTheme=%s\ncursorSize=24\n' "$theme" >"$HOME/.config/kcminputrc"
    # For the windows too: a client sets the pointer's image over its own surfaces.
    export XCURSOR_THEME=$theme XCURSOR_SIZE=24 XCURSOR_PATH="$HOME/.local/share/icons:/usr/share/icons"
    start_pipewire
    # The permission checks off let the test's pointer use fake input, the portal's back end
    # kwin's screen cast and the test kwin's screenshots, none of which has the desktop file
    # that grants them in a Plasma session.
    env LD_PRELOAD="$STANDIN" MESA_LOADER_DRIVER_OVERRIDE=kms_swrast GBM_ALWAYS_SOFTWARE=1 \
        KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
        QT_LOGGING_RULES='kwin_core.debug=true' \
        kwin_wayland --virtual --socket vantil-test --no-lockscreen --no-global-shortcuts \
        --output-count "$OUTPUTS" --width 1024 --height 768 ${XWAYLAND:+--xwayland} \
        >"$WORK/kwin.log" 2>&1 &
    SESSION_PIDS+=($!)
    wait_for '[ -S "$XDG_RUNTIME_DIR/vantil-test" ]' 20 || fail "kwin did not start: $(cat "$WORK/kwin.log")"
    export WAYLAND_DISPLAY=vantil-test
    wait_for 'grep -q "compositing has been successfully initialized" "$WORK/kwin.log"' 20 \
        || fail "kwin did not composite: $(tail -n 20 "$WORK/kwin.log")"
    grep -q "OpenGL compositing has been successfully initialized" "$WORK/kwin.log" \
        || fail "kwin composites without OpenGL, so it casts no screen: the stand-in render node did not serve ($(grep -i -E 'opengl|egl|drm' "$WORK/kwin.log" | tail -n 5))"
    if [ -n "${XWAYLAND:-}" ]; then
        # kwin starts Xwayland once its socket is there, and gives its clients the display's
        # authority in a file of its runtime folder where it keeps one.
        wait_for 'ls /tmp/.X11-unix/X* >/dev/null 2>&1' 20 \
            || fail "kwin started no Xwayland: $(grep -i xwayland "$WORK/kwin.log" | tail -n 5)"
        XWAYLAND_ENV=(DISPLAY=":$(ls /tmp/.X11-unix | sed -n 's/^X//p' | sort -n | tail -n 1)")
        local authority
        authority=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'xauth_*' | head -n 1)
        [ -z "$authority" ] || XWAYLAND_ENV+=(XAUTHORITY="$authority")
    fi
    if [ -n "${3:-}" ]; then
        kscreen-doctor "output.Virtual-1.scale.$3" >"$WORK/kscreen.log" 2>&1 \
            || fail "kscreen-doctor could not scale output 1: $(cat "$WORK/kscreen.log")"
    fi
    rm -f "$WORK/pointer" "$WORK/pointer.out"
    mkfifo "$WORK/pointer"
    "$POINTER" <"$WORK/pointer" >"$WORK/pointer.out" 2>"$WORK/pointer.err" &
    SESSION_PIDS+=($!)
    exec 7>"$WORK/pointer"
    wait_for 'grep -q ready "$WORK/pointer.out"' 20 || fail "the pointer did not start: $(cat "$WORK/pointer.err")"
    QT_QPA_PLATFORM=wayland "$CANVAS" >"$WORK/canvas.log" 2>&1 &
    SESSION_PIDS+=($!)
    wait_for 'grep -qs shown "$WORK/canvas.log"' 20 || fail "the canvas did not show: $(cat "$WORK/canvas.log")"
}

# point COMMAND: one command of the pointer's (X Y, click, key CODE), once kwin has taken it.
point() {
    local answered
    answered=$(grep -c . "$WORK/pointer.out" || true)
    echo "$*" >&7
    wait_for "[ \$(grep -c . '$WORK/pointer.out') -gt $answered ]" 20 || fail "the pointer did not answer $*"
}

# within SECONDS CONDITION: as wait_for, but up to a deadline: where CONDITION takes a
# screenshot and looks at it, each try takes a while, the longer the busier the machine, and
# wait_for, which counts tries, would wait many times SECONDS.
within() {
    local until=$((SECONDS + $1))
    until eval "$2"; do
        [ $SECONDS -lt $until ] || return 1
        sleep 0.05
    done
}

# points PLACE...: the pointer moved to each PLACE ("X Y") in turn, sent one straight after the
# other, as a quick hand moves it, and then taken by kwin.
points() {
    local answered
    answered=$(grep -c . "$WORK/pointer.out" || true)
    printf '%s\n' "$@" >&7
    wait_for "[ \$(grep -c . '$WORK/pointer.out') -ge $((answered + $#)) ]" 20 \
        || fail "the pointer did not answer $# moves"
}

# shot OUTPUT FILE: a screenshot of kwin's output OUTPUT (Virtual-0, ...) in its own pixels.
shot() {
    /usr/bin/python3 "$SHOT" "$1" "$2" "${3:-}" 2>"$WORK/shot.err"
}

# pixel FILE X Y: the colour of screenshot FILE at X, Y, as "#rrggbb".
pixel() {
    /usr/bin/python3 "$PPM" pixel "$@"
}

# chooser_on: the output that the portal's chooser shows on, and where its face begins there in
# that output's pixels, as "OUTPUT X Y", its screenshot in $WORK/chooser.ppm; empty where it
# shows on none. kwin opens it on the output it takes for the active one: the first, mostly,
# but on two busy cores it was seen on the second, drawn at 200 % there.
chooser_on() {
    local output at
    for ((output = 0; output < OUTPUTS; output++)); do
        shot "Virtual-$output" "$WORK/chooser.ppm" || continue
        at=$(/usr/bin/python3 "$PPM" face "$WORK/chooser.ppm")
        [ -z "$at" ] || {
            echo "$output $at"
            return
        }
    done
}

# choose OUTPUT...: in the portal's chooser, once it shows, the card of each OUTPUT (0, 1)
# ticked, then Return; the pointer is left at 100, 100 (at $CHOOSE_AT where set). Each card has a check box
# at its top right; in reading order, kwin 6.3's chooser has a card for a new virtual output,
# one for a region, then one per output, and with two outputs or more one for the full
# workspace first; kwin 6.7's has one per output first, then the virtual output and the region.
choose() {
    local at= last= x y output box tries ticked on first=0 scale=1
    if [ "${KWIN_VERSION%.*}" = 6.3 ]; then
        first=2
        [ "$OUTPUTS" -eq 1 ] || first=3
    fi
    # Where it lies twice running: kwin's effects may still be growing it. The portal's back
    # end starts anew with each session and loads its chooser's QML then: on two busy cores
    # the chooser was once not there after 30 s.
    within 120 'at=$(chooser_on) && [ -n "$at" ] && [ "$at" = "$last" ] || { last=$at; false; }' \
        || fail "the chooser did not show$(tail -n 3 "$WORK/shot.err" 2>/dev/null)$(kept_evidence)"
    on=${at%% *}
    [ "$on" -eq 0 ] || {
        scale=$SCALE_1
        echo "# the chooser shows on output $on"
    }
    cp "$WORK/chooser.ppm" "$WORK/chooser-shown.ppm"
    for output in "$@"; do
        box=$(output_box "$output" "$on" "$scale" "$first") \
            || fail "the chooser shows no check box for output $output: $(paste -sd, "$WORK/boxes")$(kept_evidence)"
        [ "${box##* }" = unticked ] \
            || fail "the chooser's check box for output $output is not an unticked one: $(paste -sd, "$WORK/boxes")$(kept_evidence)"
        # A click at once after the chooser shows may be lost: again until the box is ticked,
        # but only once the last has had time to show, since a second click unticks it. The
        # box is found anew each time: a tick sends kwin 6.3's list back to its top.
        ticked=
        for tries in 1 2 3 4 5; do
            [ -n "$box" ] || box=$(output_box "$output" "$on" "$scale" "$first") \
                || fail "the chooser's check box for output $output has gone: $(paste -sd, "$WORK/boxes")$(kept_evidence)"
            read -r x y _ <<<"$box"
            point_on "$on" "$x" "$y" "$scale"
            point click
            within 20 'box=$(output_box "$output" "$on" "$scale" "$first") && [ "${box##* }" = ticked ]' \
                && ticked=1 && break
        done
        [ -n "$ticked" ] || fail "the card of output $output stayed unticked after five clicks$(kept_evidence)"
    done
    # Return with the pointer at 100, 100, clear of the chooser: where the chooser's boxes lie
    # the program's own window shows once it has gone, and the program reads that, rightly.
    point "${CHOOSE_AT:-100 100}"
    point key 28
}

# output_box OUTPUT ON SCALE FIRST: where the check box of OUTPUT's card lies in the chooser,
# shown on output ON drawn at SCALE, the outputs' cards after FIRST others, as "X Y ticked" or
# "X Y unticked" in that output's pixels; the boxes seen in $WORK/boxes. At 200 % the chooser
# fills the output and the last cards lie below the fold (kwin 6.3 opened it there on two busy
# cores): there its list is scrolled to its end, as a user would with the wheel, and kwin 6.3's
# outputs' cards, which come last, are counted from the end.
output_box() {
    local on=$2 scale=$3 first=$4 index count seen= last= x y
    shot "Virtual-$on" "$WORK/chooser.ppm" || return 1
    /usr/bin/python3 "$PPM" boxes "$WORK/chooser.ppm" "$scale" >"$WORK/boxes"
    index=$((first + $1 + 1))
    count=$(grep -c . "$WORK/boxes" || true)
    if [ "$count" -lt "$index" ]; then
        [ "$first" -gt 0 ] && [ "$count" -gt 0 ] || return 1
        read -r x y _ <<<"$(head -n 1 "$WORK/boxes")"
        point_on "$on" "$x" "$y" "$scale"
        # Ten notches, more than the list is long; then until it lies still.
        point axis 150
        within 20 'shot "Virtual-$on" "$WORK/chooser.ppm" \
            && seen=$(/usr/bin/python3 "$PPM" boxes "$WORK/chooser.ppm" "$scale" | tee "$WORK/boxes" | paste -sd,) \
            && [ -n "$seen" ] && [ "$seen" = "$last" ] || { last=$seen; false; }' || return 1
        count=$(grep -c . "$WORK/boxes")
        index=$((count - OUTPUTS + $1 + 1))
        [ "$index" -gt 0 ] || return 1
    fi
    sed -n "${index}p" "$WORK/boxes"
}

# point_on OUTPUT X Y SCALE: the pointer to X, Y of OUTPUT's screenshot. In the desktop's
# units the outputs lie side by side, 1024 wide, the second at SCALE_1 (its screenshot in its
# own pixels, the chooser drawn at that scale there).
point_on() {
    if [ "$1" -eq 1 ]; then
        point "$((1024 + $2 / $4)) $(($3 / $4))"
    else
        point "$2 $3"
    fi
}

# kept_evidence: for a failure's message, a screenshot of each output, with the pointer, the
# screenshots the readings were judged by, the session's logs and every reading the program
# wrote (its standard output, in order), kept past the test's end (in VANTIL_KEEP_DIR where
# set); says where.
kept_evidence() {
    local kept output
    kept=$(mktemp -d "${VANTIL_KEEP_DIR:-${TMPDIR:-/tmp}}/vantil-kde.XXXXXX")
    for ((output = 0; output < OUTPUTS; output++)); do
        shot "Virtual-$output" "$kept/output-$output.ppm" cursor || true
    done
    cp "$WORK"/*.log "$WORK"/*.ppm "$WORK/err" "$WORK/out" "$kept/" 2>/dev/null || true
    # In a Debian system's folder, the folder is one the host keeps, and named as it sees it.
    [ -z "${VANTIL_KEPT_AT:-}" ] || kept="$VANTIL_KEPT_AT/${kept##*/}"
    echo "; screenshots and logs in $kept"
}


# readings_since LINES: each reading written after the first LINES lines of standard output,
# once, as "rgb(...) #...": whole ones only, the program may be writing the last one now.
readings_since() {
    local whole
    whole=$(wc -l <"$WORK/out")
    whole=$((whole - (whole - $1) % 2))
    sed -n "$(($1 + 1)),${whole}p" "$WORK/out" | paste -d' ' - - | sort -u
}

# pair_of #RRGGBB: the colour as the program writes it, "rgb(...) #...".
pair_of() {
    printf 'rgb(%d,%d,%d) %s\n' "0x${1:1:2}" "0x${1:3:2}" "0x${1:5:2}" "$1"
}

# screen_at X Y: what the screen shows at X, Y of the desktop, as "rgb(...) #...", from kwin's
# screenshot, without the pointer, of the output there (the second at SCALE_1, in its own
# pixels).
screen_at() {
    local output=0 x=$1 y=$2
    if [ "$x" -ge 1024 ]; then
        output=1 x=$(((x - 1024) * SCALE_1)) y=$((y * SCALE_1))
    fi
    shot "Virtual-$output" "$WORK/at.ppm" || return 1
    pair_of "$(pixel "$WORK/at.ppm" "$x" "$y")"
}

# expect_reading X Y N WHAT: with the pointer moved to X, Y, the program writes stripe N's
# colour, or where a window lies over the canvas there, what the screen shows; and every
# reading it wrote since the move, one by one, is either that or the one before the move
# (never the pointer's, never a neighbour's). The program writes each reading as two lines,
# rgb then hex.
expect_reading() {
    local want shown before lines
    want=$(stripe "$3")
    # The last whole reading, which the program may be following with another now.
    lines=$(wc -l <"$WORK/out")
    lines=$((lines - lines % 2))
    before=
    [ "$lines" -eq 0 ] || before=$(sed -n "$((lines - 1)),${lines}p" "$WORK/out" | paste -sd' ')
    point "$1 $2"
    # kwin places the program's window in the middle of the output it takes for the active
    # one, which on two busy cores was the second, and the window's faint shadow reached
    # 1100, 100 there: the screen's colour is the one to read.
    shown=$(screen_at "$1" "$2") || shown=$want
    if [ "$shown" != "$want" ]; then
        echo "# at $1, $2 the screen shows $shown, not stripe $3 (a window over the canvas)"
        want=$shown
    fi
    wait_for '[ "$(latest)" = "$want" ]' 10 \
        || fail "$4: at $1, $2 the program wrote $(latest), wanted $want$(kept_evidence)"
    readings_since "$lines" >"$WORK/since"
    while read -r pair; do
        [ "$pair" = "$want" ] || [ "$pair" = "$before" ] \
            || fail "$4: on the way to $1, $2 the program wrote $pair (wanted $want, or $before before)$(kept_evidence)"
    done <"$WORK/since"
    pass "$4"
}

# window_edge: a place on the top edge of the program's window, as "x y", where kwin shows its
# resize arrow: at the window's middle column in screenshot $WORK/screen.ppm.
window_edge() {
    /usr/bin/python3 "$PPM" below "$WORK/screen.ppm" 512 0
}

# start_vantil_wayland: the program, with Qt on Wayland, its lines into $WORK/out.
start_vantil_wayland() {
    : >"$WORK/out"
    QT_QPA_PLATFORM=wayland "$VANTIL" "$@" >"$WORK/out" 2>"$WORK/err" &
    VANTIL_PID=$!
    PIDS+=($VANTIL_PID)
}

# end_vantil: the program ended as a user would end it, which it must survive with status 0.
end_vantil() {
    kill -0 "$VANTIL_PID" || fail "the program ended early"
    kill -TERM "$VANTIL_PID"
    local status=0
    wait "$VANTIL_PID" || status=$?
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# The program's own lines on standard error; those that say the pointer is in the picture.
said() {
    grep -c '^vantil: ' "$WORK/err" || true
}
said_pointer_drawn() {
    grep -c '^vantil: The desktop draws the pointer into the picture it shares, so ' "$WORK/err" || true
}
# ... that it cannot tell at the edge whether the pointer is drawn in; that it is drawn in
# with an image kwin does not send (its resize arrows).
said_at_edge() {
    grep -c '^vantil: The desktop may draw the pointer into the picture it shares, and with the pointer at the edge of a monitor' "$WORK/err" || true
}
said_unsent_image() {
    grep -c '^vantil: The desktop draws the pointer into the picture it shares, here with an image that it does not send' "$WORK/err" || true
}

KWIN_VERSION=$(kwin_wayland --version 2>/dev/null | head -n 1 | cut -d' ' -f2)
# Whether kwin draws the pointer into the frames it casts, as seen: 6.3 does, 6.7 does not.
drawn_in=
[ "${KWIN_VERSION%.*}" != 6.3 ] || drawn_in=1
echo "# kwin $KWIN_VERSION, xdg-desktop-portal-kde $(dpkg-query -W -f='${Version}' xdg-desktop-portal-kde 2>/dev/null)"

# One output, the ring: every place exact, reading by reading, in short hops too, where the
# ring drawn at the last place lies over the new one.
start_kde 1 ring
point "100 100"
start_vantil_wayland
choose 0
expect_reading 128 400 0 "ring: the first stripe"
expect_reading 255 400 0 "ring: the first stripe's last column"
expect_reading 256 400 1 "ring: a hop of one pixel into the second stripe"
expect_reading 253 401 0 "ring: three pixels back"
expect_reading 511 0 1 "ring: the top row"
expect_reading 512 767 2 "ring: the bottom row"
expect_reading 1023 767 3 "ring: the bottom right corner"
expect_reading 0 0 0 "ring: the top left corner"
expect_reading 770 380 3 "ring: the middle of the last stripe"
[ "$(said)" -eq 0 ] || fail "ring: the program said: $(grep '^vantil: ' "$WORK/err")"
pass "ring: the program said nothing on standard error"
end_vantil
stop_kde

# Two outputs side by side, the ring: both, and the crossing between them.
start_kde 2 ring
point "100 100"
start_vantil_wayland
choose 0 1
expect_reading 100 100 0 "two outputs: the first"
expect_reading 1100 100 4 "two outputs: the second"
expect_reading 1023 384 3 "two outputs: the first's last column"
expect_reading 1024 384 4 "two outputs: the second's first column"
expect_reading 1023 385 3 "two outputs: back across"
expect_reading 2047 767 7 "two outputs: the second's bottom right corner"
expect_reading 1500 300 5 "two outputs: the second's second stripe"
end_vantil
stop_kde

# Two outputs, the second at 200 % (512 x 384 of the desktop, its 1024 x 768 pixels), the ring.
# The pointer is on the scaled output when the program starts, so kwin opens the chooser there,
# where it fills the output and the last cards lie below the fold.
start_kde 2 ring 2
point "1200 200"
start_vantil_wayland
choose 0 1
expect_reading 100 100 0 "200 %: the unscaled output"
expect_reading 1100 100 4 "200 %: the scaled output"
expect_reading 1023 200 3 "200 %: the unscaled output's last column"
expect_reading 1024 200 4 "200 %: the scaled output's first column"
expect_reading 1535 383 7 "200 %: the scaled output's bottom right corner"
expect_reading 1200 300 5 "200 %: the scaled output's second stripe"
expect_reading 1023 201 3 "200 %: back across"
end_vantil
stop_kde

# One output, the ring, the program on kwin's Xwayland (Qt on X11, as in a Plasma session with
# QT_QPA_PLATFORM=xcb): it reads through the portal all the same.
XWAYLAND=1 start_kde 1 ring
point "100 100"
: >"$WORK/out"
env "${XWAYLAND_ENV[@]}" QT_QPA_PLATFORM=xcb "$VANTIL" >"$WORK/out" 2>"$WORK/err" &
VANTIL_PID=$!
PIDS+=($VANTIL_PID)
choose 0
expect_reading 100 100 0 "Xwayland: the reading is the screen's"
expect_reading 300 700 1 "Xwayland: and follows the pointer"
expect_reading 1023 767 3 "Xwayland: up to the last pixel"
expect_reading 1022 766 3 "Xwayland: a hop back of a pixel"
[ "$(said)" -eq 0 ] || fail "Xwayland: the program said: $(grep '^vantil: ' "$WORK/err")"
pass "Xwayland: the program said nothing on standard error"
end_vantil
stop_kde

# One output, Breeze's arrow, opaque at its tip. kwin 6.3 draws it into the pictures it casts:
# readings may come where the picture is older than the pointer's place (taken with the pointer
# elsewhere), and must then be the screen's there, as kwin's screenshot without the pointer
# shows it; never the pointer's own pixels, in short hops too, where the arrow drawn at the last
# place lies over the new one. kwin 6.7 draws it into none (seen): there every place reads
# exactly. First the pointer is moved on once kwin has drawn it at its place (its screenshot
# with the pointer shows it there); then in hops of a pixel or a few, one at once after the
# other, as a hand moves, kwin's frames lagging the places it reports; also over the edge of
# the program's window, where kwin draws resize arrows of its own that kwin 6.3 never sends the
# program (seen: their grey, read at the next place).
start_kde 1 breeze_cursors
point "100 100"
start_vantil_wayland
choose 0
places=()
# The screen before the program's message may cover the places: a reading there from a frame
# of then is the screen's (seen: the program's own window, #efefef, at 384, 400, read from a
# frame drawn with the pointer at 100, 100 before the message covered that place).
shot Virtual-0 "$WORK/screen-before.ppm"
if [ -n "$drawn_in" ]; then
    point "384 400"
    wait_for '[ "$(said_pointer_drawn)" -ge 1 ]' 20 \
        || fail "Breeze's arrow: the program did not say that the pointer is drawn in (it wrote $(latest))$(kept_evidence)"
    # Its message shows in a window over its own, wider than it (Qt's #efefef left of it): the
    # desktop still from then on.
    within 20 'shot Virtual-0 "$WORK/screen.ppm" && [ "$(pixel "$WORK/screen.ppm" 300 400)" = "#efefef" ]' \
        || fail "Breeze's arrow: the program's message of the pointer drawn in did not show$(kept_evidence)"
    pass "Breeze's arrow: the program's message shows"
else
    expect_reading 200 400 0 "Breeze's arrow: the first stripe"
    expect_reading 640 200 2 "Breeze's arrow: the third stripe"
    expect_reading 641 200 2 "Breeze's arrow: a hop of a pixel"
    expect_reading 900 700 3 "Breeze's arrow: the last stripe"
    expect_reading 1023 767 3 "Breeze's arrow: the bottom right corner"
    places=("200 400" "640 200" "641 200" "900 700" "1023 767")
    point "384 400"
    shot Virtual-0 "$WORK/screen.ppm"
fi
places+=("100 100" "384 400")
for place in "384 400" "640 200" "641 200" "643 201" "900 700" "100 600" "99 600"; do
    read -r x y <<<"$place"
    places+=("$place")
    point "$x $y"
    within 10 'shot Virtual-0 "$WORK/drawn.ppm" cursor && [ "$(pixel "$WORK/drawn.ppm" "$x" "$y")" != "$(pixel "$WORK/screen.ppm" "$x" "$y")" ]' \
        || fail "Breeze's arrow: kwin did not draw the pointer at $x, $y"
done
edge=$(window_edge)
for round in 1 2 3; do
    for place in "640 200" "641 200" "642 200" "643 201" "644 201" "500 150" "501 150" \
        "$edge" "$((${edge% *} + 1)) ${edge#* }" "900 700" "901 700" "100 600" "101 600"; do
        places+=("$place")
        point "$place"
    done
done
within 10 'shot Virtual-0 "$WORK/drawn.ppm" cursor && [ "$(pixel "$WORK/drawn.ppm" 101 600)" != "$(pixel "$WORK/screen.ppm" 101 600)" ]' \
    || fail "Breeze's arrow: kwin did not draw the pointer at 101, 600"
# What the screen shows at each place, before the program's message, as it came and at the
# end (a frame the program reads may be older than the screenshot, where the screen has not
# changed since).
shot Virtual-0 "$WORK/screen-after.ppm"
allowed=()
for place in "${places[@]}"; do
    for screenshot in "$WORK/screen-before.ppm" "$WORK/screen.ppm" "$WORK/screen-after.ppm"; do
        allowed+=("$(pair_of "$(pixel "$screenshot" $place)")")
    done
done
readings_since 0 >"$WORK/written"
while read -r pair; do
    printf '%s\n' "${allowed[@]}" | grep -qxF "$pair" \
        || fail "Breeze's arrow: the program wrote $pair, which the screen shows at none of the pointer's places: the pointer's own pixel$(kept_evidence)"
done <"$WORK/written"
pass "Breeze's arrow: every colour written is the screen's under the pointer ($(wc -l <"$WORK/written") of them)"
if [ -n "$drawn_in" ]; then
    expect "$(said_pointer_drawn)" 1 "Breeze's arrow: the program says once that the pointer is drawn in"
    # Line by line: that, and at most once that kwin draws an image it does not send (where a
    # hop over the window's edge waits long enough); no line for each run of failed reads.
    grep '^vantil: ' "$WORK/err" | grep -v -e '^vantil: The desktop draws the pointer into the picture it shares, so ' \
        -e '^vantil: The desktop draws the pointer into the picture it shares, here with an image that it does not send' >"$WORK/said" || true
    [ ! -s "$WORK/said" ] || fail "Breeze's arrow: the program also said: $(cat "$WORK/said")"
    [ "$(said_unsent_image)" -le 1 ] || fail "Breeze's arrow: the program said $(said_unsent_image) times that kwin draws an image it does not send"
    pass "Breeze's arrow: the program says nothing more on standard error"
else
    expect_reading 101 600 0 "Breeze's arrow: exact once the hops end"
    expect "$(said)" 0 "Breeze's arrow: the program says nothing on standard error"
fi
end_vantil
pass "Breeze's arrow: the program ends with status 0"
stop_kde

# One output, Breeze's arrow, the pointer on the output's last row as sharing starts (a pointer
# left on a bottom panel): too little of the arrow lies in the picture to tell whether kwin
# draws it in, so the program reads nothing there; but it does not hold without a word (seen on
# 6.3 for more than 10 s): it says once why, and what helps. Moved away, it reads again (on 6.3
# says once that the pointer is drawn in, where it is), and says nothing more.
start_kde 1 breeze_cursors
point "100 100"
start_vantil_wayland
CHOOSE_AT="600 767" choose 0
wait_for '[ "$(said_at_edge)" -ge 1 ]' 30 \
    || fail "last row: the program did not say why it reads nothing (standard error: $(cat "$WORK/err"); it wrote $(latest))$(kept_evidence)"
[ ! -s "$WORK/out" ] || fail "last row: the program wrote $(latest) before the pointer moved$(kept_evidence)"
pass "last row: the program reads nothing and says why: $(grep '^vantil: ' "$WORK/err")"
if [ -n "$drawn_in" ]; then
    point "200 400"
    wait_for '[ "$(said_pointer_drawn)" -ge 1 ]' 20 \
        || fail "last row: moved away, the program did not say that the pointer is drawn in (it wrote $(latest))$(kept_evidence)"
    want=2
else
    expect_reading 200 400 0 "last row: moved away, the program reads"
    expect_reading 640 767 2 "last row: and on the last row now that kwin has told"
    want=1
fi
expect "$(said_at_edge)" 1 "last row: the program says once why it waits"
expect "$(said)" "$want" "last row: the program says nothing more on standard error"
end_vantil
stop_kde

# One output, the ring, shaken as a user shakes the pointer to find it, with kwin's shake
# effect on, as Plasma ships it: while kwin draws the pointer larger, it sends no place for it
# (seen on 6.3 and 6.7: cursor reports with no id), and the program must read nothing then and
# may say that it cannot read the pointer's place (kwin 6.3 also draws the larger pointer into
# its frames, so the program may say that as well); every colour it writes is the screen's at
# one of the pointer's places, and once the shaking ends, reading by reading, the new place's.
SHAKE=1 start_kde 1 ring
point "100 100"
start_vantil_wayland
choose 0
# The first reading where the pointer is, then one at a new place: each judged reading by
# reading from the one before (on two cores the program wrote its first, of the place before,
# only once the move had been sent).
expect_reading 100 100 0 "shaken: the first reading"
expect_reading 640 650 2 "shaken: the reading before"
shot Virtual-0 "$WORK/screen.ppm"
# kwin's effects that are drawing now.
shaken() {
    /usr/bin/python3 -c '
import dbus
effects = dbus.SessionBus().get_object("org.kde.KWin", "/Effects")
print(*dbus.Interface(effects, "org.freedesktop.DBus.Properties").Get("org.kde.kwin.Effects", "activeEffects"))' \
        | grep -qw shakecursor
}
places=("100 100" "640 650")
seen=
hops=("640 200" "641 200" "642 200" "643 201" "644 201" "500 150" "501 150" "900 700" "901 700"
    "100 600" "101 600")
places+=("${hops[@]}")
for round in 1 2 3 4 5 6 7 8; do
    points "${hops[@]}"
    if shaken; then
        seen=1
        break
    fi
done
[ -n "$seen" ] || fail "shaken: kwin did not take eight rounds of hops for a shake"
pass "shaken: kwin draws the pointer larger after $round rounds of hops"
expect_reading 900 650 3 "shaken: the reading at once after"
allowed=()
for place in "${places[@]}"; do
    allowed+=("$(pair_of "$(pixel "$WORK/screen.ppm" $place)")")
done
readings_since 0 >"$WORK/written"
while read -r pair; do
    printf '%s\n' "${allowed[@]}" "$(stripe 3)" | grep -qxF "$pair" \
        || fail "shaken: the program wrote $pair, which the screen shows at none of the pointer's places$(kept_evidence)"
done <"$WORK/written"
pass "shaken: every colour written is the screen's under the pointer ($(wc -l <"$WORK/written") of them)"
# Where kwin draws the pointer into the frames (6.3), it draws the larger one there too, whose
# image it never sends: the program may say that too.
patterns=(-e '^vantil: cannot read the cursor position; the last colour stays shown$')
[ -z "$drawn_in" ] || patterns+=(-e '^vantil: The desktop draws the pointer into the picture it shares')
grep '^vantil: ' "$WORK/err" | grep -v "${patterns[@]}" >"$WORK/said" || true
[ ! -s "$WORK/said" ] || fail "shaken: the program said: $(cat "$WORK/said")"
pass "shaken: the program said no more than that it cannot read the pointer's place$([ -z "$drawn_in" ] || echo ', or that it is drawn in'): $(said) lines"
end_vantil
stop_kde
