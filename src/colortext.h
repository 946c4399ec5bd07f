// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The two texts that name a screen colour, made straight from a COLORREF.
#ifndef VANTIL_COLORTEXT_H
#define VANTIL_COLORTEXT_H

#include <cstddef>
#include <cstdint>

// A COLORREF is 0x00BBGGRR: red in the low byte. The top byte is not part of the colour.
struct Rgb
{
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

Rgb splitColorref(std::uint32_t value);

// "rgb(R,G,B)" with plain decimals and no spaces (10 to 16 characters), and "#rrggbb" with
// lower-case digits (always 7). Kept in fixed buffers: the tick makes both several thousand
// times a second and must not allocate for them.
struct ColorTexts
{
    static constexpr std::size_t hexLength = 7;

    char rgb[16];
    std::size_t rgbLength;
    char hex[hexLength];
};

ColorTexts colorTexts(Rgb color);

#endif
