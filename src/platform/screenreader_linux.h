// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The three ways a Linux desktop lets the screen be read, behind the screen's operations:
// X11's own requests (screen_x11.cpp); on Wayland, the compositor's own output capture
// (imagecapture_wayland.cpp) where it offers one, else a screen cast of the desktop portal
// (screencast_wayland.cpp). screen_linux.cpp picks one of them once, at the first use, and
// every operation goes to it.
#ifndef VANTIL_PLATFORM_SCREENREADER_LINUX_H
#define VANTIL_PLATFORM_SCREENREADER_LINUX_H

#include "screen.h"

// Each reader hands out its own context, derived from this.
struct screen::ContextData
{
};

namespace screen {

class Reader
{
public:
    virtual ~Reader() = default;

    virtual bool ready() = 0;
    virtual bool cursorPosition(Point *position) = 0;
    virtual Context acquire() = 0;
    virtual bool readPixel(Context context, int x, int y, std::uint32_t *colorref) = 0;
    virtual void release(Context context) = 0;
    virtual const char *whyUnreadable() = 0;
    virtual const char *whyWaiting() = 0;
};

// X11's reader, on the display that useDisplayOf() named; whether that display can be
// reached, and whether it is Xwayland (which shows X programs no pixel but their own).
Reader &x11Reader();
bool x11Reachable();
bool x11IsXwayland();

// The screen cast's reader, the program's one.
Reader &screenCastReader();

// The reader of a Wayland compositor that lets its clients capture outputs themselves
// (imagecapture_wayland.h), connected to the one WAYLAND_DISPLAY names; null where there
// is none, or it does not.
Reader *imageCaptureReader();

// The rule that picks the reader, in its parts.
//
// The environment says the session is Wayland: WAYLAND_DISPLAY set, or XDG_SESSION_TYPE
// "wayland" (either may be null).
bool waylandEnvironment(const char *waylandDisplay, const char *sessionType);
// A RandR output of this name is one of Xwayland's (XWAYLAND0, XWAYLAND1, ...).
bool xwaylandOutput(const char *name, int length);
// The screen cast serves where the X server is Xwayland (whatever the environment says:
// through sudo or ssh it may say nothing), or where the environment says Wayland and there
// is no X server to reach. A rootful X server in a Wayland session shows its whole screen.
bool throughScreenCast(bool waylandEnvironment, bool xReachable, bool xwayland);

} // namespace screen

#endif
