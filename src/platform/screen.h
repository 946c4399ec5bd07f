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

struct Point
{
    int x;
    int y;
};

// An open handle on the whole screen; null where none could be had. Each platform defines
// what it holds.
struct ContextData;
using Context = ContextData *;

// False where the position cannot be had (no pointer, no display).
bool cursorPosition(Point *position);

Context acquire();

// The pixel as a COLORREF, 0x00BBGGRR. False where that pixel cannot be read, for example
// where it lies outside every screen: no colour is made up for it.
bool readPixel(Context context, int x, int y, std::uint32_t *colorref);

void release(Context context);

// One reading as a tick makes it: the four operations above, in their order, the context
// released right after the pixel read. Null where it worked; else what failed, as a phrase
// for a message ("cannot read the cursor position").
const char *readUnderCursor(Point *position, std::uint32_t *colorref);

} // namespace screen

#endif
