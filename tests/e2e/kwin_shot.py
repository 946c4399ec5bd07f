#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# A screenshot of one of kwin's outputs, in its own pixels, through kwin's ScreenShot2 D-Bus
# API (which kwin offers to any client when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1),
# written as a PPM file, which ImageMagick reads.
# Run as: kwin_shot.py OUTPUT FILE [cursor]   (cursor: with the pointer drawn in)
import os
import sys

import dbus

output, path = sys.argv[1], sys.argv[2]
cursor = len(sys.argv) > 3 and sys.argv[3] == "cursor"
bus = dbus.SessionBus()
shots = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                       "org.kde.KWin.ScreenShot2")
read_end, write_end = os.pipe()
meta = shots.CaptureScreen(output, {"include-cursor": cursor, "native-resolution": True},
                           dbus.types.UnixFd(write_end), timeout=20)
os.close(write_end)
data = b""
with os.fdopen(read_end, "rb") as pipe:
    data = pipe.read()
width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
# QImage's formats 4 (RGB32), 5 (ARGB32) and 6 (ARGB32, premultiplied): little-endian words
# 0xAARRGGBB, so bytes B, G, R, A.
if int(meta["format"]) not in (4, 5, 6) or len(data) < stride * height:
    sys.exit("kwin_shot: an image of format %s and %d bytes" % (meta["format"], len(data)))
pixels = bytearray()
for row in range(height):
    line = data[row * stride:row * stride + width * 4]
    pixels += bytes(b for i in range(0, len(line), 4) for b in (line[i + 2], line[i + 1], line[i]))
with open(path, "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (width, height))
    out.write(pixels)
