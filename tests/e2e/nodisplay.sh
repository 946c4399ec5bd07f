# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Started where there is no display to show the window on (over ssh, in a container, from a
# cron job), or where the display it names cannot be reached: one line on standard error that
# says so and what to do, a status that is not 0, and no abort (no core dump).
. "$(dirname "$0")/lib.sh"

# run_without WHAT ENV...: the program in that environment, and what it left.
run_without() {
    local what=$1 status=0
    shift
    (cd "$WORK" && exec env "$@" "$VANTIL" >"$WORK/out" 2>"$WORK/err" </dev/null) || status=$?
    [ "$status" -ne 0 ] || fail "$what: ended with status 0"
    # 128 + a signal's number: an abort (134) or any other death by signal.
    [ "$status" -lt 128 ] || fail "$what: ended by a signal, status $status"
    pass "$what: ended with status $status"
    expect "$(wc -l <"$WORK/err")" 1 "$what: one line on standard error"
    expect "$(wc -c <"$WORK/out")" 0 "$what: nothing on standard output"
}

echo "# neither DISPLAY nor WAYLAND_DISPLAY"
run_without "no display" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
grep -q '^vantil: there is no display to run on .*DISPLAY=:0' "$WORK/err" \
    || fail "no display: the line says otherwise"
pass "no display: the line says so, and how to name one"

echo "# an X display that is named but does not run"
# A display number that no X server of this machine has (no socket, no lock).
number=90
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
done
run_without "an unreachable X display" -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$number"
grep -q "^vantil: the display DISPLAY=:$number cannot be reached" "$WORK/err" \
    || fail "an unreachable X display: the line says otherwise"
pass "an unreachable X display: the line names it"

echo "# a Wayland display that is named but does not run"
run_without "an unreachable Wayland display" -u DISPLAY WAYLAND_DISPLAY=vantil-nowhere \
    QT_QPA_PLATFORM=wayland
grep -q '^vantil: the display WAYLAND_DISPLAY=vantil-nowhere cannot be reached' "$WORK/err" \
    || fail "an unreachable Wayland display: the line says otherwise"
pass "an unreachable Wayland display: the line names it"
