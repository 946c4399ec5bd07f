// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Where the window is shown. Started where the session gives it no display (over ssh, in a
// container, from a cron job), or where the display it names cannot be reached, the program
// says so in one line and ends, instead of the toolkit's abort.
#ifndef VANTIL_PLATFORM_DISPLAY_H
#define VANTIL_PLATFORM_DISPLAY_H

#include <string>

namespace display {

// The line for standard error, with what to do; from the environment the program was
// started with.
std::string unreachableSentence();

} // namespace display

#endif
