// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "sharing.h"

namespace sharing {

// Windows lets every program read the screen.
void ask(QWidget *) { }

} // namespace sharing
