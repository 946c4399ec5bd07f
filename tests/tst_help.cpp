// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The Help button's window: its texts to the character, its place and size, one new window
// per click, and the main window's keys asleep while a help window is the active one.
#include "window_fixture.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void labels_data();
    void labels();
    void theWindow();
    void twoClicksTwoWindows();
    void samplingGoesOn();
    void keysAsleepWhileHelpIsActive();

private:
    static QList<QDialog *> helpWindows(Vorrel *window);
    static QDialog *clickHelp(Vorrel *window);
};

void TestHelp::init()
{
    screenDouble::reset();
}

QList<QDialog *> TestHelp::helpWindows(Vorrel *window)
{
    return dialogsTitled(window, QStringLiteral("Help"));
}

QDialog *TestHelp::clickHelp(Vorrel *window)
{
    const int before = helpWindows(window).size();
    QTest::mouseClick(Parts(window).btn, Qt::LeftButton);
    const QList<QDialog *> after = helpWindows(window);
    return after.size() == before + 1 ? after.last() : nullptr;
}

void TestHelp::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("C") << QStringLiteral("lbl1")
                       << QStringLiteral(" Type [C] to copy \ncurrent color value")
                       << QRect(30, 10, 150, 40);
    QTest::newRow("S") << QStringLiteral("lbl2")
                       << QStringLiteral("  Type [S] to save \ncurrent color value \n"
                                         "    in a file which \n can be exported")
                       << QRect(30, 64, 150, 80);
    QTest::newRow("E") << QStringLiteral("lbl3") << QStringLiteral("Type [E] to export file")
                       << QRect(27, 130, 170, 80);
}

void TestHelp::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);

    Vorrel window;
    QDialog *help = clickHelp(&window);
    QVERIFY(help);
    const auto labels = help->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 3);
    QLabel *label = help->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->geometry(), geometry);
    QCOMPARE(label->font().family(), QStringLiteral("Arial"));
    QCOMPARE(label->font().pointSize(), 12);
    QCOMPARE(label->textFormat(), Qt::AutoText);
    QVERIFY(!label->wordWrap());
    QVERIFY(!Qt::mightBeRichText(label->text()));
}

void TestHelp::theWindow()
{
    Vorrel window;
    window.move(600, 50); // the help window does not follow the main window
    QDialog *help = clickHelp(&window);
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(help->windowTitle(), QStringLiteral("Help"));
    QCOMPARE(help->parentWidget(), &window);
    QCOMPARE(help->geometry(), QRect(340, 270, 200, 190));
    QCOMPARE(help->minimumSize(), QSize(200, 190));
    QCOMPARE(help->maximumSize(), QSize(200, 190));
    QCOMPARE(help->windowModality(), Qt::NonModal);
    QVERIFY(!help->testAttribute(Qt::WA_DeleteOnClose));
}

void TestHelp::twoClicksTwoWindows()
{
    Vorrel window;
    QPointer<QDialog> first = clickHelp(&window);
    QPointer<QDialog> second = clickHelp(&window);
    QVERIFY(first && second && first != second);
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QCOMPARE(first->geometry(), second->geometry());

    // Closing hides, and the one below is still there as it was.
    second->close();
    QCoreApplication::processEvents();
    QVERIFY(second && !second->isVisible());
    QVERIFY(first->isVisible());

    // A click after a close opens a new window; the closed one stays hidden.
    QDialog *third = clickHelp(&window);
    QVERIFY(third && third != second);
    QVERIFY(!second->isVisible());
    QCOMPARE(helpWindows(&window).size(), 3);
}

void TestHelp::samplingGoesOn()
{
    Vorrel window;
    Parts parts(&window);
    QVERIFY(clickHelp(&window));
    Capture out(STDOUT_FILENO);
    screenDouble::state().colorref = 0x000080FF;
    QTRY_COMPARE(parts.lbl2->text(), QStringLiteral("#ff8000"));
}

void TestHelp::keysAsleepWhileHelpIsActive()
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Desktop"));
    const QString exportFile = home.filePath(QStringLiteral("Desktop/exportColor.txt"));

    Vorrel window;
    Capture out(STDOUT_FILENO);
    saveAs(&window, QStringLiteral("kept"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("sentinel"));

    // Should S reach the main window, its modal prompt would wait for an answer for ever.
    bool prompted = false;
    QTimer guard;
    connect(&guard, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            prompted = true;
            modal->close();
        }
    });
    guard.start(100);

    // The window manager activates a window some time after it maps it: wait for it to be
    // done with the main window, or it may take the keyboard back from the help window later.
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QDialog *help = clickHelp(&window);
    QVERIFY(help);
    QTRY_COMPARE(QApplication::activeWindow(), help);
    for (Qt::Key key : { Qt::Key_C, Qt::Key_S, Qt::Key_E })
        QTest::keyClick(help, key);
    QTest::qWait(200);
    QCOMPARE(clipboard->text(), QStringLiteral("sentinel"));
    QVERIFY(!prompted);
    QVERIFY(!QFile::exists(exportFile));

    // The same keys act once the main window is active again.
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QTest::keyClick(&window, Qt::Key_E);
    QVERIFY(QFile::exists(exportFile));
    QTest::keyClick(&window, Qt::Key_C);
    QCOMPARE(clipboard->text(), Parts(&window).lbl2->text());
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
