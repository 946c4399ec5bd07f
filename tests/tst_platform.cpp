// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The platform layer's paths, character set and file appending, on the real system.
#include "exportblock.h"
#include "locale_fixture.h"
#include "platform/ansi.h"
#include "platform/paths.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Drives the export text, path, encoding and append functions with real environment variables,
// child processes, file size limits and FIFOs. Qt Test runs initTestCase first, and a failure
// there stops the rest; a function named X_data then supplies the rows that X fetches one at a
// time. The files made here share one temporary directory, so tests use different names in it or
// remove what an earlier row left. Environment, working directory and resource limits belong to
// the whole process, so a test that changes them must restore them, best before its checks,
// because a failed QVERIFY or QCOMPARE returns at once.
class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportBlock_worked();
    void exportFilePath_data();
    void exportFilePath();
    void join_data();
    void join();
    void parentDirectory_data();
    void parentDirectory();
    void resourcePathIsTheWorkingDirectory();
    void resourcePathOfThePackage();
    void encode_data();
    void encode();
    void appendCreatesAndAppends();
    void appendFailures_data();
    void appendFailures();
    void appendCutsAShortWriteBack_data();
    void appendToAFifoWithAReader_data();
    void appendToAFifoWithAReader();
    void appendCutsAShortWriteBack();

private:
    // Needs make() to succeed in initTestCase before encode calls use() on it.
    Latin1Locale latin1;
    // Lives as long as the test object and removes its directory on destruction, so leftovers from
    // one row are still there for the next.
    QTemporaryDir tmp;
};

void TestPlatform::initTestCase()
{
    QVERIFY2(latin1.make(), latin1.error().constData());
    QVERIFY(tmp.isValid());
}

void TestPlatform::exportBlock_worked()
{
    const std::string first = exportBlock(
        { { "sky", "rgb(135,206,235)", "#87ceeb" }, { "grass", "rgb(34,139,34)", "#228b22" } });
    QCOMPARE(QByteArray::fromStdString(first),
        QByteArray("Color values \r\nsky: rgb(135,206,235), #87ceeb\r\n"
                   "grass: rgb(34,139,34), #228b22\r\n"));
    // 15 bytes of heading, its trailing space and CRLF included, then 32 for each of the two
    // lines: 15 + 32 + 32 = 79.
    QCOMPARE(first.size(), std::size_t(79));

    // An empty name still gets its line, which then starts with the colon: 15 + 29 + 36 = 80
    // bytes.
    const std::string second = exportBlock(
        { { "", "rgb(255,255,255)", "#ffffff" }, { "night sky", "rgb(25,25,112)", "#191970" } });
    QCOMPARE(QByteArray::fromStdString(second),
        QByteArray("Color values \r\n: rgb(255,255,255), #ffffff\r\n"
                   "night sky: rgb(25,25,112), #191970\r\n"));
    QCOMPARE(second.size(), std::size_t(80));
}

void TestPlatform::exportFilePath_data()
{
    QTest::addColumn<QByteArrayList>("environment"); // NAME=value pairs; the others unset
    QTest::addColumn<QString>("path");

    QTest::newRow("HOME first") << QByteArrayList { "HOME=/home/ann", "USERPROFILE=/u",
        "HOMEPATH=/p" } << "/home/ann/Desktop/exportColor.txt";
    // HOMEDRIVE and HOMEPATH are both set here, yet USERPROFILE wins over the pair.
    QTest::newRow("then USERPROFILE")
        << QByteArrayList { "USERPROFILE=/u", "HOMEDRIVE=D:", "HOMEPATH=/p" }
        << "/u/Desktop/exportColor.txt";
    QTest::newRow("then HOMEDRIVE and HOMEPATH")
        << QByteArrayList { "HOMEDRIVE=/mnt", "HOMEPATH=/p" } << "/mnt/p/Desktop/exportColor.txt";
    QTest::newRow("HOMEPATH alone")
        << QByteArrayList { "HOMEPATH=/p" } << "/p/Desktop/exportColor.txt";
    // With no usable home the path starts with a literal tilde, which stays unexpanded in the
    // result.
    QTest::newRow("HOMEDRIVE alone is no home")
        << QByteArrayList { "HOMEDRIVE=/mnt" } << "~/Desktop/exportColor.txt";
    QTest::newRow("none") << QByteArrayList {} << "~/Desktop/exportColor.txt";
    // Being set is what counts, not having a value: the empty HOME is taken, USERPROFILE is not
    // tried, and the path starts at the root.
    QTest::newRow("set but empty")
        << QByteArrayList { "HOME=", "USERPROFILE=/u" } << "/Desktop/exportColor.txt";
}

