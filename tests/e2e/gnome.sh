# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The program in a GNOME Wayland session, headless and private: a D-Bus session bus,
# mutter, PipeWire with WirePlumber, and the desktop portal with GNOME's back end, all of
# the test's own. The screen is a window of known stripes over each monitor; the portal's
# chooser is approved (or cancelled) by clicks, and the pointer is moved, through mutter's
# own RemoteDesktop API (mutter_drive.py). Natively on Wayland and on mutter's Xwayland, and
# natively with DISPLAY naming Xwayland as well; one monitor and two, a scaled one beside an
# unscaled one, sharing refused, and sharing ended by the portal's back end going and by the
# portal closing the session.
# Run as: bash gnome.sh PATH-TO-VANTIL PATH-TO-WAYLAND-CANVAS
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/desktop.sh"
CANVAS=$(readlink -f "$2")
DRIVE="$(dirname "$(readlink -f "$0")")/mutter_drive.py"
export XDG_CURRENT_DESKTOP=GNOME
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS

# stop_gnome: ends what start_gnome started (mutter now and then goes on past its SIGTERM,
# busy), and what the session's bus started for it.
stop_gnome() {
    { exec 7>&-; } 2>/dev/null || true
    end_session
}
trap 'trap - ERR; set +e; stop_gnome; cleanup' EXIT

