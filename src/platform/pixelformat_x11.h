// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Turns one pixel of an X server's image into a COLORREF.
#ifndef VANTIL_PLATFORM_PIXELFORMAT_X11_H
#define VANTIL_PLATFORM_PIXELFORMAT_X11_H

#include <cstddef>
#include <cstdint>

// How a TrueColor visual lays out a pixel: the bits per pixel of its image format, the byte
// order of the server's images and the visual's channel masks.
class PixelFormat
{
public:
    PixelFormat(unsigned bitsPerPixel, bool mostSignificantFirst, std::uint32_t redMask,
        std::uint32_t greenMask, std::uint32_t blueMask);

    // Bytes one pixel takes in an image of one pixel.
    std::size_t bytesPerPixel() const { return bits / 8; }

    // The first pixel of data (at least bytesPerPixel() bytes) as 0x00BBGGRR, each channel
    // widened or narrowed to 8 bits, so a depth of 16, 24 or 30 gives the same scale.
    std::uint32_t colorref(const std::uint8_t *data) const;

private:
    struct Channel
    {
        std::uint32_t mask;
        unsigned shift;
        unsigned width;
        std::uint32_t to8Bits(std::uint32_t pixel) const;
    };
    static Channel channel(std::uint32_t mask);

    unsigned bits;
    bool msbFirst;
    Channel red;
    Channel green;
    Channel blue;
};

#endif