void TestPlatform::exportFilePath()
{
    QFETCH(QByteArrayList, environment);
    QFETCH(QString, path);

    const QByteArray saved = qgetenv("HOME");
    // All four are cleared first, so that neither the caller's environment nor the row before can
    // decide the result.
    for (const char *name : { "HOME", "USERPROFILE", "HOMEDRIVE", "HOMEPATH" })
        qunsetenv(name);
    for (const QByteArray &pair : environment) {
        // Splits at the equals sign, so "HOME=" gives the name HOME and an empty value, which sets
        // the variable to empty instead of leaving it unset.
        const int eq = pair.indexOf('=');
        qputenv(pair.left(eq).constData(), pair.mid(eq + 1));
    }
    const std::string result = paths::exportFilePath();
    // Restored before the comparison, which would leave the function on a mismatch and let later
    // tests run with the row's HOME.
    qputenv("HOME", saved);
    QCOMPARE(QString::fromStdString(result), path);
}

void TestPlatform::join_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("joined");
    // The three rows together demand exactly one separator between folder and name, whether or not
    // the folder already ends in one.
    QTest::newRow("folder") << "/home/ann"
                            << "/home/ann/vantil.png";
    QTest::newRow("root") << "/"
                          << "/vantil.png";
    QTest::newRow("trailing separator") << "/opt/"
                                        << "/opt/vantil.png";
}

void TestPlatform::join()
{
    QFETCH(QString, dir);
    QFETCH(QString, joined);
    QCOMPARE(QString::fromStdString(paths::join(dir.toStdString(), "vantil.png")), joined);
}

void TestPlatform::resourcePathIsTheWorkingDirectory()
{
    const QString before = QDir::currentPath();
    for (const QString &dir : { tmp.path(), QStringLiteral("/") }) {
        QVERIFY(QDir::setCurrent(dir));
        // The root already ends in a separator, so appending "/vantil.png" to it would expect two.
        const QString expected = dir == QLatin1String("/") ? QStringLiteral("/vantil.png")
                                                           : dir + QStringLiteral("/vantil.png");
        QCOMPARE(QString::fromStdString(paths::resourcePath("vantil.png")), expected);
    }
    QDir::setCurrent(before);
}

void TestPlatform::parentDirectory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::newRow("executable") << "/usr/bin/vantil"
                                << "/usr/bin";
    QTest::newRow("folder") << "/usr/bin"
                            << "/usr";
    // A trailing separator does not count as an empty last part: the result is the parent of bin,
    // not bin itself.
    QTest::newRow("trailing separator") << "/opt/vantil/bin/"
                                        << "/opt/vantil";
    QTest::newRow("doubled separator") << "/opt//bin"
                                       << "/opt";
    QTest::newRow("under the root") << "/bin"
                                    << "/";
    // The root is its own parent, so a loop that climbs with this function has to stop when the
    // path no longer changes.
    QTest::newRow("root") << "/"
                          << "/";
}

void TestPlatform::parentDirectory()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QCOMPARE(QString::fromStdString(paths::parentDirectory(path.toStdString())), parent);
}

