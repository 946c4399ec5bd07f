// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Reading the screen under the mouse cursor: the four operations a tick makes, in its order.
//
// They mirror Win32's GetCursorPos, GetDC(NULL), GetPixel and ReleaseDC one to one, so that
// every platform answers the same questions and fails at the same steps. Positions are the
// platform's own screen coordinates, in device pixels, and go unchanged from the cursor read
// to the pixel read.
#ifndef VANTIL_PLATFORM_SCREEN_H
#define VANTIL_PLATFORM_SCREEN_H

#include <cstdint>

namespace screen {

// Call before the toolkit takes its own options out of the command line, so that the
// screen read is the one the window is on: X11 reads the display that "-display NAME" (or
// "--display NAME") names, by the rule Qt's xcb plugin follows, and $DISPLAY without one.
// Windows has one desktop and ignores it.
void useDisplayOf(int argc, char *argv[]);

// True where the screen can be read only through a screen cast that the desktop portal
// shares with the program once the user allows it (a Wayland session on Linux whose
// compositor does not let clients capture its outputs): the program then starts one
// (screencast.h). Windows, X11 and such compositors are read by the program itself.
bool throughScreenCast();

// False while the screen is still being made readable (the user is choosing what to share):
// no reading is taken then, and none has failed.
bool ready();

struct Point
{
    int x;
    int y;
};

// An open handle on the whole screen; null if none could be obtained. Each platform defines
// what it holds.
struct ContextData;
using Context = ContextData *;

// False if the position cannot be obtained (no pointer, no display).
bool cursorPosition(Point *position);

Context acquire();

// The pixel as a COLORREF, 0x00BBGGRR. False if that pixel cannot be read, for example
// where it lies outside every screen: no colour is made up for it.
bool readPixel(Context context, int x, int y, std::uint32_t *colorref);

void release(Context context);

// Where the session keeps the screen from the program (no way to read it, the user did not
// allow it, sharing ended), that, as a sentence for the user, with what to do; else null.
// Asked when reads fail: where they work, the session lets us read it, whatever it is.
const char *whyUnreadable();

// Where the screen is not ready though the pointer is on a part of it that can be read (the
// desktop has not yet shown what the pixel under the pointer is), why, as a sentence for the
// user, with what helps; else null. Asked while no reading is taken: ready() alone holds the
// tick without a word, which for a moment is right and for seconds leaves a user at a colour
// that does not change.
const char *whyWaiting();

// One reading as a tick makes it: the four operations above, in their order, the context
// released right after the pixel read. Null if it worked; else what failed, as a phrase
// for a message ("cannot read the cursor position").
const char *readUnderCursor(Point *position, std::uint32_t *colorref);

// The same with a reader of one's own (a test's, a benchmark's): any object with the four
// operations as members, called in the same order.
template<typename Reader>
const char *readUnderCursor(Reader &reader, Point *position, std::uint32_t *colorref)
{
    if (!reader.cursorPosition(position))
        return "cannot read the cursor position";
    Context context = reader.acquire();
    if (!context)
        return "cannot open the screen for reading";
    const bool read = reader.readPixel(context, position->x, position->y, colorref);
    reader.release(context);
    return read ? nullptr : "cannot read the screen pixel under the cursor";
}

} // namespace screen

#endif
