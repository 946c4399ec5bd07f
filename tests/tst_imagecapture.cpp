// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The reader of compositors that let clients capture outputs (ext-image-copy-capture-v1),
// against a compositor the test plays (capture_compositor.h): every reading checked to the
// pixel, through every transform, as the pointer crosses outputs, while frames swap, and as
// places, pointers, outputs and the compositor itself go away.
#include "capture_compositor.h"
#include "ext-image-copy-capture-v1-client.h"
#include "platform/imagecapture_wayland.h"
#include "platform/screencast.h"

#include <QtTest>

#include <wayland-client-protocol.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

Q_DECLARE_METATYPE(CapturedOutput)

namespace {

// Long enough for any step on a loaded machine; a step that works ends the wait at once.
constexpr int patience = 20000;

// The colour of output n's picture at x, y as the user sees it, 0xRRGGBB: every pixel its
// own, so that a reading names the place it was read at.
std::uint32_t pattern(int n, int x, int y)
{
    return std::uint32_t(x & 0xff) << 16 | std::uint32_t(y & 0xff) << 8
        | std::uint32_t(n << 6 | (x >> 8 & 7) | (y >> 8 & 7) << 3);
}

// 0xRRGGBB as the COLORREF a reading gives, 0x00BBGGRR.
std::uint32_t colorref(std::uint32_t rgb)
{
    return (rgb & 0xff) << 16 | (rgb & 0xff00) | (rgb >> 16 & 0xff);
}

struct Reading
{
    bool read = false;
    std::uint32_t colorref = 0;
};

// One reading as the tick takes it: the cursor, then the pixel there.
Reading readUnderPointer(ImageCaptureReader &reader)
{
    Reading reading;
    screen::Point position {};
    reading.read = !screen::readUnderCursor(reader, &position, &reading.colorref);
    return reading;
}

// What a reading came to, as a failure message prints it: the colour, or "none".
QByteArray shown(const Reading &reading)
{
    return reading.read ? QByteArray::number(reading.colorref, 16).rightJustified(6, '0')
                        : QByteArrayLiteral("none");
}
QByteArray shown(std::uint32_t rgb)
{
    return QByteArray::number(colorref(rgb), 16).rightJustified(6, '0');
}

CapturedOutput output(int width, int height, std::uint32_t transform = 0,
    std::optional<std::uint32_t> format = std::nullopt)
{
    CapturedOutput o;
    o.width = width;
    o.height = height;
    o.transform = transform;
    o.format = format;
    return o;
}

QString sentence(ImageCaptureReader &reader)
{
    const char *why = reader.whyUnreadable();
    return why ? QString::fromUtf8(why) : QString();
}

// Hyprland's request socket as the test plays it: each connection is answered with the
// place set last, as Hyprland answers j/cursorpos, and closed.
class RequestSocket
{
public:
    explicit RequestSocket(const QString &path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || listen(listening, 8) != 0)
            return;
        serving = std::thread([this] {
            while (!stopping) {
                pollfd waiting { listening, POLLIN, 0 };
                if (poll(&waiting, 1, 50) <= 0)
                    continue;
                const int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                char request[64];
                const ssize_t got = recv(client, request, sizeof request, 0);
                QByteArray answer;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    answer = "{\n    \"x\": " + QByteArray::number(place.x())
                        + ",\n    \"y\": " + QByteArray::number(place.y()) + "\n}";
                }
                if (got == 11 && std::memcmp(request, "j/cursorpos", 11) == 0
                    && send(client, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL)
                        == answer.size())
                    ++answered;
                close(client);
            }
        });
    }
    ~RequestSocket()
    {
        stopping = true;
        if (serving.joinable())
            serving.join();
        close(listening);
    }
    // The place answered from now on; true once a request has been answered with it.
    bool answer(const QPoint &at)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            place = at;
        }
        const int before = answered;
        return QTest::qWaitFor([&] { return answered > before; }, patience);
    }

private:
    int listening = -1;
    std::thread serving;
    std::atomic<bool> stopping { false };
    std::atomic<int> answered { 0 };
    std::mutex mutex;
    QPoint place;
};

// A compositor with these outputs, each showing its pattern, and a reader on it, once every
// output has sent its first frame.
class Session
{
public:
    explicit Session(bool capture = true, bool hyprland = false)
        : compositor(capture, hyprland)
        , socket("vantil-capture-" + std::to_string(++made))
    {
    }

    bool begin(const std::vector<CapturedOutput> &outputs, bool pointer = true,
        const std::vector<CaptureCompositor::Picture> &pictures = {})
    {
        if (!compositor.start(socket))
            return false;
        compositor.setPointer(pointer);
        for (std::size_t i = 0; i < outputs.size(); ++i)
            add(outputs[i], i < pictures.size() ? pictures[i] : CaptureCompositor::Picture());
        if (!reader.start(socket.c_str()))
            return false;
        return QTest::qWaitFor(
            [&] { return reader.framesTaken() >= outputs.size() && followed(pointer); }, patience);
    }

    // Whether every output has its cursor session (or none, without a pointer).
    bool followed(bool pointer)
    {
        for (int n = 0; n < int(count); ++n) {
            if (compositor.cursorSessions(n) != (pointer ? 1 : 0))
                return false;
        }
        return true;
    }

    int add(const CapturedOutput &o, CaptureCompositor::Picture picture = {})
    {
        // Painted as it is added: a reader may capture it at once.
        const int n = int(count++);
        if (!picture)
            picture = [n](int x, int y) { return pattern(n, x, y); };
        compositor.addOutput(o, std::move(picture));
        return n;
    }
    // The output's next frame, taken by the reader.
    bool frame(int n)
    {
        const std::uint64_t frames = reader.framesTaken();
        compositor.damage(n);
        return QTest::qWaitFor([&] { return reader.framesTaken() > frames; }, patience);
    }

    // Until the reader has taken every cursor event sent.
    bool caughtUp()
    {
        const auto sent = std::uint64_t(compositor.cursorEventsSent());
        return QTest::qWaitFor([&] { return reader.cursorEventsTaken() >= sent; }, patience);
    }