// Unpacked anywhere, a package finds its own resources, whatever the working directory; the
// build tree, which is no package, looks in the working directory.
void TestPlatform::resourcePathOfThePackage()
{
    const QString package = tmp.filePath(QStringLiteral("unpacked/usr"));
    QVERIFY(QDir().mkpath(package + QStringLiteral("/bin")));
    QVERIFY(QDir().mkpath(package + QStringLiteral("/share/vantil")));
    const QString probe = package + QStringLiteral("/bin/vantil");
    // QFile::copy does not overwrite, so an older probe has to go first.
    QFile::remove(probe);
    // The probe is copied because the place of the executable is what is under test; the copy
    // keeps its permissions and can be run.
    QVERIFY(QFile::copy(QStringLiteral(RESOURCEPATH_PROBE), probe));

    // Sets the working directory of the child only, not of this process. A probe that fails to
    // start prints nothing, and the empty string then fails the comparison.
    const auto run = [](const QString &program, const QString &dir) {
        QProcess process;
        process.setWorkingDirectory(dir);
        process.start(program, { QStringLiteral("vantil.png") });
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    for (const QString &dir : { QStringLiteral("/"), tmp.path() }) {
        // The package's own path is expected from both working directories, while the probe left
        // in the build tree follows the directory it is started in.
        QCOMPARE(run(probe, dir), package + QStringLiteral("/share/vantil/vantil.png"));
        const QString expected = dir == QLatin1String("/") ? QStringLiteral("/vantil.png")
                                                           : dir + QStringLiteral("/vantil.png");
        QCOMPARE(run(QStringLiteral(RESOURCEPATH_PROBE), dir), expected);
    }

    // Without share/vantil beside it, the same executable is no package.
    QVERIFY(QDir(package + QStringLiteral("/share")).removeRecursively());
    QCOMPARE(run(probe, tmp.path()), tmp.path() + QStringLiteral("/vantil.png"));
}

void TestPlatform::encode_data()
{
    QTest::addColumn<bool>("inLatin1");
    QTest::addColumn<QString>("text");
    // Since empty means refused, no row can expect a successful encoding to empty text.
    QTest::addColumn<QByteArray>("encoded"); // empty: refused
    QTest::addColumn<QString>("named"); // the character the refusal names

    QTest::newRow("latin-1 accents")
        << true << QStringLiteral("café ä") << QByteArray("caf\xe9 \xe4") << QString();
    // The refusal names the first character that does not fit: "sky " passes, so 日 is reported and
    // 本 is not.
    QTest::newRow("latin-1 refuses CJK")
        << true << QStringLiteral("sky 日本") << QByteArray() << QStringLiteral("日");
    QTest::newRow("latin-1 refuses the euro sign")
        << true << QStringLiteral("€") << QByteArray() << QStringLiteral("€");
    // ė must be refused, not turned into a plain e as a transliterating converter might do.
    QTest::newRow("latin-1 has no look-alikes")
        << true << QStringLiteral("ė") << QByteArray() << QStringLiteral("ė");
    QTest::newRow("UTF-8 takes all") << false << QStringLiteral("café 日本")
                                     << QStringLiteral("café 日本").toUtf8() << QString();
}

void TestPlatform::encode()
{
    QFETCH(bool, inLatin1);
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QFETCH(QString, named);

    latin1.use(inLatin1);
    std::string out;
    std::string error;
    const bool ok = ansi::encode(text.toStdString(), &out, &error);
    // Set before the first check, so a failing row cannot leave a Latin-1 LANG to the tests after
    // it.
    qputenv("LANG", "C.UTF-8");
    QCOMPARE(ok, !encoded.isEmpty());
    if (ok) {
        QCOMPARE(QByteArray::fromStdString(out), encoded);
    } else {
        // The character must stand in double quotes in the message, and the message must also name
        // the character set that lacks it.
        QVERIFY2(
            QString::fromStdString(error).contains(QLatin1Char('"') + named + QLatin1Char('"')),
            error.c_str());
        QVERIFY2(
            QString::fromStdString(error).contains(QLatin1String("ISO-8859-1")), error.c_str());
    }
}

void TestPlatform::appendCreatesAndAppends()
{
    const QString path = tmp.filePath(QStringLiteral("appended.txt"));
    std::string error;
    QVERIFY(textfile::append(path.toStdString(), "one\r\n", &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // ReadWrite opens at offset 0, so without the seek the text would overwrite "one" instead of
    // following it.
    file.seek(file.size());
    file.write("no line end");
    // Closing flushes Qt's buffer; otherwise the next append could reach the file before this text
    // does.
    file.close();
    QVERIFY(textfile::append(path.toStdString(), "two\r\n", &error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The append adds no line end of its own, so "two" directly follows the unfinished line.
    QCOMPARE(file.readAll(), QByteArray("one\r\nno line endtwo\r\n"));
}

void TestPlatform::appendFailures_data()
{
    QTest::addColumn<QString>("setup");
    // The system's own text for the error number, expected word for word with nothing added.
    QTest::addColumn<QString>("reason");
    QTest::newRow("no folder") << "missing/exportColor.txt"
                               << "No such file or directory";
    QTest::newRow("a directory") << "dir"
                                 << "Is a directory";
    QTest::newRow("a full disk") << "full"
                                 << "No space left on device";
    // Opening it blocking would wait for a reader for ever.
    QTest::newRow("a FIFO no program reads") << "fifo"
                                             << "No such device or address";
}

void TestPlatform::appendFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);

    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("dir")));
    // Runs for every row, so from the second on the link and the FIFO already exist; these calls
    // then fail without effect, and their results are not checked. Opening /dev/full succeeds and
    // writing to it fails with ENOSPC, so that row reaches the write, while the others fail on
    // opening.
    QFile::link(QStringLiteral("/dev/full"), tmp.filePath(QStringLiteral("full")));
    mkfifo(QFile::encodeName(tmp.filePath(QStringLiteral("fifo"))).constData(), 0600);
    const QString path = tmp.filePath(setup);
    std::string error;
    QVERIFY(!textfile::append(path.toStdString(), "Color values \r\n", &error));
    QCOMPARE(QString::fromStdString(error), reason);
    // A failed append must not create the folder that was missing.
    QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("missing"))));
}

