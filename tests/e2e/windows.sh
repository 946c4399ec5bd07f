# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The Windows program, cross-built by scripts/build-windows.sh, run under Wine on an X server
# of our own with a window manager and driven as a user would: the real vantil.exe from its
# Windows tree, its installer, the Qt suites that run on Windows, and the checks of the
# platform layer against Wine's Win32.
# Run as: bash windows.sh BUILD-WINDOWS-DIR SOURCE-DIR
. "$(dirname "$0")/lib.sh"
WINBUILD=$(readlink -f "$1")
SOURCE=$(readlink -f "$2")
# The cache that Qt for Windows was taken from: the release script is to find it there.
qt_prefix=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$WINBUILD/CMakeCache.txt")
QT_CACHE_HOME=${qt_prefix%/vantil/*}
TREE="$WINBUILD/install"
EXE="$TREE/bin/vantil.exe"
[ -f "$EXE" ] || fail "no Windows tree in $TREE: run scripts/build-windows.sh"

start_x 24
# A throwaway prefix; no downloads of Mono or Gecko (mscoree, mshtml), no debug chatter.
# Wine's ANSI code page follows the Unix locale: en_US gives 1252, as a Western Windows has.
export WINEPREFIX="$WORK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=en_US.UTF-8 LC_ALL=
# The profile's Desktop is a link to $HOME/Desktop only if that folder is there when the
# prefix is made.
mkdir -p "$HOME/Desktop"
trap 'trap - ERR; wineserver -k 2>/dev/null || true; cleanup' EXIT
timeout 300 wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot: $(cat "$WORK/wineboot.log")"
# Wine has no Arial; Liberation Sans has its metrics, as the Linux program's labels use.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f \
    >/dev/null 2>&1 || fail "the font replacement could not be set"

# The colour the program writes now, with its line ends: "rgb(...)<CR> #...<CR>".
crlf_pair() {
    printf '%s\r #%s\r' "$1" "$2"
}

# A copy of the Windows tree's bin folder with extra programs (the suites, the launcher)
# beside vantil.exe, so that they find the same Qt DLLs and plugins.
RUNDIR="$WORK/run"
mkdir -p "$RUNDIR"
cp -r "$TREE/bin/." "$RUNDIR/"
cp "$WINBUILD"/bin/tst_*.exe "$WINBUILD"/bin/win32_*.exe "$RUNDIR/"
qt_core_dir=$(sed -n 's/^Qt5Core_DIR:PATH=//p' "$WINBUILD/CMakeCache.txt")
cp "$qt_core_dir/../../../bin/Qt5Test.dll" "$RUNDIR/" || fail "no Qt5Test.dll beside $qt_core_dir"

# A message box of the program, titled as the main window: it is there, and Enter closes it.
dismiss_message() {
    wait_for '[ "$(windows_named Vantil | wc -l)" = 2 ]' || fail "no message: $1"
    pass "$1"
    xdotool key Return
    wait_for '[ "$(windows_named Vantil | wc -l)" = 1 ]' || fail "the message stayed open"
}

# The 32 x 32 icon of window $1 as the window manager and taskbar get it (_NET_WM_ICON,
# ARGB) against vantil.png at that size: "similar" within a root mean square difference of
# 0.1 (Wine's generic icon differs by about 0.4), else the difference.
window_icon() {
    xprop -id "$1" -notype 32c _NET_WM_ICON 2>/dev/null | sed 's/^[^=]*= *//; s/,/ /g' \
        | tr ' ' '\n' | LC_ALL=C awk 'NF { v[n++] = $1 }
            END {
                for (i = 0; i + 2 < n; i += 2 + v[i] * v[i + 1]) {
                    if (v[i] != 32 || v[i + 1] != 32) continue
                    printf "P7\nWIDTH 32\nHEIGHT 32\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                    for (p = i + 2; p < i + 2 + 1024; p++)
                        printf "%c%c%c%c", int(v[p] / 65536) % 256, int(v[p] / 256) % 256,
                            v[p] % 256, int(v[p] / 16777216) % 256
                    exit
                }
            }' >"$WORK/icon.pam"
    [ -s "$WORK/icon.pam" ] || { echo "no icon"; return; }
    convert "$SOURCE/resources/vantil.png" -resize 32x32 "$WORK/expected-icon.png"
    compare -metric RMSE "$WORK/icon.pam" "$WORK/expected-icon.png" null: 2>&1 \
        | awk -F'[()]' '{ print ($2 < 0.1 ? "similar" : "differs by " $2) }'
}