    // The pointer at x, y of output n, entered there first.
    bool point(int n, int x, int y)
    {
        compositor.enter(n);
        compositor.position(n, x, y);
        return caughtUp();
    }

    // The pointer moved to x, y of output 0, which it is on: empty where the reading is the
    // pattern's pixel there, else what was read.
    QByteArray wrongAt(int x, int y)
    {
        compositor.position(0, x, y);
        const QByteArray where = "at " + QByteArray::number(x) + ", " + QByteArray::number(y);
        if (!caughtUp())
            return where + " the reader did not take the position";
        const Reading reading = readUnderPointer(reader);
        if (reading.read && reading.colorref == colorref(pattern(0, x, y)))
            return {};
        return where + " read " + shown(reading) + ", wanted " + shown(pattern(0, x, y));
    }

    CaptureCompositor compositor;
    ImageCaptureReader reader;

private:
    static inline int made = 0;
    std::string socket;
    std::size_t count = 0; // outputs
};

} // namespace

class TestImageCapture : public QObject
{
    Q_OBJECT

    void playSteps(Session &session, const QString &steps);

private slots:
    void initTestCase();
    void placesToThePixel_data();
    void placesToThePixel();
    void whichOutput_data();
    void whichOutput();
    void hyprland_data();
    void hyprland();
    void hyprlandPointerDrawnIn();
    void hyprlandAnswers_data();
    void hyprlandAnswers();
    void hyprlandStalePlace();
    void framesNeverTorn();
    void reentryNeverReadsTheOldPlace();
    void pointerDrawnIntoFrames();
    void turnedWhileRunning();
    void stillScreenAsksOnce();
    void noPlaceToldOnce();
    void seatWithoutPointer();
    void outputsComeAndGo();
    void failedAndResizedFrames();
    void failuresInARow();
    void noFormatToRead();
    void compositorGone();
    void noCaptureOffered();

private:
    QTemporaryDir runtime;
};

void TestImageCapture::initTestCase()
{
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
}

void TestImageCapture::placesToThePixel_data()
{
    QTest::addColumn<CapturedOutput>("captured");
    QTest::addRow("normal") << output(64, 48);
    QTest::addRow("90") << output(64, 48, WL_OUTPUT_TRANSFORM_90);
    QTest::addRow("180") << output(64, 48, WL_OUTPUT_TRANSFORM_180);
    QTest::addRow("270 (sway's transform 90)") << output(64, 48, WL_OUTPUT_TRANSFORM_270);
    QTest::addRow("flipped") << output(64, 48, WL_OUTPUT_TRANSFORM_FLIPPED);
    QTest::addRow("flipped 90") << output(64, 48, WL_OUTPUT_TRANSFORM_FLIPPED_90);
    QTest::addRow("flipped 180") << output(64, 48, WL_OUTPUT_TRANSFORM_FLIPPED_180);
    QTest::addRow("flipped 270") << output(64, 48, WL_OUTPUT_TRANSFORM_FLIPPED_270);
    // GPU renderers offer these besides pixman's XRGB8888; the pattern's channels all differ.
    QTest::addRow("XBGR8888") << output(64, 48, 0, WL_SHM_FORMAT_XBGR8888);
    QTest::addRow("ARGB8888") << output(64, 48, 0, WL_SHM_FORMAT_ARGB8888);
    QTest::addRow("ABGR8888") << output(64, 48, 0, WL_SHM_FORMAT_ABGR8888);
    // A format of three bytes a pixel offered first, which the reader cannot read: the frames
    // come in the one after it.
    CapturedOutput threeBytesFirst = output(64, 48);
    threeBytesFirst.offeredFirst = { WL_SHM_FORMAT_RGB888 };
    QTest::addRow("RGB888 offered before XRGB8888") << threeBytesFirst;
    // Past 255 in both directions, where the pattern's high bits count.
    QTest::addRow("large, 270") << output(600, 300, WL_OUTPUT_TRANSFORM_270);
}

// Positions come as the user sees the output, in its buffer's pixels; each must read the
// pixel shown there, to the last column and row, and a place past the picture none.
void TestImageCapture::placesToThePixel()
{
    QFETCH(CapturedOutput, captured);
    Session session;
    QVERIFY(session.begin({ captured }));
    const bool across = captured.transform % 2 == 1;
    const int width = across ? captured.height : captured.width;
    const int height = across ? captured.width : captured.height;
    const QPoint inside[] = { { 0, 0 }, { width - 1, 0 }, { 0, height - 1 },
        { width - 1, height - 1 }, { width / 2, height / 3 }, { 3, height - 2 } };
    session.compositor.enter(0);
    for (const QPoint &place : inside) {
        const QByteArray wrong = session.wrongAt(place.x(), place.y());
        QVERIFY2(wrong.isEmpty(), wrong.constData());
    }
    for (const QPoint &place : { QPoint(width, 0), QPoint(0, height), QPoint(-1, 5) }) {
        session.compositor.position(0, place.x(), place.y());
        QVERIFY(session.caughtUp());
        QCOMPARE(shown(readUnderPointer(session.reader)), QByteArrayLiteral("none"));
    }
}

