# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Shared by the tests of Wayland desktop sessions that the program reads through the portal
# (gnome.sh, kde.sh), after lib.sh: the session's own bus and PipeWire, its end, and the
# stripes of the canvas that the program reads.
SESSION_PIDS=()

# The stripes of wayland_canvas.cpp: monitor 0, then monitor 1, a quarter of 1024 each.
STRIPES=("135,206,235 87ceeb" "34,139,34 228b22" "255,128,0 ff8000" "0,128,255 0080ff"
    "171,205,239 abcdef" "5,10,15 050a0f" "255,255,255 ffffff" "86,52,18 563412")

# latest: standard output's latest pair, as "rgb(...) #..."; stripe N: stripe N's pair.
latest() {
    tail -n 2 "$WORK/out" | paste -sd' '
}
stripe() {
    echo "rgb(${STRIPES[$1]% *}) #${STRIPES[$1]#* }"
}

# start_session_bus: a session bus of the test's own, in DBUS_SESSION_BUS_ADDRESS. What it
# starts on demand (the portal, the document portal, gvfs) gets the test's environment.
start_session_bus() {
    rm -f "$WORK/bus"
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
        --print-address=3 3>"$WORK/bus" 2>"$WORK/dbus.log" &
    SESSION_PIDS+=($!)
    wait_for '[ -s "$WORK/bus" ]' || fail "no session bus: $(cat "$WORK/dbus.log")"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus")
}

# start_pipewire: PipeWire and WirePlumber of the session's own.
start_pipewire() {
    pipewire >"$WORK/pipewire.log" 2>&1 &
    SESSION_PIDS+=($!)
    wait_for '[ -S "$XDG_RUNTIME_DIR/pipewire-0" ]' || fail "PipeWire did not start"
    wireplumber >"$WORK/wireplumber.log" 2>&1 &
    SESSION_PIDS+=($!)
}

# end_session: ends SESSION_PIDS, then what the session's bus started on its own for them
# (the portal, the document portal, gvfs, the keyring), found by the runtime folder they
# share, and empties that folder. Processes that go on past their SIGTERM are killed after
# five seconds.
end_session() {
    local pid tries
    for pid in "${SESSION_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${SESSION_PIDS[@]}"; do
        for tries in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    done
    [ ${#SESSION_PIDS[@]} -eq 0 ] || wait "${SESSION_PIDS[@]}" 2>/dev/null || true
    SESSION_PIDS=()
    for pid in $(grep -lsz "^XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR\$" /proc/[0-9]*/environ \
        | tr '\0' '\n' | cut -d/ -f3); do
        [ "$pid" = $$ ] || [ "$pid" = "$PPID" ] || [ "$pid" = "$BASHPID" ] || kill "$pid" 2>/dev/null || true
    done
    # The document portal's FUSE mount outlives a session that ends abruptly.
    umount -l "$XDG_RUNTIME_DIR/doc" 2>/dev/null || true
    rm -rf "${XDG_RUNTIME_DIR:?}"/*
}
