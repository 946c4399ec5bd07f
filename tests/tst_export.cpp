// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// E in the main window: the block appended to the export file, the lists emptied only once
// it is there, the "Complete" notice, and every failure leaving file and lists as they were.
#include "locale_fixture.h"
#include "window_fixture.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Asks the file system about the path without opening it, since opening a FIFO for reading waits
// until a writer comes. The type is looked at only when stat() succeeded; a path that is not there
// gives false.
bool isFifo(const QString &path)
{
    struct stat status;
    return stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

} // namespace

// Why an export cannot be written.
enum class Failure { NoDesktop, FileIsFolder, DiskFull, FifoWithoutReader, NameOutsideCharset };
// Lets a Failure travel through QVariant, which is how Qt Test hands the "kind" column to QFETCH.
Q_DECLARE_METATYPE(Failure)

class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void workedExample();
    void appendsAfterAnUnfinishedLine();
    void nothingSavedTouchesNothing();
    void twiceInARow();
    void notice();
    void failures_data();
    void failures();

private:
    QString file() const { return home.filePath(QStringLiteral("Desktop/exportColor.txt")); }
    QByteArray contents() const;
    void saveColour(Vorrel *window, quint32 colorref, const QString &name);
    static QList<QDialog *> notices(Vorrel *window);

    // Made once in initTestCase() and switched on for just the charset row of failures(), around a
    // single export.
    Latin1Locale latin1;
    // One folder serves the whole run; init() and cleanup() keep the tests apart by clearing the
    // Desktop folder inside it.
    QTemporaryDir home;
};

void TestExport::initTestCase()
{
    // A failure here stops the run before any test, so the charset row never runs without its
    // locale.
    QVERIFY2(latin1.make(), latin1.error().constData());
}

void TestExport::init()
{
    screenDouble::reset();
    // A check that fails returns from its test at once, so the locale is put back here too and
    // cannot leak into the next row.
    latin1.use(false);
    // Set before a test makes its window, so that the export lands where file() looks for it.
    qputenv("HOME", home.path().toUtf8());
    QFile::remove(file());
    QDir(home.path()).mkpath(QStringLiteral("Desktop"));
}

void TestExport::cleanup()
{
    // Takes whatever a failure row left at the file's path, be it a folder, a FIFO or a link; a
    // link goes without its target.
    QDir(home.filePath(QStringLiteral("Desktop"))).removeRecursively();
}

QByteArray TestExport::contents() const
{
    QFile f(file());
    // The marker tells a file that is missing or cannot be opened, a folder included, from one
    // that is there but empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no file)");
}

void TestExport::saveColour(Vorrel *window, quint32 colorref, const QString &name)
{
    // The order matters: the colour on the screen first, then takeColor() to make it current, then
    // the save under the name. A colorref is 0x00BBGGRR, so 0x00EBCE87 has red 0x87, green 0xCE
    // and blue 0xEB, and is exported as rgb(135,206,235), #87ceeb.
    screenDouble::state().colorref = colorref;
    Capture out(STDOUT_FILENO);
    window->takeColor();
    saveAs(window, name);
}

QList<QDialog *> TestExport::notices(Vorrel *window)
{
    return dialogsTitled(window, QStringLiteral("Complete"));
}

void TestExport::workedExample()
{
    Vorrel window;
    saveColour(&window, 0x00EBCE87, QStringLiteral("sky"));
    saveColour(&window, 0x00228B22, QStringLiteral("grass"));
    window.exportColor();
    const QByteArray first("Color values \r\nsky: rgb(135,206,235), #87ceeb\r\n"
                           "grass: rgb(34,139,34), #228b22\r\n");
    QCOMPARE(contents(), first);
    QCOMPARE(first.size(), 79);

    saveColour(&window, 0x00FFFFFF, QString());
    saveColour(&window, 0x00701919, QStringLiteral("night sky"));
    window.exportColor();
    // The second block holds just the two new colours, which shows that the first export emptied
    // the lists. An empty name still leaves its ": ". The block adds 15 + 29 + 36 = 80 bytes,
    // hence 159 below.
    QCOMPARE(contents(),
        first
            + "Color values \r\n: rgb(255,255,255), #ffffff\r\n"
              "night sky: rgb(25,25,112), #191970\r\n");
    QCOMPARE(contents().size(), 159);
}

