// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Hyprland's own request socket, asked where the pointer is ("j/cursorpos"), without blocking:
// the reader's thread polls its descriptor beside the compositor's. Hyprland answers each
// request on its main loop and closes the connection; the place is the pointer's, current at
// every input event, in units of its layout, whole ones. It tells the cursor sessions of the
// capture protocol only when an output commits a frame, and where motion commits nothing (an
// output of a Hyprland nested in another compositor) they fall silent while the pointer moves:
// asked now and then, the socket shows that.
#ifndef VANTIL_PLATFORM_HYPRLANDSOCKET_WAYLAND_H
#define VANTIL_PLATFORM_HYPRLANDSOCKET_WAYLAND_H

#include "screen.h"

#include <string>
#include <string_view>

namespace hyprland {

// The request socket of the Hyprland instance this process runs in
// ($XDG_RUNTIME_DIR/hypr/$HYPRLAND_INSTANCE_SIGNATURE/.socket.sock); empty where it names none.
std::string requestSocket();

// The place in Hyprland's answer to j/cursorpos ({"x": 1100, "y": 100}); false if it holds none.
bool cursorPlace(std::string_view answer, screen::Point *place);

// One request at a time.
class PlaceRequest
{
public:
    PlaceRequest() = default;
    ~PlaceRequest() { cancel(); }
    PlaceRequest(const PlaceRequest &) = delete;
    PlaceRequest &operator=(const PlaceRequest &) = delete;

    // Asks the socket at that path; false where it cannot be reached.
    bool ask(const std::string &path);
    // The descriptor to wait on for the answer (POLLIN), or -1 where none is asked.
    int fd() const { return socket; }
    // Takes up what has come; true once the answer is whole, with the place in *place, or
    // false there where it held none (the request is then over either way).
    bool take(bool *answered, screen::Point *place);
    void cancel();

private:
    int socket = -1;
    std::string answer;
};

} // namespace hyprland

#endif
