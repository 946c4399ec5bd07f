#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Sets up, builds and runs every test; exits non-zero when anything fails. Arguments go to
# ctest (for example -R export).
#
# The window suites run on an X server of their own with a window manager, never on the
# desktop the command may be started from: they type keys and move windows. The end-to-end
# tests start servers of their own besides.
set -euo pipefail
. "$(dirname "$0")/setup.sh"
. "$(dirname "$0")/xsession.sh"
vantil_install $VANTIL_RUN_PACKAGES $VANTIL_TEST_PACKAGES $VANTIL_WINDOWS_PACKAGES
bash "$VANTIL_ROOT/scripts/check-format.sh"
# Every warning fails the build here (a plain build only warns).
vantil_build build -DBUILD_TESTING=ON -DVANTIL_WERROR=ON
# The unit and window suites once more, built with AddressSanitizer, LeakSanitizer and UBSan.
vantil_build build-sanitize -DBUILD_TESTING=ON -DVANTIL_WERROR=ON -DVANTIL_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug

# The Wayland readers, whose threads (PipeWire's, the capture reader's own) take pictures and
# places while the tick reads, once more with ThreadSanitizer: their suites only.
cmake -S "$VANTIL_ROOT" -B "$VANTIL_ROOT/build-tsan" -DBUILD_TESTING=ON -DVANTIL_WERROR=ON \
    -DVANTIL_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$VANTIL_ROOT/build-tsan" -j "$(nproc)" \
    --target tst_screencast tst_session tst_imagecapture -- --no-print-directory >/dev/null

# The desktops that this release does not have, each in a Debian system of another release
# made once (a few minutes each, then cached), while Qt for Windows builds: Debian 13's
# Xwayland, GNOME 48 and Plasma 6.3, and sway, labwc, GNOME 50 and Plasma 6.7 of the development
# suite. Where one cannot be made, its tests say so and are skipped.
. "$VANTIL_ROOT/scripts/chroot.sh"
(vantil_chroot_ensure trixie $VANTIL_TRIXIE_PACKAGES \
    || echo "test: e2e_xwayland, e2e_gnome48 and e2e_kde63 will be skipped" >&2) &
trixie=$!
(vantil_chroot_ensure forky $VANTIL_FORKY_PACKAGES \
    || echo "test: e2e_wlroots, e2e_mir, e2e_gnome50 and e2e_kde67 will be skipped" >&2) &
forky=$!

# The Windows program, its tree, ZIP and installer in build-windows/, for the tests under
# Wine; the first run builds Qt for Windows too (about half an hour, then cached).
bash "$VANTIL_ROOT/scripts/build-windows.sh" -DVANTIL_WERROR=ON
wait $trixie $forky

trap xsession_stop EXIT
xsession_start 24
status=0
ctest --test-dir "$VANTIL_ROOT/build" --output-on-failure --timeout 300 "$@" || status=1
echo "== the unit and window suites under the sanitizers"
ctest --test-dir "$VANTIL_ROOT/build-sanitize" --output-on-failure --timeout 300 \
    -L 'unit|window' "$@" || status=1
echo "== the Wayland readers' suites under ThreadSanitizer"
ctest --test-dir "$VANTIL_ROOT/build-tsan" --output-on-failure --timeout 300 \
    -R '^(tst_screencast|tst_session|tst_imagecapture)$' "$@" || status=1
exit $status
