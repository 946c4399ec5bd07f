# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# The real program under X, at depth 24 and at depth 16: the colour under the cursor on
# standard output and in the swatch, the window where it belongs, and closing it.
. "$(dirname "$0")/lib.sh"

for depth in 24 16; do
    echo "# depth $depth"
    start_x "$depth"
    if [ "$depth" = 24 ]; then
        start_vantil
    else
        # Arguments that are no options of Qt's change nothing.
        start_vantil -- --colour red -s notes.txt
    fi
    xdotool mousemove 900 700

    xsetroot -solid '#ff00ff'
    expect "$(colour_now)" "rgb(255,0,255) #ff00ff" "magenta root at depth $depth"
    xsetroot -solid '#00ff00'
    expect "$(colour_now)" "rgb(0,255,0) #00ff00" "green root at depth $depth"
    expect "$(swatch)" "#00ff00" "the swatch follows at depth $depth"

    if [ "$depth" = 24 ]; then
        xsetroot -solid '#87ceeb'
        expect "$(colour_now)" "rgb(135,206,235) #87ceeb" "sky blue root"
        # Over the program's own window: the pixel under the cursor is the swatch's colour.
        # shellcheck disable=SC2046
        xdotool mousemove $(main_point 200 65)
        expect "$(colour_now)" "rgb(135,206,235) #87ceeb" "the program's own swatch"
        xdotool mousemove 0 0
        expect "$(colour_now)" "rgb(135,206,235) #87ceeb" "the corner of the screen"

        expect "$(client_area "$(main_window)")" "300,300,270,130" \
            "the client area's place and size"
        expect "$(xprop -id "$(main_window)" WM_NORMAL_HINTS | grep -cE 'm(in|ax)imum size: 270 by 130')" 2 \
            "minimum and maximum size are both 270 x 130"

        main=$(main_window)
        xdotool windowminimize --sync "$main"
        xdotool mousemove 900 700
        xsetroot -solid '#228b22'
        expect "$(colour_now)" "rgb(34,139,34) #228b22" "sampling goes on while the window is minimised"
    fi

    close_vantil
    cleanup_x
done

echo "# the display Qt is told to use"
# Two servers of different colours: the readings must come from the one the window is on,
# whatever DISPLAY says.
start_x 24 nowm
OTHER_DISPLAY=$DISPLAY
xsetroot -solid '#00ff00'
start_x 24
xsetroot -solid '#ff00ff'
for option in -display --display; do
    start_vantil --env DISPLAY="$OTHER_DISPLAY" "$option" "$DISPLAY"
    expect "$(colour_now)" "rgb(255,0,255) #ff00ff" \
        "with DISPLAY naming another server, $option gives the readings of the window's"
    close_vantil
done
start_vantil --unset DISPLAY -display "$DISPLAY"
expect "$(colour_now)" "rgb(255,0,255) #ff00ff" "without DISPLAY, -display is enough"
close_vantil
