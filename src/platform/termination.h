// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Requests from outside to end the program, turned into the event loop's ordinary end, as
// closing the main window is: every reading taken is then written out, and the program
// ends with status 0.
#ifndef VANTIL_PLATFORM_TERMINATION_H
#define VANTIL_PLATFORM_TERMINATION_H

namespace termination {

// Call once, after the application object exists. Linux: SIGTERM, SIGINT and SIGHUP (kill,
// Ctrl+C, a terminal closed, a logout), unless they were ignored when the program started
// (nohup). Windows: Ctrl+C, Ctrl+Break and the close of the console, where one is attached;
// a logoff or a shutdown reaches Qt itself as WM_ENDSESSION.
void quitOnRequest();

} // namespace termination

#endif
