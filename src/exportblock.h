// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The block of lines that one export appends to the export file.
#ifndef VANTIL_EXPORTBLOCK_H
#define VANTIL_EXPORTBLOCK_H

#include <string>
#include <vector>

struct SavedColor
{
    std::string name; // UTF-8, as typed
    std::string rgb;
    std::string hex;
};

// "Color values " and then "name: rgb, hex" per colour, in UTF-8. Every line ends in CR LF on
// every platform: the file's format is fixed, whatever the local line end is.
std::string exportBlock(const std::vector<SavedColor> &colors);

#endif
