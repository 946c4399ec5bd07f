// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The screen on a Linux desktop. Where the desktop is X11 it is read through X11's own
// requests (screen_x11.cpp). Where it is Wayland, X programs are shown no pixel but their
// own, and the screen comes from the compositor's own output capture where it offers one
// (imagecapture_wayland.cpp: wlroots' compositors), else from the desktop portal's screen
// cast (screencast_wayland.cpp: GNOME, KDE Plasma). Which serves the run is decided once,
// here, at the first use; with X11 nothing of Wayland, D-Bus or PipeWire is touched, and with
// the compositor's capture nothing of D-Bus or PipeWire.
#include "screen.h"

#include "screenreader_linux.h"

#include <cstdlib>
#include <cstring>

namespace {

screen::Reader &chooseReader()
{
    const bool reachable = screen::x11Reachable();
    const bool wayland = screen::waylandEnvironment(
        std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
    if (screen::throughScreenCast(wayland, reachable, reachable && screen::x11IsXwayland())) {
        if (screen::Reader *own = screen::imageCaptureReader())
            return *own;
        return screen::screenCastReader();
    }
    return screen::x11Reader();
}

screen::Reader &reader()
{
    static screen::Reader &chosen = chooseReader();
    return chosen;
}

} // namespace

namespace screen {

bool waylandEnvironment(const char *waylandDisplay, const char *sessionType)
{
    return (waylandDisplay && *waylandDisplay)
        || (sessionType && std::strcmp(sessionType, "wayland") == 0);
}

bool throughScreenCast(bool waylandEnvironment, bool xReachable, bool xwayland)
{
    return xwayland || (waylandEnvironment && !xReachable);
}

bool throughScreenCast()
{
    return &reader() == &screenCastReader();
}

bool ready()
{
    return reader().ready();
}

bool cursorPosition(Point *position)
{
    return reader().cursorPosition(position);
}

Context acquire()
{
    return reader().acquire();
}

bool readPixel(Context context, int x, int y, std::uint32_t *colorref)
{
    return reader().readPixel(context, x, y, colorref);
}

void release(Context context)
{
    reader().release(context);
}

const char *whyUnreadable()
{
    return reader().whyUnreadable();
}

const char *whyWaiting()
{
    return reader().whyWaiting();
}

} // namespace screen
