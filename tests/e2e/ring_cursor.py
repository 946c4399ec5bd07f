#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# An Xcursor theme of one pointer, a ring with an open middle: its hotspot pixel, and those
# around it, are clear, so a desktop that draws the pointer into its pictures still shows the
# screen's own pixel under the hotspot. Written as THEME-DIR/cursors/NAME for the shapes a
# compositor asks for. With --clear, the ring is clear too: a pointer that is drawn, and shows
# nothing.
# Run as: ring_cursor.py THEME-DIR [--clear]
import os
import struct
import sys

SIZE, HOT = 24, 11
# Opaque magenta (ARGB), a colour that the canvas has nowhere; with --clear, clear.
RING = 0 if "--clear" in sys.argv[2:] else 0xFFFF00FF

pixels = []
for y in range(SIZE):
    for x in range(SIZE):
        distance = ((x - HOT) ** 2 + (y - HOT) ** 2) ** 0.5
        pixels.append(RING if 5 <= distance <= 9 else 0)

# One image chunk: the file header (magic, header size, version, entries), one table entry
# (image type, nominal size, position), then the chunk's header and its pixels.
IMAGE = 0xFFFD0002
data = struct.pack("<4sIII", b"Xcur", 16, 0x10000, 1)
data += struct.pack("<III", IMAGE, SIZE, 16 + 12)
data += struct.pack("<IIIIIIIII", 36, IMAGE, SIZE, 1, SIZE, SIZE, HOT, HOT, 0)
data += struct.pack("<%dI" % len(pixels), *pixels)

cursors = os.path.join(sys.argv[1], "cursors")
os.makedirs(cursors, exist_ok=True)
for name in ("default", "left_ptr", "arrow", "left_ptr_watch", "wait", "progress"):
    with open(os.path.join(cursors, name), "wb") as out:
        out.write(data)
with open(os.path.join(sys.argv[1], "index.theme"), "w") as out:
    out.write("[Icon Theme]\nName=%s\n" % os.path.basename(sys.argv[1]))
