// The screen through GDI. Qt 5.15 declares the process per-monitor DPI aware before any
// window exists, so GetCursorPos and GetPixel both speak physical pixels and the pixel read
// is the one under the cursor also on a scaled display. The test program that exercises this
// file without Qt declares the same awareness itself.
#include "screen.h"

#include <windows.h>

// screen::ContextData is never defined here: a Context is an HDC under another name.

namespace screen {

bool cursorPosition(Point *position)
{
    POINT p;
    if (!GetCursorPos(&p))
        return false;
    *position = Point { int(p.x), int(p.y) };
    return true;
}

Context acquire()
{
    return reinterpret_cast<Context>(GetDC(nullptr));
}

bool readPixel(Context context, int x, int y, std::uint32_t *colorref)
{
    if (!context)
        return false;
    const COLORREF value = GetPixel(reinterpret_cast<HDC>(context), x, y);
    // CLR_INVALID (all 32 bits set) is GDI's word for a pixel outside the clipping region,
    // not white: a real COLORREF always has a zero top byte.
    if (value == CLR_INVALID)
        return false;
    *colorref = value;
    return true;
}

void release(Context context)
{
    if (context)
        ReleaseDC(nullptr, reinterpret_cast<HDC>(context));
}

} // namespace screen
