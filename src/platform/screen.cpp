// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The part of reading the screen that every platform shares: the order of the operations.
#include "screen.h"

namespace screen {

const char *readUnderCursor(Point *position, std::uint32_t *colorref)
{
    if (!cursorPosition(position))
        return "cannot read the cursor position";
    Context context = acquire();
    if (!context)
        return "cannot open the screen for reading";
    const bool read = readPixel(context, position->x, position->y, colorref);
    release(context);
    return read ? nullptr : "cannot read the screen pixel under the cursor";
}

} // namespace screen