// A write that stops short (here at the file size limit, as on a nearly full disk) leaves
// the file as it was, not with the first part of the block; and where that append created
// the file, no file at all.
void TestPlatform::appendCutsAShortWriteBack_data()
{
    QTest::addColumn<bool>("existed");
    QTest::newRow("an existing file") << true;
    QTest::newRow("a file this append created") << false;
}

void TestPlatform::appendCutsAShortWriteBack()
{
    QFETCH(bool, existed);

    const QString path = tmp.filePath(QStringLiteral("short.txt"));
    const QByteArray before("Color values \r\nold: rgb(0,0,0), #000000\r\n");
    QFile file(path);
    QFile::remove(path);
    if (existed) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
    }

    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Leaves room for exactly 10 more bytes. The existing text is 41 bytes, so the limit is 51, or
    // 10 for a new file, and a block of 100 stops after 10. Only the soft limit is lowered, so the
    // process may raise it again.
    limit.rlim_cur = rlim_t((existed ? before.size() : 0) + 10);
    // By default this signal ends the process at the limit; ignored, it lets the write return an
    // error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string error;
    const bool ok = textfile::append(path.toStdString(), std::string(100, 'x'), &error);
    // Lifted before any check, since the limit holds for every file this process writes, a
    // redirected test log included.
    setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY(!ok);
    // The count tells how much was written before the file was cut back, not what remains in it.
    QVERIFY2(QString::fromStdString(error).contains(QLatin1String("only 10 of 100 bytes")),
        error.c_str());
    if (existed) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    } else {
        QVERIFY(!QFile::exists(path));
    }
}

void TestPlatform::appendToAFifoWithAReader_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("room in the pipe") << false;
    QTest::newRow("a full pipe") << true;
}

// A FIFO that a program reads takes the block whole where the pipe has room for it; where
// it has none, the append fails at once instead of waiting for the reader, and the reader
// gets no part of the block.
void TestPlatform::appendToAFifoWithAReader()
{
    QFETCH(bool, full);

    const QByteArray path = QFile::encodeName(tmp.filePath(QStringLiteral("read.fifo")));
    // Both rows use this name, and mkfifo fails on an existing one; a new FIFO also starts empty.
    unlink(path.constData());
    QCOMPARE(mkfifo(path.constData(), 0600), 0);
    // Must come before the append, which would otherwise find no reader. O_NONBLOCK lets the open
    // return although no writer exists yet.
    const int reader = open(path.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    if (full) {
        const int filler = open(path.constData(), O_WRONLY | O_NONBLOCK);
        const QByteArray page(4096, 'x');
        // Fills the pipe until a write is refused. On Linux a page of 4096 bytes is written whole
        // or not at all, so the loop ends with no room for another page.
        while (write(filler, page.constData(), std::size_t(page.size())) > 0) { }
        // Checked before close(), which could change errno.
        QCOMPARE(errno, EAGAIN);
        // The bytes stay in the pipe after the filler closes, because the reader still holds it
        // open.
        close(filler);
    }

    const std::string block = "Color values \r\nsky: rgb(135,206,235), #87ceeb\r\n";
    std::string error;
    const bool ok = textfile::append(path.toStdString(), block, &error);

    QByteArray got;
    char buffer[4096];
    ssize_t n;
    // Ends at 0 when no writer is left, or at -1 if one still holds the empty pipe open, so it
    // cannot hang. In the full row it collects the filler's bytes.
    while ((n = read(reader, buffer, sizeof buffer)) > 0)
        got.append(buffer, int(n));
    close(reader);
    QCOMPARE(ok, !full);
    if (full) {
        QCOMPARE(QString::fromStdString(error), QStringLiteral("Resource temporarily unavailable"));
        // The 47-byte block must be absent altogether; what was read is the filler alone.
        QVERIFY(!got.contains("Color values"));
    } else {
        QCOMPARE(got, QByteArray::fromStdString(block));
    }
}

// Creates no application object, so tests added here cannot rely on one.
QTEST_APPLESS_MAIN(TestPlatform)
#include "tst_platform.moc"
