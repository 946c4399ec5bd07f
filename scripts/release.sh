#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Makes the release files of this checkout in OUT (default dist/), with a SHA256SUMS that
# "sha256sum -c" checks:
#   vantil_VERSION_amd64.deb, vantil_VERSION_amd64.tar.gz   the Linux package and tree
#   vantil-VERSION-windows-x64.zip, vantil-VERSION-windows-x64.exe
#                                                            the Windows tree and installer
#   bash scripts/release.sh [--linux | --windows] [OUT]
# --linux or --windows makes only those. Built twice from the same commit, in any folders,
# the .deb, the .tar.gz and the ZIP are the same to the byte: every time stamp in them is the
# commit's (SOURCE_DATE_EPOCH, unless set already), and no build folder's path is in them.
# The build folders are build-release/linux and build-release/windows in the checkout: at
# the same place relative to the sources wherever the checkout is, since the moc files
# include the headers by relative paths.
set -euo pipefail
. "$(dirname "$0")/setup.sh"

parts=(linux windows)
case ${1:-} in
    --linux) parts=(linux); shift ;;
    --windows) parts=(windows); shift ;;
esac
out=$(mkdir -p "${1:-$VANTIL_ROOT/dist}" && cd "${1:-$VANTIL_ROOT/dist}" && pwd)

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if git -C "$VANTIL_ROOT" rev-parse --git-dir >/dev/null 2>&1; then
        SOURCE_DATE_EPOCH=$(git -C "$VANTIL_ROOT" log -1 --format=%ct)
    else
        SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$VANTIL_ROOT/packaging/changelog" \
            | head -n 1)" +%s)
    fi
fi
# What else goes into archives: file modes, and a ZIP's local times.
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022

# Only what this run makes is listed.
rm -f "$out"/vantil[-_]*.{deb,tar.gz,zip,exe} "$out/SHA256SUMS"

# cpack_into BUILD-DIR GENERATORS: packs BUILD-DIR and moves its files into $out.
cpack_into() {
    (cd "$1" && cpack -G "$2" >cpack.log 2>&1) || { cat "$1/cpack.log" >&2; return 1; }
    local file
    for file in "$1"/vantil[-_]*.{deb,tar.gz,zip,exe}; do
        [ -f "$file" ] && mv "$file" "$out/"
    done
    return 0
}

for part in "${parts[@]}"; do
    if [ "$part" = linux ]; then
        vantil_install $VANTIL_RUN_PACKAGES dpkg-dev file
        vantil_build build-release/linux -DBUILD_TESTING=OFF
        cpack_into "$VANTIL_ROOT/build-release/linux" "DEB;TGZ"
    else
        . "$VANTIL_ROOT/scripts/qt-windows.sh"
        vantil_install $VANTIL_RUN_PACKAGES $VANTIL_WINDOWS_PACKAGES
        qt_windows_ensure
        vantil_build build-release/windows \
            -DCMAKE_TOOLCHAIN_FILE="$VANTIL_ROOT/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_PREFIX_PATH="$(qt_windows_prefix)" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
        cpack_into "$VANTIL_ROOT/build-release/windows" "ZIP;NSIS"
    fi
done

cd "$out"
made=()
for file in vantil[-_]*.deb vantil[-_]*.tar.gz vantil[-_]*.zip vantil[-_]*.exe; do
    [ -f "$file" ] && made+=("$file")
done
sha256sum "${made[@]}" >SHA256SUMS
echo "release: ${made[*]} SHA256SUMS in $out" >&2
