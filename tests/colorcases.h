// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Colours as the screen gives them (a COLORREF, 0x00BBGGRR) and the two texts each must
// give: the colour text suite and the window's tick both run every row.
#ifndef VANTIL_TESTS_COLORCASES_H
#define VANTIL_TESTS_COLORCASES_H

#include <QString>
#include <QTest>

struct ColorCase
{
    const char *name;
    quint32 colorref;
    const char *rgb;
    const char *hex;
};

inline constexpr ColorCase colorCases[] = {
    // Without the spaces of the window's first text, "rgb(0, 0, 0)".
    { "black", 0x00000000u, "rgb(0,0,0)", "#000000" },
    { "red is the low byte", 0x00FF8000u, "rgb(0,128,255)", "#0080ff" },
    { "leading zeros in hex only", 0x000F0A05u, "rgb(5,10,15)", "#050a0f" },
    { "lower-case digits", 0x00EFCDABu, "rgb(171,205,239)", "#abcdef" },
    { "white, the longest", 0x00FFFFFFu, "rgb(255,255,255)", "#ffffff" },
    { "top byte ignored", 0xFF123456u, "rgb(86,52,18)", "#563412" },
    { "all 32 bits", 0xFFFFFFFFu, "rgb(255,255,255)", "#ffffff" },
    { "sky", 0x00EBCE87u, "rgb(135,206,235)", "#87ceeb" },
    { "two-digit channels", 0x00636363u, "rgb(99,99,99)", "#636363" },
    { "round hundreds", 0x00C86400u, "rgb(0,100,200)", "#0064c8" },
};

// The columns colorref, rgb and hex, with a row per case.
inline void addColorCases()
{
    QTest::addColumn<quint32>("colorref");
    QTest::addColumn<QString>("rgb");
    QTest::addColumn<QString>("hex");
    for (const ColorCase &c : colorCases)
        QTest::newRow(c.name) << c.colorref << QString::fromLatin1(c.rgb)
                              << QString::fromLatin1(c.hex);
}

#endif
