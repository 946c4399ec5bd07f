#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Makes docs/screenshot.png: the main window with a help window beside it, on an X server
# of its own. Run it again after a change to the windows.
set -euo pipefail
. "$(dirname "$0")/setup.sh"
. "$(dirname "$0")/xsession.sh"
vantil_install $VANTIL_RUN_PACKAGES xvfb xauth openbox xdotool x11-xserver-utils imagemagick
vantil_build build

trap 'kill $pid 2>/dev/null; xsession_stop' EXIT
xsession_start 24
xsetroot -solid '#87ceeb'
export XDG_RUNTIME_DIR=$(mktemp -d)
(cd "$VANTIL_ROOT/resources" && exec "$VANTIL_ROOT/build/bin/vantil" >/dev/null) &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vantil$' | head -n 1)

# The help window opens at a fixed place over the main window; the main window is moved
# to its left so that both show whole.
xdotool windowmove --sync "$main" 40 300
sleep 0.5
xdotool mousemove 70 398 click 1
timeout 20 xdotool search --sync --onlyvisible --name '^Help$' >/dev/null
# The cursor rests on the sky, which the picker shows.
xdotool mousemove 700 600
sleep 0.5
import -window root -crop 540x250+20+250 +repage "$VANTIL_ROOT/docs/screenshot.png"
echo "wrote docs/screenshot.png"
