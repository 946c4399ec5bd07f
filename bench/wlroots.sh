#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Prints what reading a compositor's outputs through its own capture costs (bench_capture),
# and how many readings a second the running program makes there, with the pointer still and
# moving, with the compositor's CPU time over the same seconds: sway 1.12, labwc 0.20.2, Mir
# 2.28 and Hyprland 0.56 (on its own headless outputs, nested in labwc, with a pointer that
# shows nothing; its CPU time is Hyprland's, not labwc's) headless from the Debian system of
# the development suite that the wlroots, Mir and Hyprland tests run (made here once, as root,
# if it is not), one after the other, or those named.
#   bash bench/wlroots.sh [sway|labwc|mir|hyprland]...
set -euo pipefail
. "$(dirname "$0")/../scripts/setup.sh"
. "$VANTIL_ROOT/scripts/chroot.sh"
vantil_install $VANTIL_RUN_PACKAGES wayland-protocols debootstrap
vantil_build build
vantil_chroot_ensure forky $VANTIL_FORKY_PACKAGES
ROOT=$(vantil_chroot_dir forky $VANTIL_FORKY_PACKAGES)
POINTER_TOOL=$VANTIL_ROOT/build/bin/virtual_pointer
compositors=("$@")
[ ${#compositors[@]} -gt 0 ] || compositors=(sway labwc mir hyprland)
set -- "$VANTIL_ROOT/build/bin/vantil"
. "$VANTIL_ROOT/tests/e2e/lib.sh"
. "$VANTIL_ROOT/tests/e2e/sway.sh"
make_patterns
/usr/bin/python3 "$VANTIL_ROOT/tests/e2e/ring_cursor.py" "$XDG_RUNTIME_DIR/icons/clear" --clear

hz=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
measure() {
    local lines0 lines1 cpu0 cpu1
    lines0=$(wc -l <"$WORK/out"); cpu0=$(cpu "$SWAY_PID")
    sleep 5
    lines1=$(wc -l <"$WORK/out"); cpu1=$(cpu "$SWAY_PID")
    echo "$(( (lines1 - lines0) / 2 / 5 )) $(awk -v t=$((cpu1 - cpu0)) -v hz="$hz" \
        'BEGIN { printf "%.1f", t * 1000 / hz / 5 }')"
}
sweep() {
    while :; do
        for x in $(seq 20 40 1000); do move_to "$x" $(( x * 700 / 1000 )); done
    done
}
for compositor in "${compositors[@]}"; do
    case $compositor in
    sway) start_sway ;;
    labwc) start_labwc ;;
    mir) start_mir ;;
    hyprland)
        start_hyprland clear
        # Its request socket, which the reader asks where the pointer is.
        export HYPRLAND_INSTANCE_SIGNATURE
        ;;
    *) fail "no such compositor here: $compositor" ;;
    esac
    move_to 100 100
    echo "# $compositor"
    "$VANTIL_ROOT/build/bin/bench_capture" "$SWAY_PID"

    env -u DISPLAY QT_QPA_PLATFORM=offscreen XDG_SESSION_TYPE=wayland \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" "$VANTIL" >"$WORK/out" 2>"$WORK/err" &
    program=$!
    PIDS+=($program)
    # Away and back, as a user starts picking: Hyprland's frames are found to carry the pointer
    # or not only once it has moved, and the program says so until then.
    wait_for '[ -s "$WORK/out" ] || grep -q "until the pointer has moved" "$WORK/err"' 20 \
        || fail "the program wrote no colour on $compositor: $(cat "$WORK/err")"
    move_to 600 500
    move_to 100 100
    wait_for '[ -s "$WORK/out" ]' 20 || fail "the program wrote no colour on $compositor"
    sleep 1
    read -r rest_rate rest_cpu <<<"$(measure)"
    sweep &
    sweeper=$!
    PIDS+=($sweeper)
    read -r sweep_rate sweep_cpu <<<"$(measure)"
    kill "$sweeper" "$program"
    wait "$sweeper" "$program" 2>/dev/null || true

    echo "the running program, lines into a file        pointer still   pointer moving"
    printf '  readings a second                          %14s %16s\n' "$rest_rate" "$sweep_rate"
    printf '  %-5s CPU ms a second                      %14s %16s\n' "$compositor" "$rest_cpu" "$sweep_cpu"
    echo "  (the virtual pointer moves it from a shell loop, on the same cores)"
    if [ "$compositor" = hyprland ]; then
        stop_hyprland
        unset HYPRLAND_INSTANCE_SIGNATURE
    else
        stop_sway
    fi
done