void TestImageCapture::whichOutput_data()
{
    // Steps on two outputs of 64 x 48: eN enters output N, lN leaves it, pN:x,y is a
    // position there, eN:x,y both in one batch; w: the reader waits for the next step, not
    // ready and reading nothing. Then the reading: "N:x,y" is output N's pixel there, "-"
    // none.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("wanted");
    // Each output's scale, the first one's left of the second's and above it.
    QTest::addColumn<int>("scale0");
    QTest::addColumn<int>("scale1");
    const auto row = [](const char *name, const char *steps, const char *wanted, int scale0 = 1,
                         int scale1 = 1) {
        QTest::addRow("%s", name) << QString::fromLatin1(steps) << QString::fromLatin1(wanted)
                                  << scale0 << scale1;
    };
    row("the neighbour entered, outside its picture", "e0 p0:5,5 e1 p1:-6,10", "0:5,5");
    row("crossed: the old output's last place is still inside", "e0 p0:60,5 e1 p1:0,5", "1:0,5");
    row("crossed from its edge, further in", "e0 p0:63,5 e1 p1:2,5", "1:2,5");
    // wlroots rounds the pointer's place to the nearest pixel of each output its sprite
    // overlaps: a place in the first half of a 200 % output's last column is also within half
    // a pixel of the 100 % output's first, so both claim it, in either order; it lies on the
    // finer one. Outputs of one scale never claim one place: there the latest move decides.
    row("rounded onto both, on the finer output's last column", "e0 p0:62,10 p0:63,10 e1:0,5",
        "0:63,10", 2);
    row("... whichever claims it last", "e1 p1:1,5 p1:0,5 e0:63,10", "0:63,10", 2);
    row("... claimed again and again", "e0 p0:63,10 e1:0,5 p0:63,10 p1:0,5 p1:0,5", "0:63,10", 2);
    row("... also moving along the edge", "e0 p0:63,10 e1:0,5 p0:63,12 p1:0,6", "0:63,12", 2);
    row("... until it moves into the coarser output", "e0 p0:63,10 e1:0,5 p1:1,5", "1:1,5", 2);
    row("... the finer one above the coarser", "e0 p0:5,46 p0:5,47 e1:2,0", "0:5,47", 2);
    // Each output's batch comes on its own commit, the coarser one's first now and then: its
    // first column may yet be the finer output's last, which that output's batch tells.
    row("the coarser output's first column claimed first", "e0 p0:62,10 e1:0,5 w p0:63,10",
        "0:63,10", 2);
    row("... and the finer output says the pointer has left it", "e0 p0:62,10 e1:0,5 w l0", "1:0,5",
        2);
    row("... its first row, below the finer output", "e0 p0:5,46 e1:2,0 w p0:5,47", "0:5,47", 2);
    row("the coarser output before the finer: the latest move", "e0 p0:62,5 p0:63,5 e1:0,10",
        "1:0,10", 1, 2);
    row("... back to the coarser one", "e1 p1:1,10 p1:0,10 e0:63,5", "0:63,5", 1, 2);
    row("outputs of one scale: the latest move", "e0 p0:62,5 p0:63,5 e1:0,5", "1:0,5");
    row("... back", "e1 p1:1,5 p1:0,5 e0:63,5", "0:63,5");
    row("edges that do not face each other", "e0 p0:0,5 e1:0,6", "1:0,6");
    row("crossed, and the old output says it is past it", "e0 p0:63,5 e1 p1:0,5 p0:64,5", "1:0,5");
    row("crossed back", "e0 p0:63,5 e1 p1:0,5 p0:62,5", "0:62,5");
    row("a position before any enter is stale", "e0 p0:5,5 p1:7,7", "0:5,5");
    // ... but it is the last one sent: an enter there brings none again.
    row("entered where the last position sent said", "e0 p0:5,5 p1:7,7 e1", "1:7,7");
    // A new session's last position is 0, 0, so a first visit there brings none.
    row("a first visit at 0, 0", "e1", "1:0,0");
    row("... after one elsewhere", "e0 p0:5,5 l0 e1", "1:0,0");
    row("a leave ends it there", "e0 p0:5,5 e1 p1:6,6 l1", "0:5,5");
    row("left everywhere", "e0 p0:5,5 l0", "-");
    row("a position after the leave is stale", "e0 p0:5,5 l0 p0:6,6", "-");
    row("re-entered where it left, with no position", "e0 p0:5,5 e1 p1:6,6 l0 l1 e0", "0:5,5");
    row("past the picture", "e0 p0:64,48", "-");
}

void TestImageCapture::whichOutput()
{
    QFETCH(QString, steps);
    QFETCH(QString, wanted);
    QFETCH(int, scale0);
    QFETCH(int, scale1);
    CapturedOutput first = output(64, 48);
    first.scale = scale0;
    CapturedOutput second = output(64, 48);
    second.scale = scale1;
    Session session;
    QVERIFY(session.begin({ first, second }));
    playSteps(session, steps);
    if (QTest::currentTestFailed())
        return;
    QByteArray want = "none";
    if (wanted != QLatin1String("-")) {
        const QStringList xy = wanted.mid(2).split(QLatin1Char(','));
        want = shown(pattern(wanted.left(1).toInt(), xy[0].toInt(), xy[1].toInt()));
    }
    QCOMPARE(shown(readUnderPointer(session.reader)), want);
}

// Hyprland tells places in units of its layout, cut to whole ones (so on a scaled output to a
// block of pixels, and a place less than a unit before an output's left edge as that edge),
// and sends an image of the pointer that shows nothing. Its two outputs here: the first at
// 100 %, 32 x 24 pixels at 0, 0 of the layout; the second right of it at 200 % (64 x 48) or
// 150 % (48 x 36), 32 x 24 units, its upper half drawn in blocks of 2 x 2 pixels of one
// colour (that of the block's top left pixel) and its lower half pixel by pixel. Steps as in
// whichOutput; wanted "N:x,y" is output N's pixel there, "c" no reading, for now, as a unit
// whose pixels differ, said as such. A reading may wait for a report (the steps' w): the
// reading wanted comes at the latest once that wait is given up.
void TestImageCapture::hyprland_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("percent"); // the second output's scale
    QTest::addColumn<bool>("logical"); // whether xdg-output tells the outputs' sizes
    const auto row = [](const char *name, const char *steps, const char *wanted, int percent = 200,
                         bool logical = true) {
        QTest::addRow("%s", name) << QString::fromLatin1(steps) << QString::fromLatin1(wanted)
                                  << percent << logical;
    };
    row("100 %: a unit is a pixel", "p0:10,5", "0:10,5");
    row("200 %: a unit of one colour", "l0 e1 p1:5,3", "1:10,6");
    row("... the last one", "l0 e1 p1:31,11", "1:62,22");
    row("... a unit whose pixels differ", "l0 e1 p1:5,15", "c");
    row("... the scale from wl_output where xdg-output says no size", "l0 e1 p1:5,3", "1:10,6", 200,
        false);
    row("150 %: a unit of one colour", "l0 e1 p1:3,0", "1:4,0", 150);
    row("... a unit across two colours", "l0 e1 p1:2,0", "c", 150);
    row("... and down two", "l0 e1 p1:3,1", "c", 150);
    // 31.5 of the layout is the first output's last column, and cut onto the second's first.
    row("the first output's last column, told by both", "p0:30,5 p0:31,5 e1:0,5", "0:31,5");
    row("... the second output told first", "p0:30,5 e1:0,5 w p0:31,5", "0:31,5");
    // A claim at the second output's left edge may be the first's, until the first says where
    // the pointer is since: a second at most.
    row("the second output's first unit", "p0:31,5 p0:32,5 e1:0,5 w", "1:0,10");
    row("... the first output told last", "p0:31,5 e1:0,5 p0:32,5", "1:0,10");
    row("... the first output says the pointer has left it", "p0:31,5 e1:0,5 l0", "1:0,10");
}

