// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Copying and saving the current colour, on a screen double. The saved-colour lists are seen
// where the user sees them: in the block that the next export appends.
#include "window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// How the name prompt is left without a name.
enum class Dismissal { CancelButton, Escape, Close };
Q_DECLARE_METATYPE(Dismissal)

class TestCopySave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void copyTakesTheHexLabel();
    void beforeTheFirstTick();
    void thePrompt();
    void samplingHeldWhilePrompting();
    void names_data();
    void names();
    void cancelled_data();
    void cancelled();
    void oneTickPerTimeoutAfterwards();
    void refusedClipboardIsReported();

private:
    // Exports and returns what the export added to the file.
    QByteArray exported(Vorrel *window);

    QTemporaryDir home;
};

void TestCopySave::init()
{
    screenDouble::reset();
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Desktop"));
    QFile::remove(home.filePath(QStringLiteral("Desktop/exportColor.txt")));
}

QByteArray TestCopySave::exported(Vorrel *window)
{
    QFile file(home.filePath(QStringLiteral("Desktop/exportColor.txt")));
    const qint64 before = file.exists() ? file.size() : 0;
    window->exportColor();
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll().mid(int(before));
}

void TestCopySave::copyTakesTheHexLabel()
{
    Vorrel window;
    screenDouble::state().colorref = 0x00EBCE87;
    Capture out(STDOUT_FILENO);
    window.takeColor();
    window.copyColor();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#87ceeb"));

    // Copying keeps nothing: there is nothing to export afterwards.
    QCOMPARE(exported(&window), QByteArray());
}

void TestCopySave::beforeTheFirstTick()
{
    screenDouble::state().colorref = 0x00EBCE87;
    Vorrel window;
    window.copyColor();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#000000"));
    saveAs(&window, QStringLiteral("start"));
    QCOMPARE(screenDouble::calls().read, 0);
    QCOMPARE(exported(&window), QByteArray("Color values \r\nstart: rgb(0, 0, 0), #000000\r\n"));
}

void TestCopySave::thePrompt()
{
    Vorrel window;
    answerSave(&window, [&](QInputDialog *prompt) {
        QCOMPARE(prompt->windowTitle(), QStringLiteral("Input Dialog"));
        QCOMPARE(prompt->labelText(), QStringLiteral("Enter color name:"));
        QCOMPARE(prompt->textEchoMode(), QLineEdit::Normal);
        QCOMPARE(prompt->textValue(), QString());
        QCOMPARE(prompt->inputMode(), QInputDialog::TextInput);
        QCOMPARE(prompt->parentWidget(), &window);
        QCOMPARE(QApplication::activeModalWidget(), prompt);
        QCOMPARE(prompt->windowModality(), Qt::ApplicationModal);
        prompt->reject();
    });
}

// While the prompt is open the timer goes on, but nothing samples, nothing is written, and
// the colour kept is the one shown when S was pressed.
void TestCopySave::samplingHeldWhilePrompting()
{
    Vorrel window;
    Parts parts(&window);
    screenDouble::state().colorref = 0x00EBCE87;
    QTRY_COMPARE(parts.lbl2->text(), QStringLiteral("#87ceeb"));

    Capture out(STDOUT_FILENO);
    answerSave(&window, [&](QInputDialog *prompt) {
        const int reads = screenDouble::calls().read;
        screenDouble::state().colorref = 0x00228B22;
        QSignalSpy timeouts(parts.timer, &QTimer::timeout);
        QTRY_VERIFY(timeouts.count() >= 10);
        QCOMPARE(screenDouble::calls().read, reads);
        QCOMPARE(parts.lbl2->text(), QStringLiteral("#87ceeb"));
        QVERIFY(parts.timer->isActive());
        prompt->setTextValue(QStringLiteral("sky"));
        prompt->accept();
    });
    QCOMPARE(out.take(), QByteArray());
    parts.timer->stop();
    QCOMPARE(exported(&window), QByteArray("Color values \r\nsky: rgb(135,206,235), #87ceeb\r\n"));
}

