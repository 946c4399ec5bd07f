#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# What the KDE test looks for in kwin's screenshots (PPM files of kwin_shot.py), printed as one
# line each; nothing printed where it is not there.
# Run as:
#   ppm.py pixel FILE X Y...   the colour at each X, Y, as "#rrggbb", in turn
#   ppm.py face FILE           where a window's face (Breeze's #eff0f1) begins, as "x y": the
#                              left of its rows of more than 300 pixels of it, and the first
#                              of those rows (its corners are rounded)
#   ppm.py below FILE X Y      the first row below Y, at column X, that is the face, less one,
#                              as "x y": a window's edge
#   ppm.py boxes FILE [SCALE]  the middle of each of Breeze's check boxes, as "x y", in
#                              reading order, and whether it is ticked (Breeze draws a dark
#                              tick in it; an unticked box is white there, pale blue under
#                              the pointer); on an output at SCALE (1, 2), the boxes drawn
#                              at that scale
import sys

FACE = bytes((0xef, 0xf0, 0xf1))


def read(path):
    with open(path, "rb") as ppm:
        if ppm.readline().strip() != b"P6":
            sys.exit("ppm: %s is no binary PPM" % path)
        width, height = map(int, ppm.readline().split())
        ppm.readline()
        return width, height, ppm.read()


def main():
    mode, path = sys.argv[1], sys.argv[2]
    width, height, data = read(path)

    def at(x, y):
        i = (y * width + x) * 3
        return data[i:i + 3]

    if mode == "pixel":
        places = list(map(int, sys.argv[3:]))
        for x, y in zip(places[::2], places[1::2]):
            print("#" + at(x, y).hex())
    elif mode == "face":
        rows = []
        for y in range(height):
            row = data[y * width * 3:(y + 1) * width * 3]
            xs = [x for x in range(width) if row[x * 3:x * 3 + 3] == FACE]
            if len(xs) > 300:
                rows.append((xs[0], y))
        if rows:
            print(min(x for x, _ in rows), rows[0][1])
    elif mode == "below":
        x, top = int(sys.argv[3]), int(sys.argv[4])
        for y in range(top + 1, height):
            if at(x, y) == FACE:
                print(x, y - 1)
                break
    elif mode == "boxes":
        # A box is 16 pixels square with rounded corners, framed in one colour (grey, or blue
        # when ticked), the straight parts of its edges 6 to 10 pixels long between the
        # corners: find the straight part of its top edge, the bottom one 15 rows below it, and
        # the left and right edges either side at the middle row, antialiased a little
        # differently from the others. At 200 %, all twice as large.
        scale = int(sys.argv[3]) if len(sys.argv) > 3 else 1

        def near(x, y, colour):
            return all(abs(a - b) <= 8 for a, b in zip(at(x, y), colour))

        found = []
        for y in range(height - 16 * scale + 1):
            x = 0
            while x < width:
                frame = at(x, y)
                run = x
                while run < width and at(run, y) == frame:
                    run += 1
                bottom, middle_row = y + 16 * scale - 1, y + 8 * scale
                if 6 * scale <= run - x <= 10 * scale + 2 * (scale - 1) \
                        and frame not in (FACE, b"\xff\xff\xff") \
                        and all(at(i, bottom) == frame for i in range(x, run)) \
                        and any(near(i, middle_row, frame) for i in range(max(x - 6 * scale, 0), x - 2)) \
                        and any(near(i, middle_row, frame)
                                for i in range(run + 2, min(run + 6 * scale, width))):
                    middle = (x + (run - x) // 2, middle_row)
                    if at(middle[0], y + scale) != frame and at(*middle) != frame:
                        found.append(middle)
                x = run
        # The tick passes through the middle, or at 200 % a pixel or two beside it.
        for x, y in found:
            dark = any(at(x + dx, y + dy)[0] < 128 for dx in range(-scale, scale + 1)
                       for dy in range(-scale, scale + 1))
            print(x, y, "ticked" if dark else "unticked")
    else:
        sys.exit("ppm: no mode %s" % mode)


main()