void TestImageCapture::hyprland()
{
    QFETCH(QString, steps);
    QFETCH(QString, wanted);
    QFETCH(int, percent);
    QFETCH(bool, logical);
    CapturedOutput first = output(32, 24);
    first.logicalWidth = logical ? 32 : 0;
    first.logicalHeight = logical ? 24 : 0;
    CapturedOutput second = output(32 * percent / 100, 24 * percent / 100);
    second.scale = (percent + 99) / 100;
    second.logicalX = 32;
    second.logicalWidth = logical ? 32 : 0;
    second.logicalHeight = logical ? 24 : 0;
    const int half = second.height / 2;
    const auto blocks
        = [half](int x, int y) { return y < half ? pattern(1, x & ~1, y & ~1) : pattern(1, x, y); };
    Session session(true, true);
    QVERIFY(session.begin({ first, second }, true, { {}, blocks }));
    // Whether the frames carry the pointer is told once it has moved: here they do not.
    QVERIFY(session.point(0, 2, 2));
    QVERIFY(session.frame(0));
    QVERIFY(!session.reader.ready());
    QCOMPARE(QByteArray(session.reader.whyWaiting()),
        QByteArray(screencast::sentence(screencast::Wait::Unmoved).c_str()));
    QVERIFY(session.point(0, 20, 20));
    QVERIFY(session.frame(0));
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 20, 20)));

    playSteps(session, steps);
    if (QTest::currentTestFailed())
        return;
    if (wanted == QLatin1String("c")) {
        QVERIFY(!session.reader.ready());
        const QByteArray why(session.reader.whyWaiting());
        QCOMPARE(why, QByteArray(screencast::sentence(screencast::Wait::Coarse, 2).c_str()));
        QVERIFY2(why.contains("which is 2 x 2 pixels on this monitor"), why.constData());
        return;
    }
    const QStringList xy = wanted.mid(2).split(QLatin1Char(','));
    const int n = wanted.left(1).toInt();
    const std::uint32_t want
        = n == 0 ? pattern(0, xy[0].toInt(), xy[1].toInt()) : blocks(xy[0].toInt(), xy[1].toInt());
    QTRY_COMPARE_WITH_TIMEOUT(shown(readUnderPointer(session.reader)), shown(want), patience);
}

// Hyprland draws a software cursor into every frame, and its image of the pointer shows
// nothing: the frames are found to carry the pointer from what changes around it between
// them, and then no pixel that it may cover (within its image's size, on every side) is read
// from a frame drawn with it there; from one drawn with it elsewhere, it is. With a hardware
// cursor back, the first frame after a move that changes nothing around either place tells
// so. Before the image has come, nothing is read.
void TestImageCapture::hyprlandPointerDrawnIn()
{
    CapturedOutput drawing = output(96, 64);
    drawing.drawsCursor = true;
    drawing.logicalWidth = 96;
    drawing.logicalHeight = 64;
    Session session(true, true);
    session.compositor.holdSprites();
    QVERIFY(session.begin({ drawing }));
    // Before its image has come, nothing tells whether the pointer is in the frames.
    QVERIFY(session.point(0, 60, 10));
    QVERIFY(session.frame(0));
    QVERIFY(session.point(0, 10, 40));
    QVERIFY(session.frame(0));
    QVERIFY(!session.reader.ready());
    QCOMPARE(QByteArray(session.reader.whyWaiting()),
        QByteArray(screencast::sentence(screencast::Wait::Unmoved).c_str()));
    const int made = session.compositor.spriteFramesMade();
    session.compositor.setSprite(5, 5, 2, 2, std::vector<std::uint32_t>(25, 0xffe07010));
    QVERIFY(QTest::qWaitFor(
        [&] { return session.compositor.spriteFramesMade() > made + 1; }, patience));
    // ... nor once it has, with no frame since: the last one may have the pointer in it.
    QVERIFY(!session.reader.ready());
    QCOMPARE(QByteArray(session.reader.whyWaiting()),
        QByteArray(screencast::sentence(screencast::Wait::Unmoved).c_str()));
    QVERIFY(session.point(0, 10, 10));
    QVERIFY(session.frame(0));
    QVERIFY(session.point(0, 60, 40));
    QVERIFY(session.frame(0));
    const Reading drawn = readUnderPointer(session.reader);
    QVERIFY2(!drawn.read, QByteArray("read " + shown(drawn) + " under the pointer").constData());
    QVERIFY(QByteArray(session.reader.whyUnreadable()).contains("(a software cursor)"));
    // Moved on, no frame yet: the last frame shows the screen there.
    for (const QPoint &to : { QPoint(20, 40), QPoint(66, 40), QPoint(63, 43), QPoint(60, 47) }) {
        session.compositor.position(0, to.x(), to.y());
        QVERIFY(session.caughtUp());
        const Reading over = readUnderPointer(session.reader);
        const bool near = std::abs(to.x() - 60) <= 5 && std::abs(to.y() - 40) <= 5;
        QCOMPARE(shown(over), near ? QByteArrayLiteral("none") : shown(pattern(0, to.x(), to.y())));
    }
    // A hardware cursor: the frames stop carrying the pointer.
    session.compositor.drawCursor(0, false);
    QVERIFY(session.point(0, 20, 40));
    QVERIFY(session.frame(0));
    QVERIFY(session.point(0, 80, 10));
    QVERIFY(session.frame(0));
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 80, 10)));
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
}