# monitors_xml MONITOR...: mutter's monitor configuration for each MONITOR (WIDTHxHEIGHT@SCALE)
# side by side in logical units, the last one primary; mutter names its virtual monitors
# Meta-0, Meta-1, ... with serials 0x00, 0x01, ...
monitors_xml() {
    local i=0 x=0 monitor size scale primary
    echo '<monitors version="2"><configuration>'
    for monitor in "$@"; do
        size=${monitor%@*}
        scale=${monitor#*@}
        primary=no
        [ $((i + 1)) -eq $# ] && primary=yes
        printf '<logicalmonitor><x>%d</x><y>0</y><scale>%s</scale><primary>%s</primary>' "$x" "$scale" "$primary"
        printf '<monitor><monitorspec><connector>Meta-%d</connector><vendor>MetaVendor</vendor>' "$i"
        printf '<product>MetaVirtualMonitor</product><serial>0x%02x</serial></monitorspec>' "$i"
        printf '<mode><width>%d</width><height>%d</height><rate>60.000</rate></mode>' "${size%x*}" "${size#*x}"
        echo '</monitor></logicalmonitor>'
        x=$(awk -v w="${size%x*}" -v s="$scale" 'BEGIN { printf "%d", '"$x"' + w / s }')
        i=$((i + 1))
    done
    echo '</configuration></monitors>'
}

# start_gnome MONITORS [x11]: a session bus; mutter with MONITORS side by side, and Xwayland
# with x11; the portal, the canvas and the driver. MONITORS is a count of monitors of
# 1024 x 768, or a list of WIDTHxHEIGHT@SCALE: then mutter scales each monitor's framebuffer
# (its experimental scale-monitor-framebuffer, which lays monitors out in logical units and
# allows fractional scales), as GNOME does for a scaled display.
start_gnome() {
    local monitors=() layout=() i
    UNJUDGED=0
    if [ "$1" -eq "$1" ] 2>/dev/null; then
        for ((i = 0; i < $1; i++)); do layout+=(1024x768@1); done
    else
        read -r -a layout <<<"$1"
    fi
    for i in "${layout[@]}"; do monitors+=(--virtual-monitor "${i%@*}"); done
    LAYOUT=("${layout[@]}")
    start_session_bus
    mkdir -p "$HOME/.config"
    if [ "$1" -eq "$1" ] 2>/dev/null; then
        rm -f "$HOME/.config/monitors.xml"
        gsettings reset org.gnome.mutter experimental-features
    else
        monitors_xml "${layout[@]}" >"$HOME/.config/monitors.xml"
        gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']"
    fi
    start_pipewire
    local x11=(--no-x11)
    [ "${2:-}" = x11 ] && x11=()
    # With its screen casts' log, for starved_streams.
    MUTTER_DEBUG=screen-cast mutter --headless --wayland "${x11[@]}" --wayland-display vantil-test \
        "${monitors[@]}" >"$WORK/mutter.log" 2>&1 &
    SESSION_PIDS+=($!)
    wait_for '[ -S "$XDG_RUNTIME_DIR/vantil-test" ]' 20 || fail "mutter did not start: $(cat "$WORK/mutter.log")"
    export WAYLAND_DISPLAY=vantil-test
    # GNOME's back end (from 48 on) offers the screen cast only in a session that says it is
    # Wayland; it owns its name before the front end starts, or the front end's first call
    # has the bus start a second one, without this environment.
    XDG_SESSION_TYPE=wayland /usr/libexec/xdg-desktop-portal-gnome >"$WORK/portal-gnome.log" 2>&1 &
    SESSION_PIDS+=($!)
    PORTAL_GNOME=$!
    wait_for 'dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.impl.portal.desktop.gnome \
        2>/dev/null | grep -q "boolean true"' 20 \
        || fail "the portal's GNOME back end did not start: $(cat "$WORK/portal-gnome.log")"
    /usr/libexec/xdg-desktop-portal >"$WORK/portal.log" 2>&1 &
    SESSION_PIDS+=($!)
    QT_QPA_PLATFORM=wayland "$CANVAS" >"$WORK/canvas.log" 2>&1 &
    CANVAS_PID=$!
    SESSION_PIDS+=($!)
    wait_for 'grep -qs shown "$WORK/canvas.log"' 20 || fail "the canvas did not show: $(cat "$WORK/canvas.log")"
    # The driver's answers start anew: its shell opens them only once the FIFO below has a
    # writer, so the last session's "ready" would otherwise still be read meanwhile.
    rm -f "$WORK/drive" "$WORK/drive.out"
    mkfifo "$WORK/drive"
    /usr/bin/python3 "$DRIVE" <"$WORK/drive" >"$WORK/drive.out" 2>"$WORK/drive.err" &
    SESSION_PIDS+=($!)
    exec 7>"$WORK/drive"
    wait_for 'grep -q ready "$WORK/drive.out"' 30 || fail "the driver did not start: $(cat "$WORK/drive.err")"
    if [ "${2:-}" = x11 ]; then
        wait_for 'grep -q "Using public X11 display" "$WORK/mutter.log"' 20 || fail "no Xwayland"
        XWAYLAND_DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$WORK/mutter.log")
    fi
}

# drive COMMAND...: one command of mutter_drive.py, and its answer.
drive() {
    local answered
    answered=$(grep -c . "$WORK/drive.out" || true)
    echo "$*" >&7
    wait_for "[ \$(grep -c . '$WORK/drive.out') -gt $answered ]" 30 || fail "the driver did not answer $*"
    [ "$(tail -n 1 "$WORK/drive.out")" = ok ] || fail "the driver: $*: $(tail -n 1 "$WORK/drive.out")"
}

# click X Y: the pointer there, then a click.
click() {
    drive move "$1" "$2"
    sleep 0.2
    drive click
}

# wait_seconds SECONDS CONDITION: as wait_for, but for up to SECONDS of the clock however long
# a try takes: wait_for counts its tries, and a try here takes a screenshot (about 0.75 s on
# GNOME 48), which would stretch 20 seconds to minutes.
wait_seconds() {
    local deadline=$(( ${EPOCHREALTIME/./} + $1 * 1000000 ))
    while ! eval "$2"; do
        [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# shot FILE [X]: a screenshot of the monitor at X, 0 (the first unless told).
shot() {
    drive shot "${2:-0}" 0 "$1"
}

# The middle of the button that in screenshot $1 has the colour $2, as "x y"; empty if none
# shows. Lines of that colour thinner than a button are not taken for it: GNOME 48's chooser
# draws the chosen monitor's card with a border of Share's blue.
button_middle() {
    convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" \
        -morphology Erode Square:4 -trim -format '%w %h %X %Y' info:- 2>/dev/null \
        | awk '$1 > 1 { print $3 + int($1 / 2), $4 + int($2 / 2) }'
}

# The chooser's "Share" button (GNOME's blue), as "x y" on the desktop, once it shows on the
# unscaled monitor at X, 0 (the first unless told).
share_button() {
    local at= x y left=${1:-0}
    wait_seconds 30 'shot "$WORK/chooser.png" "$left"; at=$(button_middle "$WORK/chooser.png" "#3584e4"); [ -n "$at" ]' \
        || fail "the chooser did not show$(portal_gone)"
    read -r x y <<<"$at"
    echo "$((x + left)) $y"
}

# portal_gone: for a failure's message, that the portal's GNOME back end, whose window the
# chooser is, has ended (seen once beside busy jobs: GNOME 48's, by a segmentation fault).
portal_gone() {
    kill -0 "$PORTAL_GNOME" 2>/dev/null || echo " (xdg-desktop-portal-gnome has ended)"
}

# choose_both_monitors [X]: in the chooser, once it shows on the unscaled monitor at X, 0 (the
# first unless told), both monitors chosen; prints Share's place, as share_button does.
# GNOME 43 lists them in rows, the first chosen already. GNOME 48 shows a card for each, none
# chosen, and Share insensitive, a paler blue, until one is.
choose_both_monitors() {
    local at= x y left=${1:-0} pale=
    wait_seconds 30 'shot "$WORK/chooser.png" "$left"
        at=$(button_middle "$WORK/chooser.png" "#3584e4")
        [ -n "$at" ] || { at=$(button_middle "$WORK/chooser.png" "#97bfef"); pale=$at; }
        [ -n "$at" ]' \
        || fail "the chooser did not show$(portal_gone)"
    read -r x y <<<"$at"
    x=$((x + left))
    if [ -z "$pale" ]; then
        click $((x - 213)) $((y + 168))
    else
        click $((x - 423)) $((y + 271))
        click $((x - 142)) $((y + 271))
        wait_seconds 10 'shot "$WORK/chooser.png" "$left"; [ -n "$(button_middle "$WORK/chooser.png" "#3584e4")" ]' \
            || fail "Share stayed insensitive with both monitors' cards clicked"
    fi
    echo "$x $y"
}

# press_share X Y: a click on the chooser's Share button at X, Y, again until the chooser has
# gone or the program writes its first reading: GNOME 48's chooser now and then ignores its
# first click.
press_share() {
    local tries
    for tries in 1 2 3; do
        click "$1" "$2"
        wait_seconds 5 '[ -s "$WORK/out" ] || ! share_showing "$1"' && return 0
    done
    fail "the chooser stayed after three clicks on Share"
}

# share_showing X: the chooser's Share button (GNOME's blue) shows on the monitor whose
# unscaled part holds X.
share_showing() {
    local left=$(($1 / 1024 * 1024))
    shot "$WORK/chooser.png" "$left"
    [ -n "$(button_middle "$WORK/chooser.png" "#3584e4")" ]
}

# The size of what has the colour $2 in the left two thirds of screenshot $1, as "WxH":
# there the window lies over the canvas, whose stripes of that colour lie further right.
left_block() {
    convert "$1" -alpha off -crop 680x768+0+0 +repage -fill black +opaque "$2" -trim \
        -format '%wx%h' info:- 2>/dev/null
}


# expect_reading X Y N WHAT: with the pointer at X, Y, standard output's latest pair is
# stripe N's colour.
#
# mutter 43 now and then sends no cursor metadata for a move on the monitor that the pointer
# has moved to (2 of 330 moves between a 150 % and a 100 % monitor), while the one it has left
# says that it has: then nothing says where the pointer is until it moves again, and the
# program, rightly, reads nothing and says that it cannot read the cursor position. The test
# then moves the pointer a pixel up or down and back, as a user would, and counts the sentence
# (LOST_REPORTS) as no failure of the program's. So too where, on a loaded machine, the report
# comes more than the program's 2 s late: the sentence is true until it comes.
LOST_REPORTS=0
lost_reports() {
    grep -c '^vantil: cannot read the cursor position' "$WORK/err" || true
}
expect_reading() {
    local want got shows lost start took
    [ "$UNJUDGED" = 0 ] || return 0
    want=$(stripe "$3")
    lost=$(lost_reports)
    start=$(date +%s%N)
    drive move "$1" "$2"
    if ! wait_for '[ "$(latest)" = "$want" ]' 5 && [ "$(lost_reports)" -gt "$lost" ]; then
        echo "note: at $1, $2 no monitor said where the pointer is, and the program said it cannot read it: moved again"
        LOST_REPORTS=$((LOST_REPORTS + $(lost_reports) - lost))
        drive move "$1" "$(($2 > 0 ? $2 - 1 : 1))"
        drive move "$1" "$2"
    elif [ "$(lost_reports)" -gt "$lost" ]; then
        # The report came, but late: the program says the sentence only once the pointer has
        # been on no monitor for 2 s, so the reading came later than that.
        took=$((($(date +%s%N) - start) / 1000000))
        [ "$took" -ge 2000 ] \
            || fail "$4: at $1, $2 the program said it cannot read the cursor position, and read it $took ms after the move"
        echo "note: at $1, $2 the report of the move came late (read after $took ms), and the program said meanwhile that it cannot read it"
        LOST_REPORTS=$((LOST_REPORTS + $(lost_reports) - lost))
    fi
    if ! wait_for '[ "$(latest)" = "$want" ]' 5; then
        got=$(latest)
        # Before the program is judged, the test's own window: what the monitor shows there.
        # Qt 5.15 may show the canvas at another monitor's scale (wayland_canvas.cpp); then
        # the program read what is there, and the canvas is shown anew.
        shows=$(shown_at "$1" "$2")
        [ "$shows" = "#${got##*#}" ] && [ "$shows" != "#${want##*#}" ] \
            || fail "$4: at $1, $2 the program wrote $got, wanted $want (the monitor shows ${shows:-nothing there}$(kept_evidence))"
        echo "note: at $1, $2 the canvas showed $shows, not #${want##*#} (screenshots in $(keep_shots)): shown anew"
        restart_canvas
        drive move "$1" "$2"
        wait_for '[ "$(latest)" = "$want" ]' 5 \
            || fail "$4: at $1, $2 the program wrote $(latest), wanted $want (the monitor shows $(shown_at "$1" "$2")$(kept_evidence))"
    fi
    pass "$4"
}

# shown_at X Y: the colour that the monitor at X, Y of the desktop shows there, as "#rrggbb",
# from a screenshot of it in its own pixels, with the pointer (which screenshots show) moved to
# the monitor's far corner meanwhile; empty if none could be taken.
shown_at() {
    local monitor left=0 size scale width corner
    for monitor in "${LAYOUT[@]}"; do
        size=${monitor%@*}
        scale=${monitor#*@}
        width=$(awk -v w="${size%x*}" -v s="$scale" 'BEGIN { printf "%d", w / s }')
        if awk -v x="$1" -v l="$left" -v w="$width" 'BEGIN { exit !(x >= l && x < l + w) }'; then
            corner=$left
            awk -v x="$1" -v l="$left" -v w="$width" 'BEGIN { exit !(x < l + w / 2) }' \
                && corner=$((left + width - 1))
            drive move "$corner" 767
            rm -f "$WORK/at.png"
            echo "shot $left 0 $WORK/at.png" >&7
            wait_for '[ "$(tail -n 1 "$WORK/drive.out")" = ok ] && [ -s "$WORK/at.png" ]' 30 || return 0
            convert "$WORK/at.png" -crop "1x1+$(awk -v x="$1" -v l="$left" -v s="$scale" \
                'BEGIN { printf "%d", (x - l) * s }')+$(awk -v y="$2" -v s="$scale" \
                'BEGIN { printf "%d", y * s }')" -depth 8 txt:- 2>/dev/null \
                | grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1 | tr A-F a-f
            rm -f "$WORK/at.png"
            return 0
        fi
        left=$((left + width))
    done
}

# keep_shots [FILE...]: a screenshot of each monitor, and those files, kept past the test's end
# (in VANTIL_KEEP_DIR where set); prints their folder.
keep_shots() {
    local kept left=0 monitor size scale
    kept=$(mktemp -d "${VANTIL_KEEP_DIR:-${TMPDIR:-/tmp}}/vantil-gnome-shots.XXXXXX")
    for monitor in "${LAYOUT[@]}"; do
        size=${monitor%@*}
        scale=${monitor#*@}
        shot "$kept/monitor-at-$left.png" "$left" >/dev/null 2>&1 || true
        left=$((left + $(awk -v w="${size%x*}" -v s="$scale" 'BEGIN { printf "%d", w / s }')))
    done
    [ $# -eq 0 ] || cp "$@" "$kept/" 2>/dev/null || true
    # In a Debian system's folder, the folder is one the host keeps, and named as it sees it.
    if [ -n "${VANTIL_KEPT_AT:-}" ]; then echo "$VANTIL_KEPT_AT/${kept##*/}"; else echo "$kept"; fi
}

# kept_evidence: for a failure's message, keep_shots with mutter's log, and the frames that
# mutter could not send for want of a free buffer (which leave the last picture of that
# monitor's stream an older one).
kept_evidence() {
    echo "; screenshots and mutter's log in $(keep_shots "$WORK/mutter.log"); mutter could not send $(grep -c "Couldn't dequeue a buffer" "$WORK/mutter.log") frames for want of a free buffer"
}

# restart_canvas: the canvas closed and shown anew.
restart_canvas() {
    kill "$CANVAS_PID" 2>/dev/null || true
    wait "$CANVAS_PID" 2>/dev/null || true
    QT_QPA_PLATFORM=wayland "$CANVAS" >"$WORK/canvas.log" 2>&1 &
    CANVAS_PID=$!
    SESSION_PIDS+=($!)
    wait_for 'grep -qs shown "$WORK/canvas.log"' 20 || fail "the canvas did not show anew: $(cat "$WORK/canvas.log")"
}

# starved_streams: mutter's screen casts (node ids) that have had 200 frames or more skipped
# as too early since their last full frame, if any. mutter 48 now and then records a
# cursor-only frame into a scaled monitor's stream at each paint of it and skips the full
# frame that follows as too soon after that, a frame's time over and over: that stream never
# sends a picture, whatever is drawn (seen in most runs of the GNOME 48 test beside busy jobs;
# docs/linux-desktops.md). mutter 43 skips no frames so.
starved_streams() {
    awk '/SCREEN_CAST: Recording full frame on stream/ { early[$NF] = 0; next }
        /SCREEN_CAST: Skipped recording frame on stream .*, too early/ {
            node = $(NF - 2); sub(",", "", node); early[node]++ }
        END { for (node in early) if (early[node] >= 200) print node " (" early[node] " skipped)" }' \
        "$WORK/mutter.log" | paste -sd, -
}

# expect_drawn_reading X Y N WHAT: expect_reading, the desktop drawn on (redraw_desktop)
# again until the monitor there has sent its first picture; five times at most. Where mutter
# has starved a stream (starved_streams) and the program has said that the monitor sends no
# picture, which is then true, the test says so and starts the case anew (CASE_SETUP),
# twice at most in a run. Where mutter starves it once more, the program is judged by what
# it must do then: it writes no colour while the pointer is there (the last one stays), and
# the rest of the case cannot be judged in this run (UNJUDGED), which the test says. Any
# other absence of the picture is a failure, as is a wrong colour.
STARTED_ANEW=0
UNJUDGED=0
expect_drawn_reading() {
    local want tries starved before
    [ "$UNJUDGED" = 0 ] || return 0
    want=$(stripe "$3")
    drive move "$1" "$2"
    for tries in 1 2 3 4 5; do
        wait_for '[ "$(latest)" = "$want" ]' 2 && break
        redraw_desktop
    done
    starved=
    [ "$(latest)" = "$want" ] || starved=$(starved_streams)
    [ -n "$starved" ] && [ "$(said_no_picture)" -gt 0 ] || starved=
    if [ -n "$starved" ]; then
        echo "note: $4: mutter starved its screen cast of the monitor at $1, $2 (stream $starved), and the program said that it sends no picture"
        if [ "$STARTED_ANEW" -lt 2 ]; then
            STARTED_ANEW=$((STARTED_ANEW + 1))
            echo "note: the case starts anew"
            kill -TERM "$VANTIL_PID"
            wait "$VANTIL_PID" 2>/dev/null || true
            stop_gnome
            "${CASE_SETUP[@]}"
            expect_drawn_reading "$@"
            return 0
        fi
        before=$(stat -c %s "$WORK/out")
        sleep 1
        expect "$(stat -c %s "$WORK/out")" "$before" "$4: no picture, so no reading there: the last colour stays"
        echo "note: the rest of this case cannot be judged in this run"
        UNJUDGED=1
        return 0
    fi
    expect_reading "$@"
}

# start_vantil_wayland: the program, with Qt on Wayland, its lines into $WORK/out.
start_vantil_wayland() {
    LOST_REPORTS=0
    : >"$WORK/out"
    QT_QPA_PLATFORM=wayland "$VANTIL" "$@" >"$WORK/out" 2>"$WORK/err" &
    VANTIL_PID=$!
    PIDS+=($VANTIL_PID)
}

# The program's own lines on standard error (Qt's a11y bridge talks there too); those that
# say a monitor sends no picture.
said() {
    grep -c '^vantil: ' "$WORK/err" || true
}
said_no_picture() {
    grep -c '^vantil: The desktop shares the monitor under the pointer but sends no picture' \
        "$WORK/err" || true
}

# redraw_desktop: something drawn on every monitor, as a desktop draws all the time (a
# clock, a blinking caret): a second canvas, shown and closed again. mutter 48 sends a
# monitor's first picture only once something is drawn on it after its stream has started
# (and the reader may start a stream anew in its first seconds).
redraw_desktop() {
    QT_QPA_PLATFORM=wayland "$CANVAS" >"$WORK/canvas2.log" 2>&1 &
    local canvas=$!
    wait_for 'grep -qs shown "$WORK/canvas2.log"' 20 || fail "the second canvas did not show"
    kill "$canvas"
    wait "$canvas" 2>/dev/null || true
}

# expect_only_late_pictures: nothing on standard error, but that a monitor sends no picture,
# once at most: a monitor whose first picture has not come 3 s after its stream started is
# said to send none, and that is true when it is said. mutter 48 often sends one of two
# monitors no picture for as long as nothing is drawn on it (see docs/linux-desktops.md), and
# on a loaded machine (two cores oversubscribed 3 to 1) mutter 43's first frame was seen to
# take longer than that. The readings have shown that the program reads that monitor once its
# frame comes; a monitor that has shown a picture is said to send none only where its next
# picture has not come for five seconds (3 s, then 2 s of the program's patience).
expect_only_late_pictures() {
    local late
    [ "$UNJUDGED" = 0 ] || return 0
    late=$(said_no_picture)
    [ "$late" -le 1 ] || fail "that a monitor sends no picture was said $late times"
    expect "$(($(said) - late - LOST_REPORTS))" 0 "nothing (else) on standard error"
}

# expect_still_reading X Y N WHAT: with the pointer moved to X, Y, standard output's readings
# are those of the place before, then stripe N's colour, and once that has come, with the
# pointer held still there, every reading of the next 64 KiB is that one: however the
# desktop's reports of the place come, and in whatever order, no other monitor's pixel. On
# failure, the readings since the move in their order, each run of one colour as one entry.
expect_still_reading() {
    local first was from since runs wanted
    [ "$UNJUDGED" = 0 ] || return 0
    first=$(stripe "$3")
    from=$(stat -c %s "$WORK/out")
    was=$(head -c "$from" "$WORK/out" | tail -c 4096 | pairs | tail -n 1)
    drive move "$1" "$2"
    wait_for '[ "$(latest)" = "$first" ]' 5 \
        || fail "$4: at $1, $2 the program wrote $(latest), wanted stripe $3"
    since=$(stat -c %s "$WORK/out")
    wait_for "[ \$(stat -c %s '$WORK/out') -gt $((since + 65536)) ]" 10 || fail "$4: standard output stopped growing"
    runs=$(tail -c +$((from + 1)) "$WORK/out" | pairs \
        | uniq -c | awk '{ print $2 " " $3 " x" $1 }' | paste -sd, -)
    wanted="$first x[0-9]*"
    [ "$was" = "$first" ] || wanted="\($was x[0-9]*,\)\?$wanted"
    grep -qx "$wanted" <<<"$runs" \
        || fail "$4: held still, the readings since the move were $runs; wanted $was, then only $first"
    pass "$4: held still, the readings since the move were $runs"
}

# expect_sharing_ended X Y PAIR: the end of sharing is said once, and with the pointer moved
# to X, Y the last colour, PAIR ("rgb(...) #..."), stays.
expect_sharing_ended() {
    wait_for '[ "$(said)" = 1 ]' 10 || fail "the end of sharing was not said"
    grep -q '^vantil: Screen sharing has ended' "$WORK/err" || fail "standard error says $(cat "$WORK/err")"
    pass "the end of sharing is said once"
    drive move "$1" "$2"
    sleep 1
    expect "$(latest)" "$3" "the last colour stays"
    expect "$(said)" 1 "said only once"
}

echo "# natively on Wayland, one monitor"
start_gnome 1
drive move 100 700
start_vantil_wayland
read -r share_x share_y <<<"$(share_button)"
pass "the portal's chooser shows at start"
sleep 1
expect "$(wc -c <"$WORK/out")" 0 "no reading while the user decides"
expect "$(said)" 0 "nothing said of a failure while the user decides"
press_share "$share_x" "$share_y"
expect_reading 100 700 0 "after Share, the reading at 100, 700 is the screen's"
expect_reading 300 700 1 "the reading follows the pointer to 300, 700"
expect_reading 600 40 2 "... and to 600, 40"
expect_reading 1023 767 3 "... and to the last pixel, 1023, 767"
wait_seconds 30 'shot "$WORK/after.png"; [ "$(left_block "$WORK/after.png" "#0080ff")" = 120x120 ]' \
    || fail "the swatch does not show #0080ff: $(left_block "$WORK/after.png" "#0080ff")"
pass "the swatch shows the reading"
expect "$(($(said) - LOST_REPORTS))" 0 "nothing on standard error"
# What it has written so far, cut after the last whole pair: it is still writing, and a
# write that crosses a page of the file shows in two parts for a moment.
/usr/bin/python3 -c 'import sys
data = open(sys.argv[1], "rb").read()
lines = data[:data.rfind(b"\n") + 1].splitlines(keepends=True)
if lines and lines[-1].startswith(b"rgb("):
    lines.pop()
open(sys.argv[2], "wb").write(b"".join(lines))' "$WORK/out" "$WORK/out-so-far"
whole_pairs "$WORK/out-so-far" || fail "standard output holds torn pairs"

echo "# sharing ends while the program runs: the portal's GNOME back end goes"
kill "$PORTAL_GNOME"
expect_sharing_ended 300 700 "rgb(0,128,255) #0080ff"
kill -0 "$VANTIL_PID" || fail "the program ended"
kill -TERM "$VANTIL_PID"
expect_end "the program goes on and ends on request with status 0"
stop_gnome

echo "# sharing refused"
start_gnome 1
start_vantil_wayland
read -r share_x share_y <<<"$(share_button)"
# Cancel stands at the other end of the chooser's header bar: 423 pixels left of Share in
# GNOME 43's, 562 in GNOME 48's wider one. (A click on the other place lands on the header
# bar, or beside the chooser, and does nothing.)
for cancel in 423 562; do
    click $((share_x - cancel)) "$share_y"
    wait_for '[ "$(said)" = 1 ]' 5 && break
done
[ "$(said)" = 1 ] || fail "the refusal was not said"
grep -q '^vantil: Screen sharing was not allowed, so no colour can be picked. To pick colours, start Vantil again and choose a monitor to share.$' "$WORK/err" \
    || fail "standard error says $(cat "$WORK/err")"
pass "a refusal is said once, with what to do"
drive move 300 700
sleep 1
expect "$(wc -c <"$WORK/out")" 0 "no reading after a refusal"
expect "$(said)" 1 "said only once"
kill -TERM "$VANTIL_PID"
expect_end "the program goes on and ends on request with status 0"
stop_gnome

# share_both MONITORS X Y LEFT: a case of two monitors (start_gnome MONITORS), the pointer
# at X, Y, the program started and both monitors shared in the chooser that shows on the
# unscaled monitor at LEFT, 0. CASE_SETUP holds it, for expect_drawn_reading to start the
# case anew.
share_both() {
    CASE_SETUP=(share_both "$@")
    start_gnome "$1"
    drive move "$2" "$3"
    start_vantil_wayland
    read -r share_x share_y <<<"$(choose_both_monitors "$4")"
    press_share "$share_x" "$share_y"
}

echo "# two monitors, the second at 1024, 0"
share_both 2 100 700 0
expect_drawn_reading 100 700 0 "the first monitor is read"
expect_drawn_reading $((1024 + 300)) 700 5 "the second monitor is read"
expect_reading $((1024 + 1023)) 0 7 "... up to its last column"
expect_reading 800 300 3 "and the first again"
expect_only_late_pictures
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
stop_gnome

echo "# a monitor at 150 % left of one at 100 %, laid out in logical units"
# The left one's frames and pointer places are in its own pixels (1536 x 1152), the portal
# gives its place and size in logical units (1024 x 768) like the right one's.
# The chooser opens on the monitor with the pointer, the unscaled one.
share_both "1536x1152@1.5 1024x768@1" 1500 700 1024
expect_drawn_reading 0 0 0 "the scaled monitor's top left corner"
expect_drawn_reading 1024 0 4 "the other monitor's top left corner, across the edge"
expect_reading 1023 0 3 "the scaled monitor's top right corner, back across"
expect_reading 2047 767 7 "the other monitor's bottom right corner"
expect_reading 0 767 0 "the scaled monitor's bottom left corner"
expect_reading 1024 767 4 "the other monitor's bottom left corner"
expect_reading 1023 767 3 "the scaled monitor's bottom right corner"
expect_reading 2047 0 7 "the other monitor's top right corner"
expect_reading 300 400 1 "inside the scaled monitor"
expect_reading 1324 700 5 "inside the other monitor"
expect_reading 700 10 2 "and inside the scaled one again"
expect_only_late_pictures
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
stop_gnome

echo "# a monitor at 200 % left of one at 100 %, laid out in logical units"
# What GNOME's fractional scaling turns on. A place between two pixels of the scaled
# monitor's last column (2047.25 of its 2048) is rounded onto both monitors: mutter reports
# it on the scaled one at 2047 and on the other at 0. It lies on the scaled one.
share_both "2048x1536@2 1024x768@1" 1500 700 1024
expect_drawn_reading 0 0 0 "the scaled monitor's top left corner"
expect_drawn_reading 1024 0 4 "the other monitor's top left corner"
expect_reading 1023 300 3 "the scaled monitor's last column"
expect_still_reading 1023.625 300.25 3 "between the scaled monitor's last two pixels, at the shared edge"
expect_reading 1024 300 4 "the other monitor's first column"
expect_still_reading 1023.625 400.25 3 "... coming from the other monitor"
expect_reading $((1024 + 300)) 700 5 "the other monitor's second stripe"
expect_still_reading 1023.625 700.25 3 "... put there at once from inside the other monitor"
expect_reading 2047 767 7 "the other monitor's bottom right corner"
expect_reading 0 767 0 "the scaled monitor's bottom left corner"
expect_only_late_pictures
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
stop_gnome

echo "# on mutter's Xwayland"
start_gnome 1 x11
drive move 100 700
# What the program asks of the portal, as the session's bus carries it.
dbus-monitor --session "type='method_call',interface='org.freedesktop.portal.ScreenCast'" \
    >"$WORK/portal-calls.log" 2>&1 &
SESSION_PIDS+=($!)
wait_for '[ -s "$WORK/portal-calls.log" ]' || fail "dbus-monitor did not start"
xwayland_env=(DISPLAY=$XWAYLAND_DISPLAY XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n 1))
: >"$WORK/out"
LOST_REPORTS=0
env "${xwayland_env[@]}" QT_QPA_PLATFORM=xcb "$VANTIL" >"$WORK/out" 2>"$WORK/err" &
VANTIL_PID=$!
PIDS+=($VANTIL_PID)
read -r share_x share_y <<<"$(share_button)"
press_share "$share_x" "$share_y"
expect_reading 100 700 0 "through Xwayland the reading is the screen's"
expect_reading 700 500 2 "and follows the pointer"
expect "$(($(said) - LOST_REPORTS))" 0 "nothing on standard error"
# Start's arguments: the session's handle, then the chooser's parent, "x11:" and the X
# window's id in hexadecimal, as the portal reads it.
start_call=$(sed -n '/member=Start/,$p' "$WORK/portal-calls.log")
session_handle=$(sed -n 's/^ *object path "\(.*\)"$/\1/p' <<<"$start_call" | head -n 1)
# (xdotool's --name matches regardless of case: Qt's unmapped leader window "vantil" too.
# mutter 48 draws window frames from a client of its own, whose frame window bears the
# title too: hence the program's own process.)
main=$(env "${xwayland_env[@]}" xdotool search --all --onlyvisible --pid "$VANTIL_PID" --name '^Vantil$')
expect "$(sed -n 's/^ *string "\(x11:.*\)"$/\1/p' <<<"$start_call" | head -n 1)" \
    "$(printf 'x11:%x' "$main")" "the chooser's parent is the main window, as x11: and its id in hex"
# Each request (CreateSession, SelectSources, Start) with a handle token of its own: the
# portal makes the request's object path from it.
tokens=$(awk '/string "handle_token"/ { getline; if (match($0, /string "[^"]*"/)) print substr($0, RSTART + 8, RLENGTH - 9) }' \
    "$WORK/portal-calls.log")
expect "$(wc -l <<<"$tokens")" 3 "three requests carry handle tokens: $(paste -sd' ' <<<"$tokens")"
expect "$(sort <<<"$tokens" | uniq -d)" "" "no request's handle token repeats another's"

echo "# the portal closes the session while its streams still run"
dbus-send --session --type=signal "$session_handle" org.freedesktop.portal.Session.Closed
expect_sharing_ended 100 700 "rgb(255,128,0) #ff8000"
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"

echo "# natively on Wayland, with DISPLAY naming mutter's Xwayland, as a GNOME session sets both"
: >"$WORK/out"
LOST_REPORTS=0
env "${xwayland_env[@]}" XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland "$VANTIL" \
    >"$WORK/out" 2>"$WORK/err" &
VANTIL_PID=$!
PIDS+=($VANTIL_PID)
read -r share_x share_y <<<"$(share_button)"
pass "the portal's chooser shows: the X server is known for Xwayland"
press_share "$share_x" "$share_y"
expect_reading 300 700 1 "the reading is the screen's"
expect_reading 1023 767 3 "... up to the last pixel"
expect "$(($(said) - LOST_REPORTS))" 0 "nothing on standard error"
kill -TERM "$VANTIL_PID"
expect_end "the program ends with status 0"
