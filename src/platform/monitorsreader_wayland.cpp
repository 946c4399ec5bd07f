// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "monitorsreader_wayland.h"

#include <string>

namespace {

// How long a reading waits for a monitor's report of a move that another monitor's report
// has told: they come within milliseconds of each other (13 ms seen from mutter), within a
// few frames on a loaded machine.
constexpr auto reportWait = std::chrono::seconds(1);

} // namespace

// The clock starts when a claim is first seen and restarts when the claim changes. A claim first
// seen at 0 ms still answers true at 999 ms; at 1000 ms it is given up and the answer is false.
bool MonitorsReader::waitingForReportLocked()
{
    const std::uint64_t claim = monitors ? monitors->awaitedClaim() : 0;
    if (claim == 0)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (claim != awaited) {
        awaited = claim;
        awaitedSince = now;
    }
    if (now - awaitedSince < reportWait)
        return true;
    monitors->giveUpAwaiting();
    return false;
}

bool MonitorsReader::awaitingLocked()
{
    const bool wasRefused = refused;
    refused = false;
    // The wait is asked first, so that its clock and its giving up run even where the refusal
    // alone would decide.
    return waitingForReportLocked() || wasRefused;
}

bool MonitorsReader::cursorPosition(screen::Point *position)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Dropped before any check: after a failed call readPixel() finds no place and refuses,
    // instead of reading an older one.
    aimed.reset();
    screencast::Aim aim;
    if (!runningLocked() || !monitors)
        return false;
    if (waitingForReportLocked()) {
        refused = true;
        return false;
    }
    if (!monitors->aim(&aim))
        return false;
    aimed = aim;
    *position = aim.desktop;
    return true;
}

// The mutex stays locked only where a context is returned; after null there is nothing to release.
// It is not recursive, so the holding thread must not call cursorPosition() or whyWaiting() before
// release().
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
    if (held != &context || !aimed || x != aimed->desktop.x || y != aimed->desktop.y)
        return false;
    // monitors needs no check here: acquire() found it set, and the mutex has been held since.
    return monitors->read(*aimed, colorref);
}

void MonitorsReader::release(screen::Context held)
{
    if (held == &context)
        mutex.unlock();
}

const char *MonitorsReader::whyWaiting()
{
    // Static, so the pointers returned stay valid after the lock is gone.
    static const std::string cannotTell = screencast::sentence(screencast::Wait::CannotTell);
    static const std::string unmoved = screencast::sentence(screencast::Wait::Unmoved);
    static const std::string unknownImage = screencast::sentence(screencast::Wait::UnknownImage);
    static const std::string report = screencast::sentence(screencast::Wait::Report);

    std::lock_guard<std::mutex> lock(mutex);
    std::size_t under = 0;
    if (!runningLocked() || !monitors || !monitors->pointerMonitor(&under))
        return nullptr;
    int pixels = 0;
    switch (monitors->held(&pixels)) {
    case screencast::SharedMonitors::Held::CannotTell:
        return cannotTell.c_str();
    case screencast::SharedMonitors::Held::Unmoved:
        return unmoved.c_str();
    case screencast::SharedMonitors::Held::UnknownImage:
        return unknownImage.c_str();
    case screencast::SharedMonitors::Held::Coarse:
        // Asked at every tick of the wait: made anew only for another block size.
        if (pixels != coarsePixels) {
            // Replacing the text ends the pointer given earlier. Sizes 2, 2, 3 make it twice: at
            // the first 2, since coarsePixels starts at 0, and at 3.
            coarse = screencast::sentence(screencast::Wait::Coarse, pixels);
            coarsePixels = pixels;
        }
        return coarse.c_str();
    case screencast::SharedMonitors::Held::No:
        break;
    }
    // Only looks at the claim; the wait's clock is left alone.
    if (monitors->awaitedClaim() != 0)
        return report.c_str();
    return sourceWaitingLocked(under);
}
