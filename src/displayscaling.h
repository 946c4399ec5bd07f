// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Display scaling for the whole program.
#ifndef VANTIL_DISPLAYSCALING_H
#define VANTIL_DISPLAYSCALING_H

// Call before the application object is made. The windows are laid out in pixels and their
// labels are sized in points; scaled by the display's DPI, both grow together, so a label's
// text still fits its label at 125 % or 150 %. Without it Qt 5 scales only the fonts.
void enableDisplayScaling();

#endif
