#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The Windows program, cross-built on Linux: Qt for Windows from Debian's qtbase source
# (built once into ~/.cache/vantil, about half an hour), then vantil.exe and its tests into
# build-windows/, the Windows tree into build-windows/install/, and the ZIP and the
# installer into build-windows/. Arguments go to CMake (the test command gives
# -DVANTIL_WERROR=ON).
set -euo pipefail
. "$(dirname "$0")/setup.sh"
. "$(dirname "$0")/qt-windows.sh"
vantil_install $VANTIL_RUN_PACKAGES $VANTIL_WINDOWS_PACKAGES
qt_windows_ensure
qt=$(qt_windows_prefix)

vantil_build build-windows -DCMAKE_TOOLCHAIN_FILE="$VANTIL_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON "$@"
rm -rf "$VANTIL_ROOT/build-windows/install"
cmake --install "$VANTIL_ROOT/build-windows" --prefix "$VANTIL_ROOT/build-windows/install" >/dev/null
(cd "$VANTIL_ROOT/build-windows" && cpack >cpack.log 2>&1) \
    || { cat "$VANTIL_ROOT/build-windows/cpack.log" >&2; exit 1; }
echo "build-windows: $(cd "$VANTIL_ROOT/build-windows" && ls vantil-*-windows-x64.*)" >&2
