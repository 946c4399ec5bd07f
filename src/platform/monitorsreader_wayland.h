// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The tick's side of a Wayland reader: the monitors it reads (sharedmonitors_wayland.h),
// under one mutex, and the four operations a reading makes on them. Both Wayland readers are
// one of these, and add only what is their own: where the frames and places come from (a
// screen cast's PipeWire streams, a compositor's own capture), on a thread of their own that
// takes the mutex only to swap a picture or a place, and whether that source still runs.
#ifndef VANTIL_PLATFORM_MONITORSREADER_WAYLAND_H
#define VANTIL_PLATFORM_MONITORSREADER_WAYLAND_H

#include "screenreader_linux.h"
#include "sharedmonitors_wayland.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class MonitorsReader : public screen::Reader
{
public:
    // Where the pointer is, on the monitor it is on; false where it is on none, or no report
    // has told its place yet.
    bool cursorPosition(screen::Point *position) final;
    // Holds the mutex until release(): the reader's thread then cannot swap the picture that
    // is being read, nor give its buffer back.
    screen::Context acquire() final;
    // Only the place that cursorPosition() gave is read, on the monitor it found the pointer
    // on: monitors' places on the desktop may overlap (scaled ones, or a desktop that gives
    // no places at all), and a place alone would not say which monitor's pixel it is.
    bool readPixel(screen::Context context, int x, int y, std::uint32_t *colorref) final;
    void release(screen::Context context) final;
    // Why the reader is not ready with the pointer on a monitor it reads: the pixel under the
    // pointer may be the pointer's own and cannot be told yet, or a monitor's report is
    // awaited, or what the source itself waits for.
    const char *whyWaiting() final;

protected:
    MonitorsReader() = default;

    // With the mutex held: whether the source still gives frames and places; where it does
    // not, nothing is read.
    virtual bool runningLocked() = 0;
    // With the mutex held: whether the reading waits for a monitor's report of the pointer's
    // latest move (see SharedMonitors::awaitedClaim()), for a while at most: a report that
    // never comes (its buffer dropped) leaves the claim as it is, and that monitor is not
    // waited for again until it reports. Where cursorPosition() has refused a reading for it
    // since, also true once: the tick then asks whether the reader is ready, and must hear
    // no, even where the report has come meanwhile or the wait has just run out, or it would
    // take the refusal for a failed read.
    bool awaitingLocked();
    // With the mutex held: why the source holds the reading on that monitor, the pointer's,
    // where it does (a screen cast waits for a picture that is late); else null.
    virtual const char *sourceWaitingLocked(std::size_t monitor) = 0;

    std::mutex mutex;
    std::optional<screencast::SharedMonitors> monitors;

private:
    // Where the last cursorPosition() found the pointer: the pixel that readPixel() reads,
    // whatever moves in between.
    std::optional<screencast::Aim> aimed;
    screen::ContextData context;
    std::uint64_t awaited = 0; // the claim waited on
    std::chrono::steady_clock::time_point awaitedSince {};
    bool refused = false;
    std::string coarse; // the sentence whyWaiting() gave for a coarse place, kept for its caller
    int coarsePixels = 0; // ... for a block that many pixels across

    bool waitingForReportLocked();
};

#endif
