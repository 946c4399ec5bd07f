# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Sourced: an X server of our own (Xvfb) with a window manager (openbox), so that windows
# get frames, focus and activation as on a desktop.
#
#   xsession_start DEPTH [nowm]   starts them and exports DISPLAY; XSESSION_DPI sets the
#                                 screen's DPI (96 unless told)
#   xsession_stop                 ends them

XSESSION_PIDS=()

xsession_start() {
    local depth=$1 wm=${2:-openbox} dir
    dir=$(mktemp -d)
    # 96 DPI, as a desktop at 100 % has (Xvfb would say 100 and Qt would scale by 1.04).
    Xvfb -displayfd 9 -screen 0 "1024x768x$depth" -dpi "${XSESSION_DPI:-96}" -nolisten tcp \
        -noreset 9>"$dir/display" >"$dir/log" 2>&1 &
    XSESSION_PIDS+=($!)
    local tries=400
    while [ ! -s "$dir/display" ]; do
        tries=$((tries - 1))
        if [ $tries -le 0 ] || ! kill -0 "${XSESSION_PIDS[-1]}" 2>/dev/null; then
            echo "xsession: Xvfb did not start: $(cat "$dir/log")" >&2
            rm -rf "$dir"
            return 1
        fi
        sleep 0.05
    done
    export DISPLAY=":$(head -n 1 "$dir/display")"
    rm -rf "$dir"
    [ "$wm" = nowm ] && return 0

    openbox >/dev/null 2>&1 &
    XSESSION_PIDS+=($!)
    tries=400
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || { echo "xsession: openbox did not start" >&2; return 1; }
        sleep 0.05
    done
}

xsession_stop() {
    local pid
    for pid in "${XSESSION_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${XSESSION_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    XSESSION_PIDS=()
    # Safe in an EXIT trap under set -e: stopping never changes the caller's exit status.
    return 0
}
