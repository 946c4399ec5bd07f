// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The screen in a Wayland session: the monitors that the desktop portal shares once the user
// allows it, as PipeWire streams whose buffers also carry the pointer's place. The portal is
// asked by the program (screencastportal_wayland.h); what it answers is handed in here, and the
// screen's operations (screen.h) then read the streams. Linux only.
//
// Until start() or fail() the screen is not ready: no reading, and no failure.
#ifndef VANTIL_PLATFORM_SCREENCAST_H
#define VANTIL_PLATFORM_SCREENCAST_H

#include <cstdint>
#include <string>
#include <vector>

namespace screencast {

// A shared monitor: its PipeWire node, and its place and size on the desktop as the portal
// gives them, in the desktop's logical units (0 where it gives none).
struct Stream
{
    std::uint32_t node;
    int x;
    int y;
    int width;
    int height;
};

// What kept the screen from being read, each said to the user in its own sentence.
enum class Failure {
    NoPortal, // no desktop portal answers on the session bus
    NoScreenCast, // the portal cannot share the screen
    NoMonitorSource, // ... nor a monitor
    NoPointerPosition, // ... or only without the pointer's place (no Metadata cursor mode)
    Refused, // the user did not allow sharing
    NotStarted, // sharing was allowed but could not be started; detail says why
    Ended, // sharing ended while the program ran
    NoPicture, // the monitor under the pointer is shared, but no picture of it comes
    PointerInPicture, // ... and its picture has the pointer drawn into it
};

// The portal's bits for what is asked: the source type monitor, the cursor mode metadata.
constexpr unsigned sourceMonitor = 1;
constexpr unsigned cursorMetadata = 4;

// Whether what the portal's screen cast offers (its AvailableSourceTypes and
// AvailableCursorModes) lets colours be picked under the pointer: monitors, and the pointer's
// place as metadata. If not, *failure says what is missing.
bool offersEnough(unsigned sourceTypes, unsigned cursorModes, Failure *failure);

// Reads from streams of the PipeWire remote fd, which this takes over (closed on failure
// too). False, with the reason in *error, if PipeWire cannot be reached through it.
bool start(int fd, const std::vector<Stream> &streams, std::string *error);

// The screen cannot be read, for good. Said once to the user, as screen::whyUnreadable();
// detail (for NotStarted) is what failed, in the system's words.
void fail(Failure failure, const std::string &detail = std::string());

// The sentence for a failure, as the user gets it.
std::string sentence(Failure failure, const std::string &detail = std::string());

// Why no reading is taken yet with the pointer on a shared monitor, where that lasts: each
// said to the user in its own sentence, with what helps. (A monitor whose next picture does
// not come is said as Failure::NoPicture.)
enum class Wait {
    CannotTell, // whether the frames carry the pointer cannot be told where it is
    Unmoved, // ... nor, with an image that shows nothing of it, before it has moved
    UnknownImage, // the frames carry it with an image that the desktop does not send
    Report, // a monitor's report of the pointer's move at a shared edge has not come
    Coarse, // the place is told to a block of pixels (that many across) of several colours
};
std::string sentence(Wait wait, int pixels = 0);

} // namespace screencast

#endif
