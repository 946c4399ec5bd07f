// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "platform/pixelformat_x11.h"

#include <QtTest>

#include <vector>

class TestPixelFormat : public QObject
{
    Q_OBJECT

private slots:
    void colorref_data();
    void colorref();
};

using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)

void TestPixelFormat::colorref_data()
{
    QTest::addColumn<unsigned>("bits");
    QTest::addColumn<bool>("msbFirst");
    QTest::addColumn<quint32>("redMask");
    QTest::addColumn<quint32>("greenMask");
    QTest::addColumn<quint32>("blueMask");
    QTest::addColumn<Bytes>("data");
    QTest::addColumn<quint32>("colorref");

    // Depth 24 in 32 bits per pixel, the usual X server: pixel 0x0087ceeb, least byte first.
    QTest::newRow("24 bit, LSB first") << 32u << false << 0xff0000u << 0x00ff00u << 0x0000ffu
                                       << Bytes { 0xeb, 0xce, 0x87, 0x00 } << 0x00ebce87u;
    QTest::newRow("24 bit, MSB first") << 32u << true << 0xff0000u << 0x00ff00u << 0x0000ffu
                                       << Bytes { 0x00, 0x87, 0xce, 0xeb } << 0x00ebce87u;
    // Whatever stands in the pad byte is no part of the colour.
    QTest::newRow("24 bit, pad byte set") << 32u << false << 0xff0000u << 0x00ff00u << 0x0000ffu
                                          << Bytes { 0x01, 0x02, 0x03, 0xff } << 0x00010203u;
    QTest::newRow("24 bit packed") << 24u << false << 0xff0000u << 0x00ff00u << 0x0000ffu
                                   << Bytes { 0x56, 0x34, 0x12 } << 0x00563412u;
    QTest::newRow("BGR visual") << 32u << false << 0x0000ffu << 0x00ff00u << 0xff0000u
                                << Bytes { 0x87, 0xce, 0xeb, 0x00 } << 0x00ebce87u;

    // Depth 16, 5-6-5: the top of each channel is 255, not 248 or 252.
    QTest::newRow("16 bit white") << 16u << false << 0xf800u << 0x07e0u << 0x001fu
                                  << Bytes { 0xff, 0xff } << 0x00ffffffu;
    QTest::newRow("16 bit red") << 16u << false << 0xf800u << 0x07e0u << 0x001fu
                                << Bytes { 0x00, 0xf8 } << 0x000000ffu;
    QTest::newRow("16 bit green") << 16u << false << 0xf800u << 0x07e0u << 0x001fu
                                  << Bytes { 0xe0, 0x07 } << 0x0000ff00u;
    QTest::newRow("16 bit blue") << 16u << true << 0xf800u << 0x07e0u << 0x001fu
                                 << Bytes { 0x00, 0x1f } << 0x00ff0000u;
    // red 16 of 31 -> 132, green 32 of 63 -> 130, blue 1 of 31 -> 8, rounded to nearest.
    QTest::newRow("16 bit middle")
        << 16u << false << 0xf800u << 0x07e0u << 0x001fu << Bytes { 0x01, 0x84 } << 0x00088284u;

    // Depth 30, 10 bits a channel (0x2ac, 0x337, 0x3bf): the top eight bits are the value.
    QTest::newRow("30 bit") << 32u << false << 0x3ff00000u << 0x000ffc00u << 0x000003ffu
                            << Bytes { 0xbf, 0xdf, 0xcc, 0x2a } << 0x00efcdabu;
    QTest::newRow("30 bit white") << 32u << false << 0x3ff00000u << 0x000ffc00u << 0x000003ffu
                                  << Bytes { 0xff, 0xff, 0xff, 0x3f } << 0x00ffffffu;
}

void TestPixelFormat::colorref()
{
    QFETCH(unsigned, bits);
    QFETCH(bool, msbFirst);
    QFETCH(quint32, redMask);
    QFETCH(quint32, greenMask);
    QFETCH(quint32, blueMask);
    QFETCH(Bytes, data);
    QFETCH(quint32, colorref);

    const PixelFormat format(bits, msbFirst, redMask, greenMask, blueMask);
    QCOMPARE(format.bytesPerPixel(), data.size());
    QCOMPARE(format.colorref(data.data()), colorref);
}

QTEST_APPLESS_MAIN(TestPixelFormat)
#include "tst_pixelformat.moc"