void TestExport::appendsAfterAnUnfinishedLine()
{
    QFile f(file());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("my notes");
    f.close();

    Vorrel window;
    saveColour(&window, 0x00000000, QStringLiteral("a: b, c"));
    window.exportColor();
    // No line break is put between the old text and the heading, and a name holding ": " or ", "
    // is written unescaped.
    QCOMPARE(contents(), QByteArray("my notesColor values \r\na: b, c: rgb(0,0,0), #000000\r\n"));
}

void TestExport::nothingSavedTouchesNothing()
{
    Vorrel window;
    window.exportColor();
    QVERIFY(!QFile::exists(file()));
    QVERIFY(notices(&window).isEmpty());

    QFile f(file());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("kept");
    f.close();
    const QDateTime modified = QFileInfo(file()).lastModified();
    // Lets the clock move on, so that a write by the next export would show as a later
    // modification time.
    QTest::qWait(20);
    window.exportColor();
    QCOMPARE(contents(), QByteArray("kept"));
    QCOMPARE(QFileInfo(file()).lastModified(), modified);
    QVERIFY(notices(&window).isEmpty());
}

void TestExport::twiceInARow()
{
    Vorrel window;
    saveColour(&window, 0x00EBCE87, QStringLiteral("sky"));
    window.exportColor();
    window.exportColor();
    QCOMPARE(contents(), QByteArray("Color values \r\nsky: rgb(135,206,235), #87ceeb\r\n"));
    // The second export found empty lists, so it added neither a block nor a notice.
    QCOMPARE(notices(&window).size(), 1);
}

void TestExport::notice()
{
    Vorrel window;
    // Moved away first, so that the fixed geometry checked below cannot come from the main
    // window's place.
    window.move(600, 100);
    for (int round = 1; round <= 2; ++round) {
        saveColour(&window, 0x00EBCE87, QStringLiteral("sky"));
        window.exportColor();
        const QList<QDialog *> shown = notices(&window);
        // Notices pile up as children of the window: one after the first round, two after the
        // second.
        QCOMPARE(shown.size(), round);
        QDialog *dialog = shown.last();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->geometry(), QRect(320, 350, 230, 50));
        QCOMPARE(dialog->minimumSize(), QSize(230, 50));
        QCOMPARE(dialog->maximumSize(), QSize(230, 50));
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QVERIFY(!dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->findChildren<QLabel *>().size(), 1);
        const QLabel *label = Parts::child<QLabel>(dialog, "lbl1");
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("File: exportColor.txt created"));
        QCOMPARE(label->geometry(), QRect(20, 7, 200, 40));
        QCOMPARE(label->font().family(), QStringLiteral("Arial"));
        QCOMPARE(label->font().pointSize(), 12);
        // The first notice stays open under the second.
        QVERIFY(shown.first()->isVisible());
    }
    // Closing only hides.
    QPointer<QDialog> first = notices(&window).first();
    // A QPointer turns null once its object is destroyed, so the checks below never touch a
    // deleted dialog.
    first->close();
    QCoreApplication::processEvents();
    QVERIFY(first);
    QVERIFY(!first->isVisible());
}

void TestExport::failures_data()
{
    QTest::addColumn<Failure>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no Desktop folder") << Failure::NoDesktop << "No such file or directory";
    QTest::newRow("the file is a folder") << Failure::FileIsFolder << "Is a directory";
    QTest::newRow("a full disk") << Failure::DiskFull << "No space left on device";
    // Before, E waited in open() for a reader for ever, and the window with it.
    QTest::newRow("a FIFO no program reads")
        << Failure::FifoWithoutReader << "No such device or address";
    // Here the message must name the charset; the rows above look for the system's own error text.
    QTest::newRow("a name the charset cannot hold") << Failure::NameOutsideCharset << "ISO-8859-1";
}