// Hyprland's answer to j/cursorpos, as 0.56 writes it and as it may come.
void TestImageCapture::hyprlandAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("as it comes") << QByteArray("{\n    \"x\": 1100,\n    \"y\": 100\n}") << true
                                 << QPoint(1100, 100);
    QTest::newRow("on one line, y first")
        << QByteArray("{\"y\":5,\"x\":-7}") << true << QPoint(-7, 5);
    QTest::newRow("no y") << QByteArray("{\"x\": 3}") << false << QPoint();
    QTest::newRow("not a number") << QByteArray("{\"x\": \"a\", \"y\": 2}") << false << QPoint();
    QTest::newRow("an error") << QByteArray("unknown request") << false << QPoint();
    QTest::newRow("out of any range")
        << QByteArray("{\"x\": 99999999999, \"y\": 2}") << false << QPoint();
}

void TestImageCapture::hyprlandAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, placed);
    QFETCH(QPoint, place);
    screen::Point got { -1, -1 };
    QCOMPARE(
        hyprland::cursorPlace(std::string_view(answer.constData(), answer.size()), &got), placed);
    if (placed)
        QCOMPARE(QPoint(got.x, got.y), place);
}

// Where Hyprland's cursor session falls silent while the pointer moves (an output of a
// Hyprland nested in another compositor commits nothing on motion), its request socket still
// says where the pointer is: the place last told is then stale, and nothing is read there until
// the cursor session tells the place again, and said once that has lasted a second. Where they
// agree, nothing is held.
void TestImageCapture::hyprlandStalePlace()
{
    qputenv("HYPRLAND_INSTANCE_SIGNATURE", "vantil-test");
    const QString folder = runtime.path() + QStringLiteral("/hypr/vantil-test");
    QVERIFY(QDir().mkpath(folder));
    RequestSocket socket(folder + QStringLiteral("/.socket.sock"));
    CapturedOutput screen = output(64, 48);
    screen.logicalX = 100;
    screen.logicalWidth = 64;
    screen.logicalHeight = 48;
    Session session(true, true);
    const bool begun = session.begin({ screen });
    qunsetenv("HYPRLAND_INSTANCE_SIGNATURE");
    QVERIFY(begun);
    QVERIFY(session.point(0, 2, 2));
    QVERIFY(session.frame(0));
    QVERIFY(socket.answer(QPoint(102, 2)));
    QVERIFY(session.point(0, 40, 30));
    QVERIFY(session.frame(0));
    QVERIFY(socket.answer(QPoint(140, 30)));
    QVERIFY(socket.answer(QPoint(140, 30)));
    QVERIFY(session.reader.ready());
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 40, 30)));

    // Moved, and not told: held from the first answer that disagrees, and said as stale once
    // they have disagreed for a second.
    QElapsedTimer sinceMoved;
    sinceMoved.start();
    QVERIFY(socket.answer(QPoint(110, 20)));
    QVERIFY(QTest::qWaitFor([&] { return !session.reader.ready(); }, patience));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return QByteArray(session.reader.whyWaiting())
                .contains("Hyprland tells it only when the monitor draws a frame");
        },
        patience));
    QVERIFY2(sinceMoved.elapsed() >= 1000,
        QByteArray::number(sinceMoved.elapsed()).append(" ms").constData());
    QVERIFY(!session.reader.ready());
    // Told again: read again.
    QVERIFY(session.point(0, 10, 20));
    QVERIFY(socket.answer(QPoint(110, 20)));
    QVERIFY(QTest::qWaitFor([&] { return session.reader.ready(); }, patience));
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 10, 20)));
    QCOMPARE(session.reader.whyWaiting(), nullptr);
}

// Steps on the session's outputs, as whichOutput_data() writes them, each a batch of its own.
void TestImageCapture::playSteps(Session &session, const QString &steps)
{
    QElapsedTimer sinceStep;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        if (step == QLatin1String("w")) {
            // The reader waits a second at least; on a machine slow enough, this falls after.
            const bool ready = session.reader.ready();
            const Reading reading = readUnderPointer(session.reader);
            if (sinceStep.elapsed() < 1000) {
                QVERIFY(!ready);
                QCOMPARE(shown(reading), QByteArrayLiteral("none"));
                // Said if it lasts: the tick tells it 2 s into a wait.
                QCOMPARE(QByteArray(session.reader.whyWaiting()),
                    QByteArray(screencast::sentence(screencast::Wait::Report).c_str()));
            }
            continue;
        }
        sinceStep.start();
        const int n = step.mid(1, 1).toInt();
        const QStringList xy = step.mid(3).split(QLatin1Char(','));
        if (step.startsWith(QLatin1Char('e')) && step.size() > 2) {
            session.compositor.enterAt(n, xy[0].toInt(), xy[1].toInt());
        } else if (step.startsWith(QLatin1Char('e'))) {
            session.compositor.enter(n);
        } else if (step.startsWith(QLatin1Char('l'))) {
            session.compositor.leave(n);
        } else {
            session.compositor.position(n, xy[0].toInt(), xy[1].toInt());
        }
        // Each step a batch of its own, as the compositor sends one on each output's commit.
        QVERIFY(session.caughtUp());
    }
}

