# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Sourced by run.sh and test.sh: installs the Debian packages that are missing and
# configures and builds the project in ./build. Needs root or sudo only when something is
# missing.

# What building and running the picker needs. fonts-liberation gives the "Arial" labels a
# face with Arial's metrics.
VANTIL_RUN_PACKAGES="cmake g++ make pkg-config qtbase5-dev libxcb1-dev libxcb-randr0-dev
    libpipewire-0.3-dev libwayland-dev libwayland-bin fonts-liberation"
# What the tests need besides: clang-format-19 for the format check (the one version that
# Debian 12 and 13 both have, scripts/check-format.sh); an X server, a window manager and the
# tools that drive them; weston with Xwayland for a Wayland session, a
# clipboard manager; a headless GNOME session (mutter, PipeWire, the portal, Qt's Wayland
# plugin, gsettings to make mutter scale monitors, python3-dbus and GStreamer's PipeWire
# source to drive it and look at it); the packaging tools; mingw-w64 and Wine for the
# Windows side; debootstrap for the Debian systems that the Xwayland and wlroots tests run
# (scripts/chroot.sh); git, whose file list the format check reads; dbus-x11, whose
# dbus-launch the clipboard manager starts its bus with; wayland-protocols for the window of
# the capture benchmark (bench/wlroots.sh).
VANTIL_TEST_PACKAGES="xvfb xauth openbox xdotool wmctrl xclip x11-utils x11-xserver-utils
    locales imagemagick desktop-file-utils appstream lintian dpkg-dev file procps clang-format-19
    git dbus-x11 debootstrap wayland-protocols
    weston xwayland xfce4-clipman mutter pipewire wireplumber xdg-desktop-portal
    xdg-desktop-portal-gnome qtwayland5 python3-dbus python3-gi dbus-daemon libglib2.0-bin
    dconf-gsettings-backend dconf-service gstreamer1.0-tools
    gstreamer1.0-pipewire gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    g++-mingw-w64-x86-64 wine wine64"
# What the Windows build on Linux needs besides (scripts/build-windows.sh): the qtbase source
# unpacked by dpkg-source, mingw-w64, and makensis for the installer.
VANTIL_WINDOWS_PACKAGES="dpkg-dev xz-utils perl g++-mingw-w64-x86-64 nsis"

vantil_install() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || {
            echo "setup: missing ${missing[*]}; run as root or install sudo" >&2
            return 1
        }
        sudo=(sudo)
    fi
    echo "setup: installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq || return 1
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        "${missing[@]}" >/dev/null || return 1
}

# vantil_build DIR [CMAKE-OPTIONS...]: configures and builds into DIR (below $VANTIL_ROOT
# unless absolute), quietly unless something fails.
vantil_build() {
    local dir=$1
    [ "${dir#/}" != "$dir" ] || dir="$VANTIL_ROOT/$dir"
    shift
    cmake -S "$VANTIL_ROOT" -B "$dir" "$@" >/dev/null || return 1
    cmake --build "$dir" -j "$(nproc)" -- --no-print-directory >/dev/null \
        || cmake --build "$dir" -- --no-print-directory
}

VANTIL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
