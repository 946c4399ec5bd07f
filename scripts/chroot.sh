# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Sourced by test.sh and the end-to-end tests: a Debian system of another release in a folder
# (debootstrap, then apt-get in it), for desktops that this machine's release does not have:
# Debian 13's Xwayland, say. Made once, as root, from the mirror that this machine's own apt
# sources name, into a cache outside the checkout; the tests only use it.
#
#   vantil_chroot_dir SUITE PACKAGES...      prints the folder it is (or will be) in
#   vantil_chroot_ensure SUITE PACKAGES...   makes it there unless it is already; progress on
#                                            stderr; fails where it cannot be made (not root,
#                                            no debootstrap, the mirror out of reach)
#
# The cache is keyed by the suite and the package list, so another list makes another
# folder beside the old one.

. "$(dirname "${BASH_SOURCE[0]}")/qt-windows.sh"

VANTIL_CHROOT_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/vantil

vantil_chroot_dir() {
    local suite=$1 key
    shift
    key=$(printf '%s\n' 1 "$suite" "$@" | sha256sum | cut -c1-12)
    echo "$VANTIL_CHROOT_CACHE/debian-$suite-$key"
}

# The URI of this machine's Debian archive: that of its apt entry for its own release's
# suite (not -updates or -security).
vantil_chroot_mirror() {
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    qt_windows_deb_src | awk -v release="$codename" '
        /^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == release) { print uri; exit } }'
}

vantil_chroot_ensure() {
    local suite=$1 dir mirror script=
    shift
    dir=$(vantil_chroot_dir "$suite" "$@")
    [ -f "$dir/.complete" ] && return 0
    [ "$(id -u)" -eq 0 ] || {
        echo "chroot: making the Debian $suite system needs root" >&2
        return 1
    }
    command -v debootstrap >/dev/null || {
        echo "chroot: debootstrap is missing" >&2
        return 1
    }
    mirror=$(vantil_chroot_mirror)
    [ -n "$mirror" ] || {
        echo "chroot: no Debian entry for this release in the apt sources" >&2
        return 1
    }
    # An older debootstrap has no script for the newest suites; sid's serves them all.
    [ -e "/usr/share/debootstrap/scripts/$suite" ] || script=/usr/share/debootstrap/scripts/sid
    echo "chroot: making Debian $suite with $* in $dir (a few minutes)" >&2
    rm -rf "$dir.partial"
    mkdir -p "$VANTIL_CHROOT_CACHE"
    debootstrap --variant=minbase "$suite" "$dir.partial" "$mirror" $script \
        >"$VANTIL_CHROOT_CACHE/debootstrap-$suite.log" 2>&1 || {
        echo "chroot: debootstrap failed: $(tail -n 3 "$VANTIL_CHROOT_CACHE/debootstrap-$suite.log")" >&2
        return 1
    }
    # A suite's Release file may have expired against this machine's clock, as the host's
    # apt is told to accept; no service starts inside.
    echo 'Acquire::Check-Valid-Until "false";' >"$dir.partial/etc/apt/apt.conf.d/99vantil"
    printf '#!/bin/sh\nexit 101\n' >"$dir.partial/usr/sbin/policy-rc.d"
    chmod 755 "$dir.partial/usr/sbin/policy-rc.d"
    unshare --mount --propagation private sh -c '
        root=$1
        shift
        mount -t proc proc "$root/proc" && chroot "$root" sh -c "apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $* &&
            apt-get clean"' sh "$dir.partial" "$@" >"$VANTIL_CHROOT_CACHE/apt-$suite.log" 2>&1 || {
        echo "chroot: installing $* failed: $(tail -n 3 "$VANTIL_CHROOT_CACHE/apt-$suite.log")" >&2
        return 1
    }
    touch "$dir.partial/.complete"
    rm -rf "$dir"
    mv "$dir.partial" "$dir"
}

# A GNOME session, headless (mutter, PipeWire, the portal, and what the GNOME test drives and
# looks at it with), and what the program is built with there, against that release's Qt.
VANTIL_GNOME_PACKAGES="mutter pipewire wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
    qtwayland5 python3-dbus python3-gi dbus-daemon libglib2.0-bin dconf-gsettings-backend
    dconf-service gstreamer1.0-tools gstreamer1.0-pipewire gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good imagemagick xdotool procps fonts-liberation
    cmake g++ make pkg-config qtbase5-dev libxcb1-dev libxcb-randr0-dev libpipewire-0.3-dev
    libwayland-dev libwayland-bin wayland-protocols"

# A KDE Plasma session, headless: kwin with its plugins (the screen cast, the screenshots), the
# portal's KDE back end with what its chooser is made of (Qt 6's Wayland plugin, Plasma's QML
# modules), kscreen-doctor to scale an output, Breeze's pointer, kwin's fake-input protocol for
# the test's pointer, and libdrm's headers and Mesa's software driver for the stand-in render
# node that kwin renders with.
VANTIL_KDE_PACKAGES="kwin-wayland kwin-common xdg-desktop-portal-kde qt6-wayland plasma-workspace
    libkscreen-bin breeze-cursor-theme plasma-wayland-protocols libdrm-dev libgl1-mesa-dri"

# The packages of the Debian 13 system that the Xwayland, GNOME 48 and KDE tests run: weston,
# with its Xwayland, GNOME 48 and Plasma 6.3.
VANTIL_TRIXIE_PACKAGES="weston xwayland $VANTIL_GNOME_PACKAGES $VANTIL_KDE_PACKAGES"

# ... and of the forky system (Debian's development suite) that the wlroots, Mir, GNOME 50 and
# KDE tests run: sway and labwc with wlroots 0.19 or later, the first to let clients capture
# outputs (Debian 12 and 13 have older ones), swaybg for their outputs' pictures and wlr-randr
# to lay out labwc's; Mir 2.28's shell with its virtual outputs, its renderer and its input
# platform (without one it does not start); Hyprland 0.56; GNOME 50, with its Xwayland; and
# Plasma 6.7.
VANTIL_FORKY_PACKAGES="sway swaybg labwc wlr-randr xwayland mir-demos mir-platform-graphics-virtual
    mir-platform-rendering-egl-generic mir-platform-input-evdev10 hyprland $VANTIL_GNOME_PACKAGES
    $VANTIL_KDE_PACKAGES"