echo "# the platform layer and the Qt suites on Wine's Win32"
status=0
timeout 300 wine "$RUNDIR/win32_checks.exe" >"$WORK/checks.log" 2>&1 || status=$?
tr -d '\r' <"$WORK/checks.log"
expect "$status" 0 "every check against Wine's Win32 passes"
# A GUI program's lines arrive when its output is redirected; nothing fails without one.
timeout 60 wine "$RUNDIR/win32_gui_lines.exe" >"$WORK/gui.out" 2>/dev/null \
    || fail "a GUI program with its output redirected ended with status $?"
pass "a GUI program ends well with its output redirected"
printf 'rgb(135,206,235)\r\n#87ceeb\r\nrgb(0,0,0)\r\n#000000\r\n' >"$WORK/gui.expected"
cmp -s "$WORK/gui.out" "$WORK/gui.expected" || fail "the GUI program wrote $(cat -A "$WORK/gui.out")"
pass "a GUI program's redirected output gets its lines with CR LF"
# Qt Test's report goes to a file: under Wine its standard output is not the redirection's.
for suite in tst_colortext tst_scaling; do
    status=0
    (cd "$RUNDIR" && VANTIL_EXPECTED_SCALE=1 timeout 120 wine "$suite.exe" -o "$suite.txt,txt" \
        >/dev/null 2>&1) || status=$?
    tr -d '\r' <"$RUNDIR/$suite.txt" | grep -E '^(FAIL|   |Totals)'
    expect "$status" 0 "$suite passes on Windows"
done

echo "# the window"
xdotool mousemove 900 700
xsetroot -solid '#87ceeb'
# From a copy of bin\ without share\ beside it and without vantil.png in the working
# directory: the window's icon can only come from the executable's own icon resource.
start_vantil --in "$RUNDIR" --program wine "$RUNDIR/vantil.exe"
main=$(main_window)
expect "$(client_area "$main")" "300,300,270,130" "the client area's place and size"
# Resized as a drag on its frame would: the window manager resizes the X window, and Windows
# keeps the window's own size.
xdotool windowsize "$main" 400 300
sleep 0.5
expect "$(wine "$RUNDIR/win32_windowrect.exe" Vantil | tr -d '\r')" "300,300,270,130" \
    "the window cannot be resized"
expect "$(colour_now)" "$(crlf_pair 'rgb(135,206,235)' 87ceeb)" \
    "standard output: two CR LF lines per reading"
xsetroot -solid '#228b22'
expect "$(colour_now)" "$(crlf_pair 'rgb(34,139,34)' 228b22)" "the lines follow the colour"
expect "$(swatch)" "#228b22" "the swatch follows"
expect "$(window_icon "$main")" "similar" "the window's icon is the program's, from its resource"
activate_main

echo "# C, S and E"
xsetroot -solid '#87ceeb'
wait_for '[ "$(swatch)" = "#87ceeb" ]' || fail "the swatch did not follow"
xdotool key c
wait_for '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "#87ceeb" ]' \
    || fail "C did not put #87ceeb on the clipboard"
expect "$(xclip -o -selection clipboard | od -An -c | tr -d ' \n')" "#87ceeb" \
    "C puts exactly #87ceeb on the clipboard"