// The compositor writes a frame into the buffer it was given, clearing it first; a reading
// made meanwhile, on another thread, must still be one of the whole pictures.
void TestImageCapture::framesNeverTorn()
{
    Session session;
    QVERIFY(session.begin({ output(32, 32) }));
    QVERIFY(session.point(0, 16, 16));
    const std::uint32_t pictures[] = { 0x336699, 0xcc9933 };
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::atomic<std::uint32_t> stray { 0 };
    std::thread reading([&] {
        while (!done) {
            const Reading r = readUnderPointer(session.reader);
            if (!r.read)
                continue;
            ++reads;
            if (r.colorref != colorref(pictures[0]) && r.colorref != colorref(pictures[1])
                && r.colorref != colorref(pattern(0, 16, 16)))
                stray = r.colorref | 0x1000000;
        }
    });
    for (int i = 0; i < 150; ++i) {
        const std::uint32_t rgb = pictures[i % 2];
        const std::uint64_t frames = session.reader.framesTaken();
        session.compositor.paint(0, [rgb](int, int) { return rgb; });
        QTRY_VERIFY_WITH_TIMEOUT(session.compositor.pendingCaptures(0) == 1, patience);
        session.compositor.damage(0, true);
        QTRY_VERIFY_WITH_TIMEOUT(session.reader.framesTaken() > frames, patience);
    }
    done = true;
    reading.join();
    QVERIFY(reads > 0);
    QCOMPARE(shown(stray & 0xffffff), QByteArrayLiteral("000000"));
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pictures[1]));
}

// Coming back to an output at a new place, the compositor sends enter and the new position in
// one batch. A reading made meanwhile, on another thread, is of the place before the move or
// after it, never of the place where the pointer last left that output.
void TestImageCapture::reentryNeverReadsTheOldPlace()
{
    Session session;
    QVERIFY(session.begin({ output(64, 48), output(64, 48) }));
    QVERIFY(session.point(1, 40, 40));
    // While a round is watched, the readings that may come: output 1 before and after the
    // visit, and output 0 at the place it comes back to. A reading counts only where it began
    // and ended within the same watched round.
    std::atomic<int> watched { -1 };
    std::atomic<std::uint32_t> stray { 0 };
    std::atomic<int> reads { 0 };
    std::thread reading([&] {
        while (watched != -2) {
            const int round = watched;
            const Reading r = readUnderPointer(session.reader);
            if (!r.read || round < 0 || watched != round)
                continue;
            const int k = round % 2;
            ++reads;
            if (r.colorref != colorref(pattern(1, 20, 20))
                && r.colorref != colorref(pattern(0, 30 + k, 30))
                && r.colorref != colorref(pattern(1, 40, 40)))
                stray = r.colorref | 0x1000000;
        }
    });
    // Each round: on output 0 at 10 + k, 10 (where it leaves it), then on output 1, then back
    // on output 0 at a new place.
    for (int round = 0; round < 200 && !stray; ++round) {
        const int k = round % 2;
        session.compositor.enter(0);
        session.compositor.position(0, 10 + k, 10);
        QVERIFY(session.caughtUp());
        session.compositor.leave(0);
        session.compositor.position(1, 20, 20);
        QVERIFY(session.caughtUp());
        QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(1, 20, 20)));
        watched = round;
        session.compositor.enterAt(0, 30 + k, 30);
        QVERIFY(session.caughtUp());
        QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 30 + k, 30)));
        session.compositor.leave(0);
        session.compositor.position(1, 40, 40);
        QVERIFY(session.caughtUp());
        watched = -1;
    }
    watched = -2;
    reading.join();
    QVERIFY(reads > 0);
    QCOMPARE(shown(stray & 0xffffff), QByteArrayLiteral("000000"));
}

// A compositor that draws the pointer into the frames it captures, though it was not asked to
// (one that copies its framebuffer with a software cursor in it): where the pointer's image
// hides its hotspot nothing is read there, never the pointer's own pixel; with a ring whose
// middle is clear every reading is the screen's, also after a short move that the last frame
// still shows at the old place, where the ring is never read.
void TestImageCapture::pointerDrawnIntoFrames()
{
    CapturedOutput drawing = output(64, 48);
    drawing.drawsCursor = true;
    Session session;
    QVERIFY(session.begin({ drawing }));
    // 9 x 9, the hotspot in the middle: an opaque orange block, and a blue ring around a
    // clear middle (premultiplied ARGB). Coloured, so that a reader that takes the image's red
    // for blue does not find it in the frames (black and white look the same either way).
    std::vector<std::uint32_t> block(81, 0xffe07010);
    std::vector<std::uint32_t> ring(81, 0);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            const int d = (x - 4) * (x - 4) + (y - 4) * (y - 4);
            if (d >= 6 && d <= 20)
                ring[std::size_t(y * 9 + x)] = 0xff1060f0;
        }
    }
    // The reader asks for the next image once it has taken this one; of a new size, it first
    // makes a buffer of that size and asks for it.
    const auto showSprite = [&](const std::vector<std::uint32_t> &argb, bool resized) {
        const int made = session.compositor.spriteFramesMade();
        session.compositor.setSprite(9, 9, 4, 4, argb);
        return QTest::qWaitFor(
            [&] { return session.compositor.spriteFramesMade() > made + (resized ? 1 : 0); },
            patience);
    };
    const auto frame = [&] {
        const std::uint64_t frames = session.reader.framesTaken();
        session.compositor.damage(0);
        return QTest::qWaitFor([&] { return session.reader.framesTaken() > frames; }, patience);
    };

    QVERIFY(showSprite(block, true));
    QVERIFY(session.point(0, 20, 20));
    QVERIFY(frame());
    const Reading hidden = readUnderPointer(session.reader);
    QVERIFY2(!hidden.read, QByteArray("read " + shown(hidden) + " under the block").constData());

    QVERIFY(showSprite(ring, false));
    QVERIFY(frame());
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 20, 20)));
    int unread = 0;
    for (const QPoint &to : { QPoint(23, 20), QPoint(20, 17), QPoint(21, 21), QPoint(16, 20) }) {
        session.compositor.position(0, to.x(), to.y());
        QVERIFY(session.caughtUp());
        const Reading over = readUnderPointer(session.reader);
        QVERIFY2(!over.read || shown(over) == shown(pattern(0, to.x(), to.y())),
            QByteArray("moved to " + QByteArray::number(to.x()) + ", " + QByteArray::number(to.y())
                + " over the last frame: read " + shown(over))
                .constData());
        unread += over.read ? 0 : 1;
        QVERIFY(frame());
        QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, to.x(), to.y())));
        session.compositor.position(0, 20, 20);
        QVERIFY(session.caughtUp());
        QVERIFY(frame());
    }
    // The ring lies under some of those places in the last frame: those are not read.
    QVERIFY(unread > 0);

    // The frames stop carrying the pointer (a hardware cursor plane comes back): the block's
    // place is read again from the first frame that shows the screen there.
    QVERIFY(showSprite(block, false));
    QVERIFY(frame());
    QVERIFY(!readUnderPointer(session.reader).read);
    session.compositor.drawCursor(0, false);
    QVERIFY(frame());
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 20, 20)));
}

