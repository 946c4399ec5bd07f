// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Prints where the program would load the resource named by its argument from. The
// platform tests copy it into a package tree and run it from different folders.
#include "platform/paths.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    std::puts(paths::resourcePath(argv[1]).c_str());
    return 0;
}