activate_main
xdotool key s
wait_for '[ -n "$(windows_named "Input Dialog")" ]' || fail "no name prompt after S"
xsetroot -solid '#228b22'
output_still || fail "standard output went on while the prompt was open"
pass "sampling holds while the prompt is open"
# xdotool reads its text in the locale's character set; Wine's en_US locale need not exist.
# It types é by remapping a spare key, and Wine now and then misses the remap ("café" once
# arrived as "caf", and in one full run three times in a row): the prompt's text is read
# back through the clipboard and typed again if it is not all there, and the last try
# pastes it from the clipboard instead, as the name with 日本 below is given. xclip serves
# that paste until the prompt's own copy takes the clipboard from it, so a text read back
# once xclip has ended is the prompt's.
for try in 1 2 3; do
    xdotool key ctrl+a BackSpace
    paster=
    if [ "$try" -lt 3 ]; then
        LC_ALL=C.UTF-8 xdotool type --delay 50 "café"
    else
        printf 'café' | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
        paster=$!
        wait_for '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "café" ]' \
            || fail "xclip did not take the clipboard"
        xdotool key ctrl+v
    fi
    xdotool key ctrl+a ctrl+c
    if wait_for '{ [ -z "$paster" ] || ended "$paster"; } && [ "$(xclip -o -selection clipboard 2>/dev/null)" = "café" ]' 5; then
        break
    fi
    [ "$try" -lt 3 ] || fail "\"café\" could not be typed or pasted into the prompt"
done
xdotool key Return
wait_for '[ -z "$(windows_named "Input Dialog")" ]' || fail "the name prompt stayed open"
expect "$(colour_now)" "$(crlf_pair 'rgb(34,139,34)' 228b22)" "sampling resumes after the prompt"
activate_main
xdotool key s
wait_for '[ -n "$(windows_named "Input Dialog")" ]' || fail "no name prompt after S"
xdotool type --delay 50 "gone"
xdotool key Escape
wait_for '[ -z "$(windows_named "Input Dialog")" ]' || fail "Esc did not close the prompt"
activate_main
xdotool key e
wait_for '[ -n "$(windows_named Complete)" ]' || fail "no notice after E"
expect_export 'Color values \r\ncaf\xe9: rgb(135,206,235), #87ceeb\r\n' \
    "E appends the block in code page 1252 with CR LF; Esc kept nothing"
expect "$(client_area "$(windows_named Complete)")" "320,350,230,50" "the notice's place and size"

echo "# a name the code page cannot hold"
cp "$EXPORT_FILE" "$WORK/export.before"
activate_main
printf '日本' | xclip -i -selection clipboard
xdotool key s
wait_for '[ -n "$(windows_named "Input Dialog")" ]' || fail "no name prompt after S"
xdotool key ctrl+v Return
wait_for '[ -z "$(windows_named "Input Dialog")" ]' || fail "the name prompt stayed open"
activate_main
xdotool key e
dismiss_message "a name with 日本 is refused with a message"
# Standard error is in the ANSI code page too, where the character itself reads as "?".
grep -q 'Could not export the saved colours.*cannot be written in code page 1252' "$WORK/err" \
    || fail "standard error does not say why: $(cat "$WORK/err")"
pass "standard error says why"
cmp -s "$WORK/export.before" "$EXPORT_FILE" || fail "the refused export changed the file"
pass "the refused export leaves the file as it was"
close_vantil

echo "# the help window"
start_vantil --in "$RUNDIR" --program wine "$RUNDIR/vantil.exe"
activate_main
for count in 1 2; do
    click_help
    wait_for "[ \"\$(windows_named Help | wc -l)\" = $count ]" || fail "click $count opened no window"
done
for id in $(windows_named Help); do
    expect "$(client_area "$id")" "340,270,200,190" "help window $id at its place and size"
done
close_vantil

echo "# a missing Desktop"
rm -rf "$HOME/Desktop"
start_vantil --in "$RUNDIR" --program wine "$RUNDIR/vantil.exe"
activate_main
save_as sky
activate_main
xdotool key e
dismiss_message "a missing Desktop gives the failure message"
[ -e "$HOME/Desktop" ] && fail "the export made the Desktop folder"
close_vantil
# Wine's shell hangs on a profile without its Desktop.
mkdir -p "$HOME/Desktop"