// An output turned while the picker runs (wlr-randr --transform, a tablet turned over): from
// its first turned frame on, the place the pointer was last given is read through the new
// turn, though no new place has come, and so is every place given after it, to the far
// corners of the turned picture.
void TestImageCapture::turnedWhileRunning()
{
    Session session;
    QVERIFY(session.begin({ output(64, 48) }));
    QVERIFY(session.point(0, 10, 5));
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 10, 5)));
    for (const std::uint32_t transform :
        { std::uint32_t(WL_OUTPUT_TRANSFORM_90), std::uint32_t(WL_OUTPUT_TRANSFORM_FLIPPED_180),
            std::uint32_t(WL_OUTPUT_TRANSFORM_270), std::uint32_t(WL_OUTPUT_TRANSFORM_NORMAL) }) {
        const QByteArray turned = "turned " + QByteArray::number(transform) + ": ";
        const std::uint64_t frames = session.reader.framesTaken();
        session.compositor.turn(0, transform);
        session.compositor.damage(0);
        QVERIFY(QTest::qWaitFor([&] { return session.reader.framesTaken() > frames; }, patience));
        const Reading still = readUnderPointer(session.reader);
        QVERIFY2(still.read && still.colorref == colorref(pattern(0, 10, 5)),
            QByteArray(turned + "at 10, 5 read " + shown(still)).constData());
        const bool across = transform % 2 == 1;
        const int width = across ? 48 : 64;
        const int height = across ? 64 : 48;
        for (const QPoint &place :
            { QPoint(width - 1, height - 1), QPoint(0, height - 1), QPoint(width - 1, 0) }) {
            const QByteArray wrong = session.wrongAt(place.x(), place.y());
            QVERIFY2(wrong.isEmpty(), QByteArray(turned + wrong).constData());
        }
        session.compositor.position(0, 10, 5);
        QVERIFY(session.caughtUp());
    }
}

// One capture is kept pending, and nothing else asked, while the screen stands still, also
// as the pointer moves; a change is answered with one frame, and one capture is pending
// again.
void TestImageCapture::stillScreenAsksOnce()
{
    Session session;
    QVERIFY(session.begin({ output(64, 48) }));
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.pendingCaptures(0), 1, patience);
    const int made = session.compositor.framesMade(0);
    session.compositor.enter(0);
    for (int x = 0; x < 40; ++x)
        session.compositor.position(0, x, 7);
    QVERIFY(session.caughtUp());
    QCOMPARE(session.compositor.framesMade(0), made);
    QCOMPARE(session.compositor.pendingCaptures(0), 1);
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 39, 7)));

    session.compositor.paint(0, [](int, int) { return 0x123456; });
    session.compositor.damage(0);
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.framesMade(0), made + 1, patience);
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.pendingCaptures(0), 1, patience);
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(0x123456));
}

// A compositor drawing a software cursor says nowhere where the pointer is: no reading, no
// colour made up, and after a moment the reason; readings again once places come, and the
// reason again when they stop.
void TestImageCapture::noPlaceToldOnce()
{
    Session session;
    QVERIFY(session.begin({ output(64, 48), output(64, 48) }));
    QTRY_VERIFY_WITH_TIMEOUT(session.reader.ready(), patience);
    QCOMPARE(shown(readUnderPointer(session.reader)), QByteArrayLiteral("none"));
    QVERIFY2(sentence(session.reader).contains(QLatin1String("does not say where the pointer is")),
        qPrintable(sentence(session.reader)));

    QVERIFY(session.point(1, 9, 9));
    QVERIFY(session.reader.ready());
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(1, 9, 9)));
    QCOMPARE(sentence(session.reader), QString());

    session.compositor.leave(1);
    QVERIFY(session.caughtUp());
    QCOMPARE(shown(readUnderPointer(session.reader)), QByteArrayLiteral("none"));
    QTRY_VERIFY_WITH_TIMEOUT(session.reader.ready(), patience);
    QVERIFY(sentence(session.reader).contains(QLatin1String("does not say where the pointer is")));
}

// A seat without a pointer has nothing to read under; one that comes later is read, and
// one that goes takes the readings with it.
void TestImageCapture::seatWithoutPointer()
{
    Session session;
    QVERIFY(session.begin({ output(64, 48) }, false));
    QCOMPARE(session.compositor.cursorSessions(0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(session.reader.ready(), patience);
    QVERIFY2(sentence(session.reader).contains(QLatin1String("no pointer")),
        qPrintable(sentence(session.reader)));

    session.compositor.setPointer(true);
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.cursorSessions(0), 1, patience);
    QVERIFY(session.point(0, 20, 30));
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 20, 30)));

    session.compositor.setPointer(false);
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.cursorSessions(0), 0, patience);
    QCOMPARE(shown(readUnderPointer(session.reader)), QByteArrayLiteral("none"));
    QVERIFY(sentence(session.reader).contains(QLatin1String("no pointer")));
}

// An output plugged in while the program runs is read; one unplugged under the pointer is
// not read any more (its last picture is no current colour), and the others still are.
void TestImageCapture::outputsComeAndGo()
{
    Session session;
    QVERIFY(session.begin({ output(64, 48) }));
    const int added = session.add(output(32, 24, WL_OUTPUT_TRANSFORM_90));
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.cursorSessions(added), 1, patience);
    QTRY_VERIFY_WITH_TIMEOUT(session.reader.framesTaken() >= 2, patience);
    QVERIFY(session.point(added, 23, 31));
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(added, 23, 31)));

    session.compositor.removeOutput(added);
    QTRY_COMPARE_WITH_TIMEOUT(
        shown(readUnderPointer(session.reader)), QByteArrayLiteral("none"), patience);
    QVERIFY(session.point(0, 63, 47));
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 63, 47)));
}

