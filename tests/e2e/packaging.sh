# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The Debian package as a user gets it: made by the release script, the same to the byte
# when built twice, checked with lintian, unpacked
# with dpkg-deb anywhere and started from the root directory, it shows its own icon; the
# build-tree program started where there is no icon runs with the default one.
# Run as: bash packaging.sh PATH-TO-VANTIL BUILD-DIR SOURCE-DIR
. "$(dirname "$0")/lib.sh"
BUILD=$(readlink -f "$2")
SOURCE=$(readlink -f "$3")
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")

# The release files, the same when built twice, with their checksums.
expect_reproducible --linux vantil_${VERSION}_amd64.deb vantil_${VERSION}_amd64.tar.gz
deb="$WORK/one/dist/vantil_${VERSION}_amd64.deb"
expect "$(dpkg-deb -f "$deb" Version)" "$VERSION" "the package's version is the project's"
lintian --fail-on error "$deb" >"$WORK/lintian.log" 2>&1 \
    || fail "lintian: $(cat "$WORK/lintian.log")"
pass "the package passes lintian without errors"
desktop-file-validate "$SOURCE/packaging/org.vantil.vantil.desktop" >"$WORK/dfv.log" 2>&1 \
    || fail "desktop-file-validate: $(cat "$WORK/dfv.log")"
pass "the desktop entry is valid"
appstreamcli validate --no-net --pedantic "$BUILD/packaging/org.vantil.vantil.metainfo.xml" \
    >"$WORK/appstream.log" 2>&1 || fail "appstreamcli: $(cat "$WORK/appstream.log")"
pass "the AppStream metadata is valid"
expect "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$BUILD/packaging/org.vantil.vantil.metainfo.xml")" \
    "$VERSION" "the AppStream release is the project's version"

dpkg-deb -x "$deb" "$WORK/unpacked"
for file in usr/bin/vantil usr/share/vantil/vantil.png \
    usr/share/applications/org.vantil.vantil.desktop \
    usr/share/metainfo/org.vantil.vantil.metainfo.xml \
    usr/share/icons/hicolor/256x256/apps/vantil.png usr/share/man/man1/vantil.1.gz; do
    [ -f "$WORK/unpacked/$file" ] || fail "the package lacks $file"
done
pass "the package holds the program, its icon, the desktop entry, the metadata and the manual page"
# As a software centre reads the installed tree: the metadata's launchable is the entry.
appstreamcli validate-tree --no-net --pedantic "$WORK/unpacked" >"$WORK/appstream.log" 2>&1 \
    || fail "appstreamcli validate-tree: $(cat "$WORK/appstream.log")"
pass "the installed metadata and desktop entry agree"

# The window's icon as the window manager sees it, as decimal 0xAARRGGBB values after the
# width and the height, and the icon file's opaque pixels in the same form.
window_icon() {
    xprop -len 1000000 -id "$(main_window)" -notype -f _NET_WM_ICON 32c _NET_WM_ICON \
        | sed 's/^_NET_WM_ICON[^=]*= *//' | tr -d ' ' | tr ',' '\n'
}
opaque_pixels() {
    convert "$1" -depth 8 rgba:- | od -An -v -tu1 -w4 \
        | awk '{ n++ } $4 == 255 { printf "%d %.0f\n", n - 1, $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }'
}

# True if the window's icon is the 256 x 256 picture of vantil.png, pixel for pixel.
icon_is_ours() {
    window_icon >"$WORK/icon"
    [ "$(head -n 2 "$WORK/icon" | paste -sd x)" = 256x256 ] || return 1
    awk 'NR == FNR { pixel[$1] = $2; next } FNR > 2 && (FNR - 3) in pixel && pixel[FNR - 3] != $1 { bad++ }
         END { exit bad > 0 }' "$WORK/expected" "$WORK/icon"
}

opaque_pixels "$SOURCE/resources/vantil.png" >"$WORK/expected"
[ "$(wc -l <"$WORK/expected")" -gt 30000 ] || fail "the icon file has too few opaque pixels"

start_x 24
start_vantil --in / --program "$WORK/unpacked/usr/bin/vantil"
icon_is_ours || fail "the packaged program's window does not carry the picture of vantil.png"
pass "started from /, the packaged program's window carries the icon from its package"
close_vantil

mkdir "$WORK/empty"
start_vantil --in "$WORK/empty"
sleep 0.5
kill -0 "$VANTIL_PID" || fail "the build-tree program did not keep running without its icon"
icon_is_ours && fail "the build-tree program found an icon where there is none"
pass "without vantil.png the build-tree program runs with the default icon"
close_vantil

# And with vantil.png in its working directory, it finds it there.
cp "$SOURCE/resources/vantil.png" "$WORK/empty/"
start_vantil --in "$WORK/empty"
icon_is_ours || fail "the build-tree program did not take vantil.png from its working directory"
pass "the build-tree program takes vantil.png from its working directory"
close_vantil
