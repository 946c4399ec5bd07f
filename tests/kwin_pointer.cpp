// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// A pointer and keyboard for a headless kwin, which has no input devices, as the KDE test
// drives one through kwin's fake-input protocol (kwin offers it to any client when started
// with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Standard input, a line at a time:
//   X Y       puts the pointer at X, Y of the desktop, in logical pixels (fractions allowed)
//   click     presses and releases the left button
//   key CODE  presses and releases the key of that evdev code (28 is Return)
//   axis STEP turns the wheel by STEP (positive scrolls down; 15 is one notch, as libinput
//             reports a mouse wheel's)
// and answers "done" once kwin has taken it. While it runs the seat has a pointer: kwin hides
// the pointer when no device is left. Ends at the end of input.
#include "fake-input-client.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// linux/input-event-codes.h
constexpr std::uint32_t leftButton = 0x110;

void global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
    std::uint32_t version)
{
    auto *input = static_cast<org_kde_kwin_fake_input **>(data);
    // Version 4 is the first with absolute moves and keys.
    if (std::string_view(interface) == org_kde_kwin_fake_input_interface.name && version >= 4)
        *input = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void globalRemove(void *, wl_registry *, std::uint32_t) { }

const wl_registry_listener registryListener = { global, globalRemove };

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin_pointer: no Wayland compositor to connect to\n");
        return 1;
    }
    org_kde_kwin_fake_input *input = nullptr;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &input);
    wl_display_roundtrip(display);
    if (!input) {
        std::fprintf(stderr, "kwin_pointer: the compositor offers no fake input (version 4)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "vantil tests", "to drive a headless session");
    // A first move makes the device, and with it the seat's pointer.
    org_kde_kwin_fake_input_pointer_motion(input, 0, 0);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);

    char line[128];
    double x, y, step;
    unsigned code;
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::sscanf(line, "key %u", &code) == 1) {
            org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
            org_kde_kwin_fake_input_keyboard_key(input, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (std::sscanf(line, "axis %lf", &step) == 1) {
            org_kde_kwin_fake_input_axis(
                input, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(step));
        } else if (std::strncmp(line, "click", 5) == 0) {
            org_kde_kwin_fake_input_button(input, leftButton, WL_POINTER_BUTTON_STATE_PRESSED);
            org_kde_kwin_fake_input_button(input, leftButton, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (std::sscanf(line, "%lf %lf", &x, &y) == 2) {
            org_kde_kwin_fake_input_pointer_motion_absolute(
                input, wl_fixed_from_double(x), wl_fixed_from_double(y));
        } else {
            continue;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
        std::printf("done\n");
        std::fflush(stdout);
    }
    wl_display_disconnect(display);
    return 0;
}
