// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Windows has one desktop, shown to every program of the session: only a process outside it
// (a service) has none.
#include "display.h"

namespace display {

std::string unreachableSentence()
{
    return "vantil: there is no desktop to show the window on: start Vantil in a user's "
           "session.";
}

} // namespace display