// A failed export says why (in a message at the window and on standard error), leaves the
// file as it was, keeps every saved colour and shows no notice; the next E, once the cause is
// gone, writes the block once.
void TestExport::failures()
{
    QFETCH(Failure, kind);
    QFETCH(QString, reason);

    const QString desktop = home.filePath(QStringLiteral("Desktop"));
    // What the charset row starts from and must still find afterwards; the missing Desktop and the
    // folder replace it with the marker contents() gives.
    QByteArray before("Color values \r\nold: rgb(1,2,3), #010203\r\n");
    if (kind == Failure::NoDesktop) {
        QVERIFY(QDir(desktop).removeRecursively());
        before = "(no file)";
    } else if (kind == Failure::FileIsFolder) {
        QVERIFY(QDir(desktop).mkpath(QStringLiteral("exportColor.txt")));
        before = "(no file)";
    } else if (kind == Failure::DiskFull) {
        // /dev/full opens normally and refuses each write with "No space left on device", so this
        // row fails after the open, not at it.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), file()));
        before = QByteArray(); // reads as nothing
    } else if (kind == Failure::FifoWithoutReader) {
        QCOMPARE(mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    } else {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
        f.close();
    }

    Vorrel window;
    saveColour(&window, 0x00EBCE87, QStringLiteral("sky"));
    // In the charset row "sky" could be written and this name cannot, so an unchanged file proves
    // that no part of the block went out.
    const QString name
        = kind == Failure::NameOutsideCharset ? QStringLiteral("日本") : QStringLiteral("grass");
    saveColour(&window, 0x00228B22, name);
    if (kind == Failure::NameOutsideCharset)
        latin1.use(true);

    Capture err(STDERR_FILENO);
    window.exportColor();
    const QByteArray said = err.take();
    // Put back before the checks, which may return early, and before the retry, whose expected
    // name is UTF-8.
    latin1.use(false);

    // One line in all: a failure is reported once, not once for each colour.
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.contains(file().toUtf8()) && said.contains(reason.toUtf8()), said.constData());
    if (kind == Failure::DiskFull)
        QCOMPARE(QFile::symLinkTarget(file()), QStringLiteral("/dev/full"));
    else if (kind == Failure::FileIsFolder)
        QVERIFY(QFileInfo(file()).isDir());
    else if (kind == Failure::FifoWithoutReader)
        QVERIFY(isFifo(file())); // reading it would wait for a writer
    else
        QCOMPARE(contents(), before);
    QVERIFY(notices(&window).isEmpty());
    const auto boxes = window.findChildren<QMessageBox *>();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first()->isVisible());
    // A modal box would keep the main window from taking keys until it was answered.
    QVERIFY(!boxes.first()->isModal());
    QVERIFY(boxes.first()->text().contains(file()));
    QVERIFY(boxes.first()->text().contains(reason));

    // The cause gone, the same colours go out once.
    QFile::remove(file());
    // With the calls around it this undoes every cause: remove() takes a file, link or FIFO, this
    // a folder, and mkpath() brings back a missing Desktop. Those that do not apply change
    // nothing.
    QDir(file()).removeRecursively();
    QDir(home.path()).mkpath(QStringLiteral("Desktop"));
    window.exportColor();
    const QByteArray block = "Color values \r\nsky: rgb(135,206,235), #87ceeb\r\n" + name.toUtf8()
        + ": rgb(34,139,34), #228b22\r\n";
    // Both colours survived the failed export. The "old" line is absent because the file itself
    // was removed above.
    QCOMPARE(contents(), block);
    QCOMPARE(notices(&window).size(), 1);
    // The lists are empty after the successful retry, so one more export must add nothing.
    window.exportColor();
    QCOMPARE(contents(), block);
}

// The test class is declared in a .cpp file, so its moc output has to be included here for the
// slots to be found and run.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
