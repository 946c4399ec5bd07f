#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Vantil developers
# SPDX-License-Identifier: MIT

# Drives a headless mutter as a person at its seat would, through mutter's own D-Bus APIs:
# a RemoteDesktop session with a ScreenCast stream of each monitor, for absolute pointer
# motion, clicks and keys, and screenshots taken from those streams. Reads commands from
# standard input, one a line, and answers each with "ok" (or "error: ...") on standard
# output:
#   move X Y        the pointer to X, Y of the desktop, in logical units
#   click           the left button pressed and released where the pointer is
#   key KEYSYM      a key pressed and released, by its X keysym (decimal)
#   shot X Y FILE   a PNG of the monitor whose top left corner is at X, Y, in its own pixels
# Needs /usr/bin/python3 with python3-dbus and python3-gi, and gst-launch-1.0 with
# PipeWire's plugin for the screenshots.
import subprocess
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

BUTTON_LEFT = 272  # BTN_LEFT of the Linux input codes

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
loop = GLib.MainLoop()


def interface(path, name, service):
    return dbus.Interface(bus.get_object(service, path), name)


# The logical monitors: their connectors, places and scales. A place on the desktop is in
# logical units, a monitor's stream in its own pixels (the logical size times the scale).
display = interface("/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig",
                    "org.gnome.Mutter.DisplayConfig")
_serial, physical, logical, _props = display.GetCurrentState()
monitors = []
for x, y, scale, _transform, _primary, members, _lprops in logical:
    connector = members[0][0]
    width = height = 0
    for (conn, _vendor, _product, _serial2), modes, _mprops in physical:
        if conn == connector:
            for mode in modes:
                if mode[6].get("is-current"):
                    width, height = mode[1], mode[2]
    monitors.append({"connector": str(connector), "x": int(x), "y": int(y),
                     "scale": float(scale), "width": round(width / scale),
                     "height": round(height / scale)})

remote = interface("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                   "org.gnome.Mutter.RemoteDesktop")
rd_path = remote.CreateSession()
rd = interface(rd_path, "org.gnome.Mutter.RemoteDesktop.Session", "org.gnome.Mutter.RemoteDesktop")
rd_id = bus.get_object("org.gnome.Mutter.RemoteDesktop", rd_path).Get(
    "org.gnome.Mutter.RemoteDesktop.Session", "SessionId",
    dbus_interface="org.freedesktop.DBus.Properties")
cast = interface("/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                 "org.gnome.Mutter.ScreenCast")
cast_path = cast.CreateSession({"remote-desktop-session-id": rd_id})
cast_session = interface(cast_path, "org.gnome.Mutter.ScreenCast.Session",
                         "org.gnome.Mutter.ScreenCast")
pending = len(monitors)


def stream_added(monitor):
    def added(node):
        global pending
        monitor["node"] = int(node)
        pending -= 1
        if pending == 0:
            loop.quit()
    return added


for monitor in monitors:
    # Cursor mode 1, embedded: the screenshots show the pointer as a person sees it.
    monitor["stream"] = cast_session.RecordMonitor(monitor["connector"],
                                                   {"cursor-mode": dbus.UInt32(1)})
    bus.add_signal_receiver(stream_added(monitor), signal_name="PipeWireStreamAdded",
                            dbus_interface="org.gnome.Mutter.ScreenCast.Stream",
                            path=monitor["stream"])
rd.Start()
GLib.timeout_add_seconds(20, loop.quit)
loop.run()
if pending:
    sys.exit("mutter_drive: the monitors' streams did not come")


def monitor_at(x, y):
    for monitor in monitors:
        if (monitor["x"] <= x < monitor["x"] + monitor["width"]
                and monitor["y"] <= y < monitor["y"] + monitor["height"]):
            return monitor
    raise ValueError("no monitor at %d, %d" % (x, y))


def run(words):
    if words[0] == "move":
        x, y = float(words[1]), float(words[2])
        monitor = monitor_at(x, y)
        rd.NotifyPointerMotionAbsolute(monitor["stream"], (x - monitor["x"]) * monitor["scale"],
                                       (y - monitor["y"]) * monitor["scale"])
    elif words[0] == "click":
        rd.NotifyPointerButton(BUTTON_LEFT, True)
        rd.NotifyPointerButton(BUTTON_LEFT, False)
    elif words[0] == "key":
        rd.NotifyKeyboardKeysym(dbus.UInt32(int(words[1])), True)
        rd.NotifyKeyboardKeysym(dbus.UInt32(int(words[1])), False)
    elif words[0] == "shot":
        monitor = monitor_at(int(words[1]), int(words[2]))
        subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % monitor["node"],
                        "always-copy=true", "num-buffers=1", "!", "videoconvert", "!",
                        "pngenc", "!", "filesink", "location=" + words[3]],
                       check=True, timeout=20, stdout=subprocess.DEVNULL)
    else:
        raise ValueError("unknown command " + words[0])


print("ready", flush=True)
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    try:
        run(words)
        print("ok", flush=True)
    except Exception as error:  # the test reads the answer and fails with it
        print("error: %s" % error, flush=True)
rd.Stop()
