// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// An X display is named by DISPLAY, a Wayland compositor by WAYLAND_DISPLAY; a desktop
// session sets one or both.
#include "display.h"

#include <cstdlib>

namespace display {

namespace {

std::string named(const char *variable)
{
    const char *value = std::getenv(variable);
    return value && *value ? std::string(variable) + '=' + value : std::string();
}

} // namespace

std::string unreachableSentence()
{
    const std::string x = named("DISPLAY");
    const std::string wayland = named("WAYLAND_DISPLAY");
    if (x.empty() && wayland.empty())
        return "vantil: there is no display to run on (neither DISPLAY nor WAYLAND_DISPLAY is "
               "set): start Vantil in a desktop session, or name the display of one, as in "
               "DISPLAY=:0 vantil.";
    // Qt 5 shows its windows on X (Xwayland in a Wayland session) unless it is asked for
    // Wayland.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool onWayland = platform && std::string(platform).rfind("wayland", 0) == 0;
    if (x.empty() && !onWayland)
        return "vantil: there is no X display to run on (DISPLAY is not set), and Qt shows its "
               "windows on Wayland only when asked: start Vantil with QT_QPA_PLATFORM=wayland, "
               "or with DISPLAY set to the session's Xwayland.";
    const std::string name
        = onWayland ? (wayland.empty() ? "WAYLAND_DISPLAY=wayland-0" : wayland) : x;
    return "vantil: the display " + name
        + " cannot be reached: start Vantil in a desktop session, or name the display of one "
          "that runs.";
}

} // namespace display
