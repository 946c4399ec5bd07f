// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Where the desktop shows the screen to a program only once the user allows it (a Wayland
// session on Linux: screen::throughScreenCast()), asking for it.
#ifndef VANTIL_PLATFORM_SHARING_H
#define VANTIL_PLATFORM_SHARING_H

class QWidget;

namespace sharing {

// Call once, with the main window shown: where it is needed, asks the desktop to share the
// screen, with its chooser over window; returns at once. Elsewhere does nothing.
void ask(QWidget *window);

} // namespace sharing

#endif
