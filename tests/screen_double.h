// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// A screen for the window tests, linked in place of the real one: its cursor and pixel are
// set by the test, and it counts every call the tick makes.
#ifndef VANTIL_TESTS_SCREEN_DOUBLE_H
#define VANTIL_TESTS_SCREEN_DOUBLE_H

#include <cstdint>

namespace screenDouble {

struct Calls
{
    int cursor = 0;
    int acquire = 0;
    int read = 0;
    int release = 0;
    int readX = -1; // where the last read looked
    int readY = -1;
};

struct State
{
    int x = 0;
    int y = 0;
    std::uint32_t colorref = 0;
    bool ready = true; // false: the user is still choosing what to share
    bool cursorFails = false;
    bool acquireFails = false;
    bool readFails = false;
    // The read fails and the screen is no longer ready: it went between the check and the
    // read.
    bool readUnreadies = false;
    const char *whyUnreadable = nullptr; // what the session says when reads fail
    const char *whyWaiting = nullptr; // ... and while it is not ready
};

// The screen as the next tick will find it; reset() also clears the counters.
State &state();
Calls &calls();
void reset();

} // namespace screenDouble

#endif