echo "# a reader that stops reading for seconds"
xdotool mousemove 900 700
xsetroot -solid '#87ceeb'
# Under Wine the program writes a few kilobytes a second: the pipe is filled to its last
# page first, so that it is full within seconds.
stalled_reader 20 61440
start_vantil --to "$WORK/pipe" --in "$RUNDIR" --program wine "$RUNDIR/vantil.exe"
sleep 5
xsetroot -solid '#ff00ff'
sleep 1
expect "$(swatch)" "#87ceeb" "sampling holds while the reader is not reading"
click_help
wait_for '[ -n "$(windows_named Help)" ]' 3 || fail "a click on Help opened nothing while the reader slept"
pass "the window stays live while the reader is not reading: Help opens"
xdotool key Escape
wait_for '[ -z "$(windows_named Help)" ]' 3 || fail "Esc did not close the help window"
xdotool mousemove 900 700
wait_for '[ "$(swatch)" = "#ff00ff" ]' 30 || fail "the swatch did not follow once the reader read again"
pass "sampling goes on once the reader reads again"
close_vantil
wait "$READER_PID"
whole_pairs "$WORK/got" crlf || fail "the reader got torn lines: $(tail -n 3 "$WORK/got" | cat -A)"
grep -q $'^#ff00ff\r$' "$WORK/got" || fail "the reader did not get the readings after it woke"
pass "what the reader got is whole CR LF pairs in order"

echo "# started as Explorer starts it: no standard handles at all"
xsetroot -solid '#ff00ff'
xdotool mousemove 900 700
: >"$WORK/launch.out"
(cd "$RUNDIR" && exec wine win32_launch.exe vantil.exe >"$WORK/launch.out" 2>&1) &
VANTIL_PID=$!
PIDS+=($VANTIL_PID)
main_window >/dev/null
wait_for '[ "$(swatch)" = "#ff00ff" ]' || fail "the swatch did not follow"
xsetroot -solid '#00ff00'
wait_for '[ "$(swatch)" = "#00ff00" ]' || fail "the swatch did not follow"
pass "without standard handles the swatch follows the cursor"
close_vantil
expect "$(wc -c <"$WORK/launch.out")" 0 "without standard handles nothing is written"

echo "# 150 %: LogPixels 144"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w
status=0
(cd "$RUNDIR" && VANTIL_EXPECTED_SCALE=1.5 timeout 120 wine tst_scaling.exe \
    -o 'tst_scaling-144.txt,txt' >/dev/null 2>&1) || status=$?
tr -d '\r' <"$RUNDIR/tst_scaling-144.txt" | grep -E '^(FAIL|   |Totals)'
expect "$status" 0 "at 144 DPI every label's text fits and the windows scale by 1.5"
start_vantil --in "$RUNDIR" --program wine "$RUNDIR/vantil.exe" -platform windows:dpiawareness=0
expect "$(client_area "$(main_window)")" "450,450,405,195" "at 144 DPI the window grows by 1.5"
# One-pixel stripes: red on even columns, blue on odd ones. The read is the pixel under the
# cursor also where Qt was told not to declare the process DPI aware.
printf '#define s_width 8\n#define s_height 1\nstatic unsigned char s_bits[] = {\n   0x55 };\n' \
    >"$WORK/stripes.xbm"
xsetroot -bitmap "$WORK/stripes.xbm" -fg '#ff0000' -bg '#0000ff'
for x in 100 101; do
    xdotool mousemove "$x" 101
    if [ $((x % 2)) = 0 ]; then want=$(crlf_pair 'rgb(255,0,0)' ff0000); else want=$(crlf_pair 'rgb(0,0,255)' 0000ff); fi
    expect "$(colour_now)" "$want" "at 144 DPI the pixel at $x, 101"
done
close_vantil
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
wineserver -w

echo "# the release files"
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WINBUILD/CMakeCache.txt")
# What Explorer's Properties and Task Manager show of the program, and its manifest.
(cd "$RUNDIR" && wine win32_fileinfo.exe vantil.exe) 2>/dev/null | tr -d '\r' >"$WORK/fileinfo"
printf '%s\n' "FileDescription: Vantil" "ProductName: Vantil" \
    "CompanyName: The Vantil developers" \
    "LegalCopyright: Copyright (c) 2026 The Vantil developers" "FileVersion: $VERSION" \
    "ProductVersion: $VERSION" "OriginalFilename: vantil.exe" "fixed version: $VERSION.0" \
    >"$WORK/fileinfo.expected"
