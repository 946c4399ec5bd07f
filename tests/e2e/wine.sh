# The program's Windows side, built with mingw-w64 and run under Wine on an X server of our
# own, against Wine's real Win32: screen reading, the ANSI code page, the home directory and
# paths, appending to a file, and a standard output that may be absent.
# Run as: bash wine.sh PATH-TO-VANTIL SOURCE-DIR
. "$(dirname "$0")/lib.sh"
SOURCE=$(readlink -f "$2")

cmake -S "$SOURCE" -B "$WORK/mingw" -DCMAKE_TOOLCHAIN_FILE="$SOURCE/cmake/mingw-w64-x86_64.cmake" \
    -DVANTIL_WITH_QT=OFF -DBUILD_TESTING=ON >"$WORK/build.log" 2>&1 \
    && cmake --build "$WORK/mingw" -j "$(nproc)" >>"$WORK/build.log" 2>&1 \
    || fail "the mingw-w64 build failed: $(tail -n 30 "$WORK/build.log")"
pass "the Windows side builds with mingw-w64"

start_x 24 nowm
# A throwaway prefix; no downloads of Mono or Gecko (mscoree, mshtml), no debug chatter.
export WINEPREFIX="$WORK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's ANSI code page follows the Unix locale: en_US gives 1252, as a Western Windows has.
export LANG=en_US.UTF-8 LC_ALL=
timeout 300 wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot: $(cat "$WORK/wineboot.log")"
PIDS+=($(pgrep -f wineserver || true))

timeout 300 wine "$WORK/mingw/bin/win32_checks.exe" >"$WORK/checks.log" 2>&1
status=$?
tr -d '\r' <"$WORK/checks.log"
expect "$status" 0 "every check against Wine's Win32 passes"

# The picker is a GUI program (WIN32_EXECUTABLE): its lines still arrive when its output is
# redirected, and nothing fails without one.
timeout 60 wine "$WORK/mingw/bin/win32_gui_lines.exe" >"$WORK/gui.out" 2>/dev/null
expect "$?" 0 "the GUI program ends well with its output redirected"
printf 'rgb(135,206,235)\r\n#87ceeb\r\nrgb(0,0,0)\r\n#000000\r\n' >"$WORK/gui.expected"
cmp -s "$WORK/gui.out" "$WORK/gui.expected" || fail "the GUI program wrote $(cat -A "$WORK/gui.out")"
pass "a GUI program's redirected output gets its lines with CR LF"
timeout 60 wine "$WORK/mingw/bin/win32_gui_lines.exe" >&- 2>/dev/null
expect "$?" 0 "the GUI program ends well without standard output"

wineserver -k 2>/dev/null