void TestCopySave::names_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("empty") << QString() << QByteArray("");
    QTest::newRow("spaces kept") << QStringLiteral("  dusk  ") << QByteArray("  dusk  ");
    QTest::newRow("separators kept") << QStringLiteral("a: b, c") << QByteArray("a: b, c");
    QTest::newRow("letters of the keys") << QStringLiteral("cse") << QByteArray("cse");
    // A pasted line break shows as a space in the line edit, and is kept as one: it would
    // otherwise split the name's line of the export file.
    QTest::newRow("pasted lines") << QStringLiteral("night\nsky\r\nblue\rx")
                                  << QByteArray("night sky  blue x");
    QTest::newRow("unicode line breaks") << QStringLiteral("a") + QChar(QChar::LineSeparator)
            + QStringLiteral("b") + QChar(QChar::ParagraphSeparator)
            + QStringLiteral("c") << QByteArray("a b c");
}

void TestCopySave::names()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);

    Vorrel window;
    screenDouble::state().colorref = 0x00FFFFFF;
    Capture out(STDOUT_FILENO);
    window.takeColor();
    saveAs(&window, typed);
    saveAs(&window, typed);
    const QByteArray line = stored + ": rgb(255,255,255), #ffffff\r\n";
    QCOMPARE(exported(&window), "Color values \r\n" + line + line);
}

void TestCopySave::cancelled_data()
{
    QTest::addColumn<Dismissal>("how");
    QTest::newRow("Cancel button") << Dismissal::CancelButton;
    QTest::newRow("Esc") << Dismissal::Escape;
    QTest::newRow("closing the window") << Dismissal::Close;
}

void TestCopySave::cancelled()
{
    QFETCH(Dismissal, how);

    Vorrel window;
    saveAs(&window, QStringLiteral("kept"));
    answerSave(&window, [&](QInputDialog *prompt) {
        prompt->setTextValue(QStringLiteral("dropped"));
        if (how == Dismissal::CancelButton) {
            const auto buttons = prompt->findChildren<QPushButton *>();
            for (QPushButton *button : buttons) {
                if (button->text().remove(QLatin1Char('&')) == QLatin1String("Cancel"))
                    button->click();
            }
        } else if (how == Dismissal::Escape) {
            QTest::keyClick(prompt->findChild<QLineEdit *>(), Qt::Key_Escape);
        } else {
            prompt->close();
        }
        QVERIFY(!prompt->isVisible());
    });
    QCOMPARE(exported(&window), QByteArray("Color values \r\nkept: rgb(0, 0, 0), #000000\r\n"));
}

// However the handlers ended, the tick is attached exactly once again: one timeout, one tick.
void TestCopySave::oneTickPerTimeoutAfterwards()
{
    Vorrel window;
    Parts parts(&window);
    Capture out(STDOUT_FILENO);
    window.copyColor();
    saveAs(&window, QStringLiteral("one"));
    answerSave(&window, [](QInputDialog *prompt) { prompt->reject(); });
    window.copyColor();
    saveAs(&window, QStringLiteral("two"));
    window.copyColor();

    parts.timer->stop();
    QCoreApplication::processEvents();
    screenDouble::reset();
    parts.timer->setSingleShot(true);
    QSignalSpy timeouts(parts.timer, &QTimer::timeout);
    parts.timer->start(0);
    QVERIFY(timeouts.wait());
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(screenDouble::calls().read, 1);
}

// Where the system does not give the clipboard to us, the copy is reported, not lost in
// silence: a modeless message at the window and one line on standard error; nothing is kept
// and the tick is attached again. Qt's offscreen platform never hands out the clipboard, so
// this runs there (the tst_copysave_refused test); on a real display it has nothing to do.
void TestCopySave::refusedClipboardIsReported()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("the display gives out its clipboard; see tst_copysave_refused");

    Vorrel window;
    Parts parts(&window);
    screenDouble::state().colorref = 0x00EBCE87;
    Capture out(STDOUT_FILENO);
    window.takeColor();
    Capture err(STDERR_FILENO);
    window.copyColor();
    const QByteArray said = err.take();

    QCOMPARE(said, QByteArray("vantil: Could not copy #87ceeb to the clipboard.\n"));
    const auto boxes = window.findChildren<QMessageBox *>();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first()->text(), QStringLiteral("Could not copy #87ceeb to the clipboard."));
    QVERIFY(boxes.first()->isVisible());
    QCOMPARE(boxes.first()->windowModality(), Qt::NonModal);
    QCOMPARE(parts.lbl2->text(), QStringLiteral("#87ceeb"));
    QCOMPARE(exported(&window), QByteArray());

    const int reads = screenDouble::calls().read;
    QTRY_VERIFY(screenDouble::calls().read > reads);
}

QTEST_MAIN(TestCopySave)
#include "tst_copysave.moc"