// A capture that fails for no named reason is asked again; new constraints bring buffers of
// the new size; a stopped session is read no more.
void TestImageCapture::failedAndResizedFrames()
{
    Session session;
    QVERIFY(session.begin({ output(64, 48) }));
    QVERIFY(session.point(0, 10, 10));
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.pendingCaptures(0), 1, patience);
    const int made = session.compositor.framesMade(0);
    session.compositor.fail(0, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_UNKNOWN);
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.framesMade(0), made + 1, patience);
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.pendingCaptures(0), 1, patience);
    // The picture before the failure is still the output's.
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 10, 10)));
    session.compositor.paint(0, [](int x, int y) { return pattern(2, x, y); });
    session.compositor.damage(0);
    QTRY_COMPARE_WITH_TIMEOUT(
        shown(readUnderPointer(session.reader)), shown(pattern(2, 10, 10)), patience);

    const std::uint64_t frames = session.reader.framesTaken();
    session.compositor.resize(0, 80, 60);
    QTRY_VERIFY_WITH_TIMEOUT(session.reader.framesTaken() > frames, patience);
    session.compositor.position(0, 79, 59);
    QVERIFY(session.caughtUp());
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(2, 79, 59)));

    session.compositor.stop(0);
    QTRY_COMPARE_WITH_TIMEOUT(
        shown(readUnderPointer(session.reader)), QByteArrayLiteral("none"), patience);
}

// A capture that fails for no reason the compositor names is asked again, up to five in a row;
// a frame between them starts the count anew. An output whose captures fail five times in a
// row is not asked on and on, and its last picture, of no known moment now, is not read.
void TestImageCapture::failuresInARow()
{
    Session session;
    QVERIFY(session.begin({ output(64, 48) }));
    QVERIFY(session.point(0, 10, 10));
    QTRY_COMPARE_WITH_TIMEOUT(session.compositor.pendingCaptures(0), 1, patience);
    const auto fail = [&] {
        session.compositor.fail(0, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_UNKNOWN);
    };
    // Four failures in a row, each asked again at once.
    const auto fourAskedAgain = [&] {
        for (int n = 1; n < 5; ++n) {
            const int made = session.compositor.framesMade(0);
            fail();
            if (!QTest::qWaitFor(
                    [&] {
                        return session.compositor.framesMade(0) == made + 1
                            && session.compositor.pendingCaptures(0) == 1;
                    },
                    patience))
                return false;
        }
        return true;
    };
    for (int generation : { 2, 3 }) {
        QVERIFY(fourAskedAgain());
        session.compositor.paint(0, [=](int x, int y) { return pattern(generation, x, y); });
        session.compositor.damage(0);
        QTRY_COMPARE_WITH_TIMEOUT(
            shown(readUnderPointer(session.reader)), shown(pattern(generation, 10, 10)), patience);
        QTRY_COMPARE_WITH_TIMEOUT(session.compositor.pendingCaptures(0), 1, patience);
    }

    QVERIFY(fourAskedAgain());
    const int made = session.compositor.framesMade(0);
    fail();
    QTRY_COMPARE_WITH_TIMEOUT(
        shown(readUnderPointer(session.reader)), QByteArrayLiteral("none"), patience);
    QCOMPARE(QByteArray(session.reader.whyUnreadable()),
        QByteArray("The output under the pointer sends no picture of itself, so no colour can be "
                   "picked there; the last one stays shown."));
    // A capture asked before the reader took the next places would have come by now.
    QVERIFY(session.point(0, 12, 12));
    QCOMPARE(session.compositor.framesMade(0), made);
    QCOMPARE(session.compositor.pendingCaptures(0), 0);
}

// An output that offers only dma-bufs shows nothing that can be read: no reading there,
// and after a moment the reason.
void TestImageCapture::noFormatToRead()
{
    CapturedOutput dmabuf = output(64, 48);
    dmabuf.dmabufOnly = true;
    Session session;
    QVERIFY(session.compositor.start("vantil-capture-dmabuf"));
    session.add(dmabuf);
    QVERIFY(session.reader.start("vantil-capture-dmabuf"));
    QTRY_VERIFY_WITH_TIMEOUT(session.followed(true), patience);
    QVERIFY(session.point(0, 5, 5));
    QCOMPARE(shown(readUnderPointer(session.reader)), QByteArrayLiteral("none"));
    QTRY_VERIFY_WITH_TIMEOUT(session.reader.ready(), patience);
    QVERIFY2(sentence(session.reader).contains(QLatin1String("sends no picture")),
        qPrintable(sentence(session.reader)));
    QCOMPARE(session.compositor.framesMade(0), 0);
}

// The compositor going away ends the readings, says why, and leaves the reader standing.
void TestImageCapture::compositorGone()
{
    Session session;
    QVERIFY(session.begin({ output(64, 48) }));
    QVERIFY(session.point(0, 1, 2));
    QCOMPARE(shown(readUnderPointer(session.reader)), shown(pattern(0, 1, 2)));
    session.compositor.disconnect();
    QTRY_VERIFY_WITH_TIMEOUT(
        sentence(session.reader).contains(QLatin1String("connection to the Wayland compositor")),
        patience);
    QVERIFY(session.reader.ready());
    QCOMPARE(shown(readUnderPointer(session.reader)), QByteArrayLiteral("none"));
}

// Where the compositor offers no capture (GNOME, KDE Plasma, a sandbox), the reader does not
// serve, and the portal's is used.
void TestImageCapture::noCaptureOffered()
{
    Session session(false);
    QVERIFY(!session.begin({ output(64, 48) }));
}

QTEST_GUILESS_MAIN(TestImageCapture)
#include "tst_imagecapture.moc"
