// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "exportblock.h"

// Measures the whole block first, then appends within that one reservation; with no colours the
// result is the header line alone.
std::string exportBlock(const std::vector<SavedColor> &colors)
{
    static const char header[] = "Color values \r\n";

    std::size_t size = sizeof header - 1;
    // The 6 covers ": ", ", " and CR LF, two bytes each.
    for (const SavedColor &color : colors)
        size += color.name.size() + color.rgb.size() + color.hex.size() + 6;

    std::string block;
    block.reserve(size);
    block += header;
    for (const SavedColor &color : colors) {
        block += color.name;
        block += ": ";
        block += color.rgb;
        block += ", ";
        block += color.hex;
        block += "\r\n";
    }
    return block;
}