head -n 8 "$WORK/fileinfo" | cmp -s - "$WORK/fileinfo.expected" \
    || fail "the version resource reads $(head -n 8 "$WORK/fileinfo")"
grep -q '<requestedExecutionLevel level="asInvoker"' "$WORK/fileinfo" \
    && [ "$(grep -c '<supportedOS Id=' "$WORK/fileinfo")" = 4 ] \
    || fail "the manifest reads $(tail -n +9 "$WORK/fileinfo")"
pass "vantil.exe describes itself as Vantil $VERSION, runs as its invoker and supports Windows 7 to 11"
# No debugging information or symbols shipped: the runtime DLLs come with 20 MB of it.
for binary in $(cd "$TREE" && find . -name '*.exe' -o -name '*.dll' | sort); do
    x86_64-w64-mingw32-objdump -h "$TREE/$binary" | grep -q '\.debug_' \
        && fail "$binary carries debugging information"
    [ "$(x86_64-w64-mingw32-nm "$TREE/$binary" 2>&1)" = "x86_64-w64-mingw32-nm: $TREE/$binary: no symbols" ] \
        || fail "$binary carries symbols"
done
pass "the tree's program and DLLs are stripped ($(du -sh "$TREE" | cut -f1) unpacked)"
# The ZIP and the installer, the same when built again, with their checksums.
XDG_CACHE_HOME=$QT_CACHE_HOME expect_reproducible --windows vantil-$VERSION-windows-x64.zip \
    vantil-$VERSION-windows-x64.exe

echo "# the installer"
installer=$(ls "$WINBUILD"/vantil-*-windows-x64.exe)
timeout 120 wine "$installer" /S || fail "the installer ended with status $?"
pass "the installer runs silently"
installed="$WINEPREFIX/drive_c/Program Files/Vantil"
for file in bin/vantil.exe bin/Qt5Core.dll bin/platforms/qwindows.dll share/vantil/vantil.png \
    share/doc/vantil/LICENSE.txt share/doc/vantil/licenses/LGPL-3.txt \
    share/doc/vantil/licenses/third-party.txt Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the installer did not install $file"
done
grep -q "^Qt 5\.15\.[0-9]*: bin\\\\Qt5Core.dll" "$installed/share/doc/vantil/licenses/third-party.txt" \
    || fail "the licence notice does not name Qt and its DLLs"
pass "the installer lays out the Windows tree in Program Files, with the licences"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantil/Vantil.lnk"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantil' /v DisplayName \
    >/dev/null 2>&1 || fail "no entry in the installed programs"
pass "a Start-menu shortcut and an entry in the installed programs"
# As a click on the shortcut: start.exe hands it to the shell and returns at once.
(cd "$WORK" && timeout 60 wine start /unix "$shortcut" >/dev/null 2>&1) \
    || fail "the shortcut does not start"
wait_for '[ -n "$(windows_named Vantil)" ]' 30 || fail "the shortcut started no window"
installed_window=$(windows_named Vantil)
wait_for '[ "$(window_icon "$installed_window")" = similar ]' \
    || fail "the installed program shows $(window_icon "$installed_window") from its icon"
pass "the shortcut starts the installed program, with its icon"
pgrep -f 'Program Files.Vantil.bin.vantil.exe' >/dev/null \
    || fail "the program that runs is not the installed one"
# Asked again until it ends: a window that has only just appeared may miss the first request.
wait_for 'wmctrl -c Vantil; sleep 0.2; ! pgrep -f "Program Files.Vantil.bin.vantil.exe" >/dev/null' \
    || fail "the installed program did not end"
timeout 120 wine "C:\\Program Files\\Vantil\\Uninstall.exe" /S
wait_for '[ ! -e "$installed" ] && [ ! -e "$shortcut" ]' 30 || fail "the uninstaller left files"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantil' >/dev/null 2>&1 \
    && fail "the uninstaller left its entry"
pass "the uninstaller removes what was installed"

wineserver -k 2>/dev/null || true
