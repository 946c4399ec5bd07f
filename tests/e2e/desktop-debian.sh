# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# A desktop's test on the desktop of another Debian release, in the Debian systems that the
# test command makes (scripts/chroot.sh): the GNOME test (gnome.sh) on GNOME 48 in the Debian
# 13 system (trixie) and on GNOME 50 in the forky one, and the KDE test (kde.sh) on Plasma 6.3
# and 6.7 in the same two, with that release's compositor, PipeWire, WirePlumber, portal and
# Xwayland, and the program and the test's own tools built there from this checkout against
# that release's Qt. The checkout is seen there read-only; the build is kept beside the
# system, so that the next run builds only what changed.
# Run as: bash desktop-debian.sh trixie|forky gnome|kde
# Exits 77 (skipped) where that system has not been made (not root, no network).
set -euo pipefail
. "$(dirname "$0")/../../scripts/chroot.sh"
case ${1:-} in
trixie) ROOT=$(vantil_chroot_dir trixie $VANTIL_TRIXIE_PACKAGES) ;;
forky) ROOT=$(vantil_chroot_dir forky $VANTIL_FORKY_PACKAGES) ;;
*)
    echo "usage: desktop-debian.sh trixie|forky gnome|kde" >&2
    exit 2
    ;;
esac
case ${2:-} in
gnome)
    TARGETS="vantil wayland_canvas"
    RUN='echo "# GNOME $(mutter --version | head -n 1), Qt $(qmake -query QT_VERSION 2>/dev/null || dpkg-query -W -f="\${Version}" qtbase5-dev)"
        exec bash /src/tests/e2e/gnome.sh /build/bin/vantil /build/bin/wayland_canvas'
    ;;
kde)
    TARGETS="vantil wayland_canvas kwin_pointer standin_render_node"
    RUN='exec bash /src/tests/e2e/kde.sh /build/bin/vantil /build/bin/wayland_canvas \
        /build/bin/kwin_pointer /build/bin/standin_render_node.so'
    ;;
*)
    echo "usage: desktop-debian.sh trixie|forky gnome|kde" >&2
    exit 2
    ;;
esac
if [ ! -f "$ROOT/.complete" ] || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: no Debian $1 system in $ROOT (scripts/test.sh makes it as root)"
    exit 77
fi
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD="$ROOT.build"
mkdir -p "$BUILD"

# In a mount namespace of the test's own, so that nothing mounted for it outlives it.
exec unshare --mount --propagation private bash -c '
    set -e
    root=$1 source=$2 build=$3 jobs=$4 targets=$5 run=$6
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    # Where Xwayland puts its socket, as a booted system has it.
    mkdir -m 1777 "$root/tmp/.X11-unix"
    mount -t tmpfs tmpfs "$root/run"
    mkdir -p "$root/src" "$root/build"
    mount --bind "$source" "$root/src"
    mount -o remount,bind,ro "$root/src"
    mount --bind "$build" "$root/build"
    # The session bus and its clients want a machine id; the system may have none.
    [ -s "$root/etc/machine-id" ] || {
        cat /proc/sys/kernel/random/uuid | tr -d - >"$root/tmp/machine-id"
        touch "$root/etc/machine-id"
        mount --bind "$root/tmp/machine-id" "$root/etc/machine-id"
    }
    # What a failure keeps goes into the build folder, which outlives the namespace.
    exec chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 JOBS="$jobs" \
        VANTIL_KEEP_DIR=/build VANTIL_KEPT_AT="$build" bash -c "
        set -e
        cmake -S /src -B /build -DBUILD_TESTING=ON >/build/configure.log 2>&1 \
            || { cat /build/configure.log; exit 1; }
        cmake --build /build -j \$JOBS --target $targets -- --no-print-directory \
            >/build/build.log 2>&1 || { tail -n 40 /build/build.log; exit 1; }
        $run"
' sh "$ROOT" "$SOURCE" "$BUILD" "$(nproc)" "$TARGETS" "$RUN"
