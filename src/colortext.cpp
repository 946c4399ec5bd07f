// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "colortext.h"

// Turns a COLORREF into its channels, and those into two texts written digit by digit through a
// moving pointer; neither text ends in a NUL, so readers need the lengths.
Rgb splitColorref(std::uint32_t value)
{
    return Rgb { std::uint8_t(value & 0xff), std::uint8_t((value >> 8) & 0xff),
        std::uint8_t((value >> 16) & 0xff) };
}

namespace {

char *appendDecimal(char *out, unsigned value)
{
    // Leading zeros are dropped but inner ones stay, as both tests look at the whole value: 105
    // gives "105", 7 gives "7". Values must stay below 1000.
    if (value >= 100)
        *out++ = char('0' + value / 100);
    if (value >= 10)
        *out++ = char('0' + value / 10 % 10);
    *out++ = char('0' + value % 10);
    return out;
}

char *appendHexByte(char *out, unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    *out++ = digits[value >> 4];
    *out++ = digits[value & 0xf];
    return out;
}

} // namespace

ColorTexts colorTexts(Rgb color)
{
    ColorTexts texts;

    char *out = texts.rgb;
    *out++ = 'r';
    *out++ = 'g';
    *out++ = 'b';
    *out++ = '(';
    out = appendDecimal(out, color.red);
    *out++ = ',';
    out = appendDecimal(out, color.green);
    *out++ = ',';
    out = appendDecimal(out, color.blue);
    *out++ = ')';
    // The longest text, "rgb(255,255,255)", fills all 16 bytes.
    texts.rgbLength = std::size_t(out - texts.rgb);

    out = texts.hex;
    *out++ = '#';
    out = appendHexByte(out, color.red);
    out = appendHexByte(out, color.green);
    appendHexByte(out, color.blue);
    return texts;
}
