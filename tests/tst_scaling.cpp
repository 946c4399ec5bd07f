// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The windows on a scaled display, with the program's own display scaling: every label's
// longest text fits its label, and the windows grow with the display's DPI. Run on Linux
// under X servers of 96 and 144 DPI, and on Windows (under Wine) at 96 and 144 DPI, with
// the scale the display should give in VANTIL_EXPECTED_SCALE.
//
// It uses the real screen, not a double: nothing here depends on the colour read, and so
// the suite builds for Windows as it is.
#include "displayscaling.h"
#include "vorrel.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

class TestScaling : public QObject
{
    Q_OBJECT

public:
    static void initMain() { enableDisplayScaling(); }

private slots:
    void initTestCase();
    void labelsFit_data();
    void labelsFit();
    void windowsGrowWithTheDisplay();

private:
    static QList<QLabel *> labelsOf(QWidget *window);
    static QDialog *newest(Vorrel *window, const QString &title);
    static void exportOneColour(Vorrel *window);

    QTemporaryDir home;
};

void TestScaling::initTestCase()
{
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Desktop")));
    qputenv("HOME", QDir::toNativeSeparators(home.path()).toUtf8());
}

QList<QLabel *> TestScaling::labelsOf(QWidget *window)
{
    return window->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
}

QDialog *TestScaling::newest(Vorrel *window, const QString &title)
{
    QDialog *found = nullptr;
    for (QDialog *dialog : window->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (dialog->windowTitle() == title)
            found = dialog;
    }
    return found;
}

// S with a name, then E: the notice opens.
void TestScaling::exportOneColour(Vorrel *window)
{
    QTimer::singleShot(0, [] {
        if (auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            prompt->setTextValue(QStringLiteral("sky"));
            prompt->accept();
        }
    });
    window->saveColor();
    window->exportColor();
}

void TestScaling::labelsFit_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("index");
    // The longest text the label ever shows; empty: the label's own text.
    QTest::addColumn<QString>("longest");

    QTest::newRow("rgb text") << "Vantil" << 0 << "rgb(255,255,255)";
    QTest::newRow("rgb text before the first reading") << "Vantil" << 0 << "";
    QTest::newRow("hexadecimal text") << "Vantil" << 1 << "#ffffff";
    QTest::newRow("help: C") << "Help" << 0 << "";
    QTest::newRow("help: S") << "Help" << 1 << "";
    QTest::newRow("help: E") << "Help" << 2 << "";
    QTest::newRow("notice") << "Complete" << 0 << "";
}

void TestScaling::labelsFit()
{
    QFETCH(QString, window);
    QFETCH(int, index);
    QFETCH(QString, longest);

    Vorrel main;
    QWidget *shown = &main;
    if (window == QLatin1String("Help")) {
        main.showDialog();
        shown = newest(&main, window);
    } else if (window == QLatin1String("Complete")) {
        exportOneColour(&main);
        shown = newest(&main, window);
    }
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QLabel *label = labelsOf(shown).value(index);
    QVERIFY(label);

    // Widths and heights in the label's own units, which scale with its font.
    const QString text = longest.isEmpty() ? label->text() : longest;
    const QFontMetrics metrics(label->font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto number = [](int n) { return QString::number(n); };
    for (const QString &line : lines) {
        const int wide = metrics.horizontalAdvance(line);
        const QString why = QStringLiteral("\"%1\" is %2 wide in a label %3 wide");
        QVERIFY2(wide <= label->width(),
            qPrintable(why.arg(line, number(wide), number(label->width()))));
    }
    const QString why = QStringLiteral("%1 lines of %2 in a label %3 high");
    QVERIFY2(lines.size() * metrics.height() <= label->height(),
        qPrintable(
            why.arg(number(lines.size()), number(metrics.height()), number(label->height()))));
}

void TestScaling::windowsGrowWithTheDisplay()
{
    bool given = false;
    const qreal expected = qEnvironmentVariable("VANTIL_EXPECTED_SCALE").toDouble(&given);
    if (!given)
        QSKIP("VANTIL_EXPECTED_SCALE is not set");

    Vorrel main;
    main.showDialog();
    QDialog *help = newest(&main, QStringLiteral("Help"));
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(QTest::qWaitForWindowExposed(help));

    for (QWidget *window : { static_cast<QWidget *>(&main), static_cast<QWidget *>(help) }) {
        QCOMPARE(window->windowHandle()->devicePixelRatio(), expected);
        // The layout stays in its own pixels; the display shows it larger.
        QCOMPARE(window->size(), window == &main ? QSize(270, 130) : QSize(200, 190));
    }
}

QTEST_MAIN(TestScaling)
#include "tst_scaling.moc"
