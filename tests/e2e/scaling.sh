# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The program on a scaled X display: at 150 % (Xft.dpi 144, as desktops set it for their
# scaling) the windows grow with their fonts and every label's text fits, and with Qt told
# to scale by 2 the pixel read is still the one under the cursor, to the pixel.
# Run as: bash scaling.sh PATH-TO-VANTIL PATH-TO-TST_SCALING
. "$(dirname "$0")/lib.sh"
TST_SCALING=$(readlink -f "$2")

start_x 24
echo 'Xft.dpi: 144' | xrdb -merge
status=0
QT_QPA_PLATFORM=xcb VANTIL_EXPECTED_SCALE=1.5 "$TST_SCALING" -o "$WORK/scaling.txt,txt" >/dev/null \
    || status=$?
grep -E '^(PASS|FAIL|   )' "$WORK/scaling.txt"
expect "$status" 0 "at 144 DPI every label's text fits and the windows scale by 1.5"

start_vantil
expect "$(client_area "$(main_window)")" "450,450,405,195" \
    "at 144 DPI the main window is 270 x 130 at 300, 300 scaled by 1.5"
close_vantil
xrdb -remove

echo "# Qt scaling by 2: the read stays on the pixel under the cursor"
# A root of one-pixel stripes: red on even columns, blue on odd ones.
printf '#define s_width 8\n#define s_height 1\nstatic unsigned char s_bits[] = {\n   0x55 };\n' \
    >"$WORK/stripes.xbm"
xsetroot -bitmap "$WORK/stripes.xbm" -fg '#ff0000' -bg '#0000ff'
start_vantil --env QT_SCALE_FACTOR=2
for x in 100 101 102 103; do
    xdotool mousemove "$x" 101
    if [ $((x % 2)) = 0 ]; then want="rgb(255,0,0) #ff0000"; else want="rgb(0,0,255) #0000ff"; fi
    expect "$(colour_now)" "$want" "the pixel at $x, 101"
done
close_vantil
