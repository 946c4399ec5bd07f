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

#include <cstdint>
#include <mutex>
#include <optional>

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

protected:
    MonitorsReader() = default;

    // With the mutex held: whether the source still gives frames and places; where it does
    // not, nothing is read.
    virtual bool runningLocked() = 0;

    std::mutex mutex;
    std::optional<screencast::SharedMonitors> monitors;

private:
    // Where the last cursorPosition() found the pointer: the pixel that readPixel() reads,
    // whatever moves in between.
    std::optional<screencast::Aim> aimed;
    screen::ContextData context;
};

#endif
