# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Sourced by build-windows.sh: Qt 5 for Windows, cross-built with mingw-w64 from Debian's own
# qtbase source package, once, into a cache outside the checkout.
#
#   qt_windows_prefix   prints the folder Qt for Windows is (or will be) installed in
#   qt_windows_ensure   builds it there unless it is already; prints progress on stderr
#
# The cache is keyed by the source package's version and the configure line below, so a new
# Debian revision of qtbase or a change of options builds a new Qt beside the old one.

# Only what the program and its tests use: Core, Gui, Widgets and Test, the windows platform
# plugin and the Windows Vista style. Shared: the Windows tree ships Qt's DLLs as they are,
# which keeps Qt replaceable as its licence (LGPL-3.0) asks, and the test programs share
# one copy of Qt instead of linking it into each.
#
# The dfsg repack lacks the bundled SQLite and the Wintab header of the tablet support;
# ANGLE needs Microsoft's shader compiler, which Linux lacks.
QT_WINDOWS_CONFIGURE=(
    -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32-
    -opensource -confirm-license -release -shared
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-sql-sqlite -no-feature-sql -no-feature-tabletevent
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz
    -no-direct2d -no-vulkan -no-feature-network -no-feature-xml -no-feature-printer
    -no-feature-concurrent
)

QT_WINDOWS_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/vantil

# The deb-src entries that match the machine's own Debian entries: the same URIs, suites,
# components and keys, read from its apt sources (one-line and deb822 files alike), for the
# release this machine runs. Nothing else is asked.
qt_windows_deb_src() {
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    {
        cat /etc/apt/sources.list 2>/dev/null
        cat /etc/apt/sources.list.d/*.list 2>/dev/null
    } | awk -v release="$codename" '
        $1 == "deb" {
            i = 2; options = ""
            if ($2 ~ /^\[/) {
                while (i <= NF && options !~ /\]$/) { options = options (options ? " " : "") $i; i++ }
            }
            uri = $i; suite = $(i + 1); components = ""
            for (j = i + 2; j <= NF; j++) components = components " " $j
            if (suite != release && index(suite, release "-") != 1) next
            print "Types: deb-src"; print "URIs: " uri; print "Suites: " suite
            print "Components:" components
            if (match(options, /signed-by=[^] ]+/))
                print "Signed-By: " substr(options, RSTART + 10, RLENGTH - 10)
            print ""
        }'
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v release="$codename" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && wanted && uris != "") {
                    print "Types: deb-src"; print "URIs: " uris; print "Suites: " wanted
                    print "Components: " components
                    if (signed != "") print "Signed-By: " signed
                    print ""
                }
                types = uris = suites = components = signed = wanted = ""; enabled = 1
            }
            BEGIN { enabled = 1 }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            {
                key = tolower($1); sub(/:$/, "", key)
                value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                if (key == "types") types = value
                else if (key == "uris") uris = value
                else if (key == "components") components = value
                else if (key == "signed-by") signed = value
                else if (key == "enabled" && tolower(value) == "no") types = ""
                else if (key == "suites") {
                    n = split(value, s, /[ \t]+/)
                    for (k = 1; k <= n; k++)
                        if (s[k] == release || index(s[k], release "-") == 1)
                            wanted = wanted (wanted ? " " : "") s[k]
                }
            }
            END { flush() }' "$file"
    done
}

# apt-get or apt-cache ($1) on a private list of the deb-src entries: the machine's own
# configuration is left as it is.
qt_windows_apt() {
    local apt="$QT_WINDOWS_CACHE/apt" tool=$1
    shift
    "$tool" -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources" \
        -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" \
        -o APT::Sandbox::User=root -o Debug::NoLocking=true "$@"
}

qt_windows_source_version() {
    local apt="$QT_WINDOWS_CACHE/apt"
    mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial"
    qt_windows_deb_src >"$apt/sources/deb-src.sources"
    [ -s "$apt/sources/deb-src.sources" ] || {
        echo "qt-windows: no Debian entry for this release in the apt sources" >&2
        return 1
    }
    qt_windows_apt apt-get -qq update >&2 || return 1
    qt_windows_apt apt-cache showsrc qtbase-opensource-src 2>/dev/null \
        | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1
}

# A folder of the posix-thread compilers under the names Qt's mkspec calls: Qt 5.15 uses
# std::mutex and std::thread, which the default win32 thread model of Debian's mingw-w64
# lacks.
qt_windows_toolchain() {
    local bin="$QT_WINDOWS_CACHE/toolchain/bin" tool
    mkdir -p "$bin"
    for tool in gcc g++; do
        ln -sf "$(command -v x86_64-w64-mingw32-$tool-posix)" "$bin/x86_64-w64-mingw32-$tool"
    done
    echo "$bin"
}

qt_windows_prefix() {
    local version key
    version=${QT_WINDOWS_SOURCE_VERSION:-$(qt_windows_source_version)} || return 1
    [ -n "$version" ] || { echo "qt-windows: qtbase-opensource-src not found" >&2; return 1; }
    QT_WINDOWS_SOURCE_VERSION=$version
    key=$(printf '%s\n' "$version" "${QT_WINDOWS_CONFIGURE[@]}" \
        | sha256sum | cut -c 1-12)
    echo "$QT_WINDOWS_CACHE/qt-${version%%+*}-mingw-$key"
}

qt_windows_ensure() {
    local prefix
    QT_WINDOWS_SOURCE_VERSION=${QT_WINDOWS_SOURCE_VERSION:-$(qt_windows_source_version)} || return 1
    prefix=$(qt_windows_prefix) || return 1
    [ -f "$prefix/.complete" ] && return 0

    local work="$prefix.work" started=$SECONDS
    rm -rf "$work" "$prefix"
    mkdir -p "$work/source" "$work/build"
    echo "qt-windows: building Qt $QT_WINDOWS_SOURCE_VERSION for Windows into $prefix" \
        "(about half an hour on two cores)" >&2
    (cd "$work/source" && qt_windows_apt apt-get -qq source "qtbase-opensource-src=$QT_WINDOWS_SOURCE_VERSION") \
        >"$work/source.log" 2>&1 || { tail -n 20 "$work/source.log" >&2; return 1; }
    local source
    source=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'qtbase*' | head -n 1)

    local toolchain
    toolchain=$(qt_windows_toolchain)
    (
        cd "$work/build" || exit 1
        export PATH="$toolchain:$PATH"
        "$source/configure" -prefix "$prefix" "${QT_WINDOWS_CONFIGURE[@]}" \
            >"$work/configure.log" 2>&1 || { tail -n 40 "$work/configure.log" >&2; exit 1; }
        echo "qt-windows: configured in $((SECONDS - started)) s" >&2
        make -j "$(nproc)" >"$work/make.log" 2>&1 && make install >>"$work/make.log" 2>&1 \
            || { tail -n 40 "$work/make.log" >&2; exit 1; }
    ) || return 1
    echo "qt-windows: built in $((SECONDS - started)) s" >&2
    rm -rf "$work"
    touch "$prefix/.complete"
}
