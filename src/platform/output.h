// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Standard output, which a desktop program may not have at all.
#ifndef VANTIL_PLATFORM_OUTPUT_H
#define VANTIL_PLATFORM_OUTPUT_H

#include <cstddef>

namespace output {

// Call first thing in main, before anything opens a file or a connection. Where the process
// was started without standard output (descriptor 1 closed, or a Windows GUI process without
// a console), it reserves the place so that no later open takes it, and from then on nothing
// is written. It also makes a reader that goes away an error on write, not a signal.
void reserve();

// True if the two lines of one reading can be written now without waiting for the
// reader: a pipe or a socket with room, a file, a terminal; and where nothing is written at
// all (no standard output, or after a failure). The tick takes no reading while it is
// false, so that a reader that stops reading holds the sampling, never the window.
bool ready();

// Writes the two lines of one reading, each with the platform's line end, whole: a reader
// gets complete pairs in order, nothing is kept back in a buffer. The first failure (a
// reader gone, a full disk) is reported once on standard error; after it nothing more is
// written, and the caller goes on as though it had been.
void writeLines(
    const char *first, std::size_t firstLength, const char *second, std::size_t secondLength);

// Writes out what is still on its way before the program ends (on Windows, where a thread
// of its own writes), waiting for a reader that is not reading at most a few seconds.
void finish();

} // namespace output

#endif
