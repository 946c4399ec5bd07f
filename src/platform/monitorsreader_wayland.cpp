// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "monitorsreader_wayland.h"

bool MonitorsReader::cursorPosition(screen::Point *position)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Cleared before the checks, so that after a failed lookup readPixel() refuses instead of
    // reading an earlier place.
    aimed.reset();
    screencast::Aim aim;
    if (!runningLocked() || !monitors || !monitors->aim(&aim))
        return false;
    aimed = aim;
    *position = aim.desktop;
    return true;
}

screen::Context MonitorsReader::acquire()
{
    mutex.lock();
    if (!runningLocked() || !monitors) {
        mutex.unlock();
        return nullptr;
    }
    return &context;
}

bool MonitorsReader::readPixel(screen::Context held, int x, int y, std::uint32_t *colorref)
{
    // The caller still holds the mutex from acquire() here; after a place of 10,20, asking for
    // 11,20 gives false.
    if (held != &context || !aimed || x != aimed->desktop.x || y != aimed->desktop.y)
        return false;
    return monitors->read(*aimed, colorref);
}

void MonitorsReader::release(screen::Context held)
{
    // The null of a failed acquire() does not match, so a mutex already given back is not unlocked
    // twice.
    if (held == &context)
        mutex.unlock();
}
