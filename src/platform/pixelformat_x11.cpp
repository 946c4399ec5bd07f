// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "pixelformat_x11.h"

// Each mask is split into shift and width once, here, so reading a pixel needs no mask scanning.
PixelFormat::PixelFormat(unsigned bitsPerPixel, bool mostSignificantFirst, std::uint32_t redMask,
    std::uint32_t greenMask, std::uint32_t blueMask)
    : bits(bitsPerPixel)
    , msbFirst(mostSignificantFirst)
    , red(channel(redMask))
    , green(channel(greenMask))
    , blue(channel(blueMask))
{
}

PixelFormat::Channel PixelFormat::channel(std::uint32_t mask)
{
    Channel c { mask, 0, 0 };
    // A zero mask has no set bit, so the loop below would never end.
    if (mask == 0)
        return c;
    while (!(mask >> c.shift & 1))
        ++c.shift;
    // Mask 0xF800 gives shift 11 and width 5. The bound of 32 stops a mask that reaches the top
    // bit before an undefined shift.
    while (c.shift + c.width < 32 && (mask >> (c.shift + c.width) & 1))
        ++c.width;
    return c;
}

std::uint32_t PixelFormat::Channel::to8Bits(std::uint32_t pixel) const
{
    if (width == 0)
        return 0;
    const std::uint32_t value = (pixel & mask) >> shift;
    if (width >= 8)
        return value >> (width - 8);
    // A narrow channel is spread over 0..255 with rounding, so that its top value is 255.
    const std::uint32_t top = (1u << width) - 1;
    // For 5 bits top is 31, so 16 becomes (4080 + 15) / 31 = 132.
    return (value * 255 + top / 2) / top;
}

std::uint32_t PixelFormat::colorref(const std::uint8_t *data) const
{
    const std::size_t n = bytesPerPixel();
    std::uint32_t pixel = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes are taken most significant first: 34 12 in least-significant-first order gives
        // 0x1234.
        const std::uint32_t byte = msbFirst ? data[i] : data[n - 1 - i];
        pixel = pixel << 8 | byte;
    }
    return red.to8Bits(pixel) | green.to8Bits(pixel) << 8 | blue.to8Bits(pixel) << 16;
}
