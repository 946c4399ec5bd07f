// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The part of reading the screen that every platform shares: the order of the operations.
#include "screen.h"

namespace screen {

namespace {

// The platform's own operations, as a reader's members.
struct PlatformScreen
{
    bool cursorPosition(Point *position) { return screen::cursorPosition(position); }
    Context acquire() { return screen::acquire(); }
    bool readPixel(Context context, int x, int y, std::uint32_t *colorref)
    {
        return screen::readPixel(context, x, y, colorref);
    }
    void release(Context context) { screen::release(context); }
};

} // namespace

const char *readUnderCursor(Point *position, std::uint32_t *colorref)
{
    PlatformScreen platform;
    return readUnderCursor(platform, position, colorref);
}

} // namespace screen
