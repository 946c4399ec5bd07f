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
    QTest::addColumn<quint32>("colorref");
    QTest::addColumn<QString>("rgb");
    QTest::addColumn<QString>("hex");

    QTest::newRow("black") << 0x00000000u << "rgb(0,0,0)"
                           << "#000000";
    QTest::newRow("red is the low byte") << 0x00FF8000u << "rgb(0,128,255)"
                                         << "#0080ff";
    QTest::newRow("leading zeros in hex only") << 0x000F0A05u << "rgb(5,10,15)"
                                               << "#050a0f";
    QTest::newRow("lower-case digits") << 0x00EFCDABu << "rgb(171,205,239)"
                                       << "#abcdef";
    QTest::newRow("white, the longest") << 0x00FFFFFFu << "rgb(255,255,255)"
                                        << "#ffffff";
    QTest::newRow("top byte ignored") << 0xFF123456u << "rgb(86,52,18)"
                                      << "#563412";
    QTest::newRow("all 32 bits") << 0xFFFFFFFFu << "rgb(255,255,255)"
                                 << "#ffffff";
    QTest::newRow("sky") << 0x00EBCE87u << "rgb(135,206,235)"
                         << "#87ceeb";
    QTest::newRow("two-digit channels") << 0x00636363u << "rgb(99,99,99)"
                                        << "#636363";
    QTest::newRow("round hundreds") << 0x00C86400u << "rgb(0,100,200)"
                                    << "#0064c8";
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
