// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "screen_double.h"

#include "platform/screen.h"

namespace screenDouble {

State &state()
{
    // Made on first use and returned by reference, so what a test sets here is what the screen
    // functions below read.
    static State s;
    return s;
}

Calls &calls()
{
    static Calls c;
    return c;
}

void reset()
{
    // Assigned in place, so references taken earlier stay valid; readX and readY go back to -1,
    // not 0.
    state() = State();
    calls() = Calls();
}

} // namespace screenDouble

// Any non-null pointer will do for a context; it only has to come back to release().
struct screen::ContextData
{
};

namespace screen {

namespace {
ContextData theContext;
}

bool throughScreenCast()
{
    return false;
}

bool ready()
{
    return screenDouble::state().ready;
}

bool cursorPosition(Point *position)
{
    // Counted before the failure check, so failed calls count too; *position is then left
    // untouched.
    ++screenDouble::calls().cursor;
    if (screenDouble::state().cursorFails)
        return false;
    *position = Point { screenDouble::state().x, screenDouble::state().y };
    return true;
}

Context acquire()
{
    // A failed acquire counts as well: one such call gives acquire 1, and releasing its null
    // leaves release at 0.
    ++screenDouble::calls().acquire;
    return screenDouble::state().acquireFails ? nullptr : &theContext;
}

bool readPixel(Context context, int x, int y, std::uint32_t *colorref)
{
    ++screenDouble::calls().read;
    screenDouble::calls().readX = x;
    screenDouble::calls().readY = y;
    if (screenDouble::state().readUnreadies) {
        // Lasts beyond this call: ready() answers false until the test sets the flag again or
        // calls reset().
        screenDouble::state().ready = false;
        return false;
    }
    if (context != &theContext || screenDouble::state().readFails)
        return false;
    *colorref = screenDouble::state().colorref;
    return true;
}

void release(Context context)
{
    if (context == &theContext)
        ++screenDouble::calls().release;
}

const char *whyUnreadable()
{
    return screenDouble::state().whyUnreadable;
}

const char *whyWaiting()
{
    return screenDouble::state().whyWaiting;
}

} // namespace screen
