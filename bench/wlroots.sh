#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Prints what reading a wlroots compositor's outputs costs (bench_capture), and how many
# readings a second the running program makes there, with the pointer still and moving, with
# the compositor's CPU time over the same seconds: sway 1.12 headless from the Debian system of
# the development suite that the wlroots test runs (made here once, as root, if it is not).
#   bash bench/wlroots.sh
set -euo pipefail
. "$(dirname "$0")/../scripts/setup.sh"
. "$VANTIL_ROOT/scripts/chroot.sh"
vantil_install $VANTIL_RUN_PACKAGES wayland-protocols debootstrap
vantil_build build
vantil_chroot_ensure forky $VANTIL_FORKY_PACKAGES
ROOT=$(vantil_chroot_dir forky $VANTIL_FORKY_PACKAGES)
POINTER_TOOL=$VANTIL_ROOT/build/bin/virtual_pointer
set -- "$VANTIL_ROOT/build/bin/vantil"
. "$VANTIL_ROOT/tests/e2e/lib.sh"
. "$VANTIL_ROOT/tests/e2e/sway.sh"
make_patterns
start_sway
move_to 100 100

"$VANTIL_ROOT/build/bin/bench_capture" "$SWAY_PID"

# The real program over five seconds: readings a second, counted from its lines where they
# arrive, and sway's CPU time (user and system) per second.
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
env -u DISPLAY QT_QPA_PLATFORM=offscreen XDG_SESSION_TYPE=wayland \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" "$VANTIL" >"$WORK/out" 2>/dev/null &
PIDS+=($!)
wait_for '[ -s "$WORK/out" ]' 20 || fail "the program wrote no colour"
sleep 1
read -r rest_rate rest_cpu <<<"$(measure)"
sweep &
PIDS+=($!)
read -r sweep_rate sweep_cpu <<<"$(measure)"

echo "the running program on sway, lines into a file   pointer still   pointer moving"
printf '  readings a second                          %14s %16s\n' "$rest_rate" "$sweep_rate"
printf '  sway CPU ms a second                       %14s %16s\n' "$rest_cpu" "$sweep_cpu"
echo "  (the virtual pointer moves it from a shell loop, on the same two cores)"
