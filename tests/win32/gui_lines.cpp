// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// A GUI-subsystem program, as the picker is on Windows, that writes two readings through the
// platform layer: started with its output redirected, the lines must arrive; started
// without, nothing may fail.
#include "platform/output.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    output::reserve();
    output::writeLines("rgb(135,206,235)", 16, "#87ceeb", 7);
    output::writeLines("rgb(0,0,0)", 10, "#000000", 7);
    output::finish();
    return 0;
}
