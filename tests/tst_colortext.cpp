// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "colorcases.h"
#include "colortext.h"

#include <QColor>
#include <QtTest>

class TestColorText : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void everyChannelValue();
};

void TestColorText::texts_data()
{
    addColorCases();
}

void TestColorText::texts()
{
    QFETCH(quint32, colorref);
    QFETCH(QString, rgb);
    QFETCH(QString, hex);

    const ColorTexts texts = colorTexts(splitColorref(colorref));
    QCOMPARE(QString::fromLatin1(texts.rgb, int(texts.rgbLength)), rgb);
    QCOMPARE(QString::fromLatin1(texts.hex, int(ColorTexts::hexLength)), hex);
}

// The swatch's style sheet takes the hexadecimal text for QColor::name(): they must agree
// for every value of every channel, and the rgb text must give every value in plain decimal.
void TestColorText::everyChannelValue()
{
    for (unsigned v = 0; v < 256; ++v) {
        const Rgb colors[]
            = { { std::uint8_t(v), 0, 0 }, { 0, std::uint8_t(v), 0 }, { 0, 0, std::uint8_t(v) } };
        for (const Rgb &color : colors) {
            const ColorTexts texts = colorTexts(color);
            const QString name = QColor(color.red, color.green, color.blue).name();
            QCOMPARE(QString::fromLatin1(texts.hex, int(ColorTexts::hexLength)), name);
            const QString expected
                = QStringLiteral("rgb(%1,%2,%3)").arg(color.red).arg(color.green).arg(color.blue);
            QCOMPARE(QString::fromLatin1(texts.rgb, int(texts.rgbLength)), expected);
        }
    }
}

QTEST_APPLESS_MAIN(TestColorText)
#include "tst_colortext.moc"
