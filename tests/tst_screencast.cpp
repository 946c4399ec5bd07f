// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The screen cast reader against a compositor that the test plays (played_compositor.h):
// real PipeWire streams, produced as GNOME's and KDE's compositors produce them, in the
// shapes of desktops that cannot run headless here. Every reading is checked to the pixel.
#include "platform/screencast_wayland.h"
#include "played_compositor.h"

#include <QtTest>

#include <spa/param/video/raw.h>

#include <algorithm>
#include <atomic>
#include <thread>

Q_DECLARE_METATYPE(Desktop)
Q_DECLARE_METATYPE(Pointer)
Q_DECLARE_METATYPE(std::vector<PlayedMonitor>)

namespace {

// Long enough for any step on a loaded machine; a step that works ends the wait at once.
constexpr int patience = 20000;

PlayedMonitor monitor(QRect logical, std::vector<std::uint32_t> formats, double scale = 1.0)
{
    PlayedMonitor m;
    m.logical = logical;
    m.formats = std::move(formats);
    m.scale = scale;
    return m;
}

// As mutter 43 sends a monitor: BGRx only, unpadded rows, a 384-pixel cursor bitmap, crop
// metadata over the whole frame.
PlayedMonitor gnome(QRect logical, double scale = 1.0)
{
    PlayedMonitor m = monitor(logical, { SPA_VIDEO_FORMAT_BGRx }, scale);
    m.cursorBitmap = 384;
    return m;
}

// As kwin 5.27 sends one: BGRA first, then BGRx; 16 buffers; a fixed 256-pixel cursor
// bitmap; no position through the portal.
PlayedMonitor kde(QRect logical, double scale = 1.0)
{
    PlayedMonitor m = monitor(logical, { SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_BGRx }, scale);
    m.positioned = false;
    m.buffers = 16;
    m.cursorBitmap = 256;
    return m;
}

// As kwin 6.3 sends one: BGRA, 16 buffers, a 256-pixel cursor bitmap, no position through
// the portal, which gives the size in logical units (512 x 384 for a 1024 x 768 stream at
// 200 %).
PlayedMonitor kde6(QRect logical, double scale = 1.0)
{
    PlayedMonitor m = kde(logical, scale);
    m.formats = { SPA_VIDEO_FORMAT_BGRA };
    return m;
}

PlayedMonitor drawing(PlayedMonitor m)
{
    m.drawsPointer = true;
    return m;
}

struct Reading
{
    bool read = false;
    screen::Point position {};
    std::uint32_t colorref = 0;
};

// One reading as the tick takes it: the cursor, then the pixel there.
Reading readUnderPointer(ScreenCastReader &reader)
{
    Reading reading;
    reading.read = !screen::readUnderCursor(reader, &reading.position, &reading.colorref);
    return reading;
}

QByteArray hex(std::uint32_t colorref)
{
    return QByteArray::number(colorref, 16).rightJustified(6, '0');
}

// A compositor with these monitors, and a reader on all of them, once every stream runs and
// has shown its first frame.
class Session
{
public:
    Session(Desktop desktop, const std::vector<PlayedMonitor> &shared)
        : compositor(desktop)
        , monitors(shared)
    {
    }

    // pointer: where the pointer is when the monitors' streams start, if not where the
    // compositor puts it.
    bool begin(QString *error, std::optional<QPointF> pointer = std::nullopt)
    {
        if (!compositor.start(error))
            return false;
        if (pointer)
            compositor.placePointer(*pointer);
        for (const PlayedMonitor &m : monitors)
            compositor.addMonitor(m);
        if (!QTest::qWaitFor([&] { return compositor.nodesKnown(); }, patience)) {
            *error = QStringLiteral("the compositor's streams got no nodes");
            return false;
        }
        std::string failure;
        if (!reader.start(compositor.openRemote(), compositor.portalStreams(), &failure)) {
            *error = QString::fromStdString(failure);
            return false;
        }
        // Each stream that shows pictures brings a report with its first frame, also one whose
        // first start is missed: that frame comes once the reader has connected it anew.
        for (const PlayedMonitor &m : monitors)
            reports += m.sendsPicture ? 1 : 0;
        if (!QTest::qWaitFor(
                [&] { return compositor.streaming() == int(monitors.size()); }, patience)
            || !taken(0)) {
            *error = QStringLiteral("%1 of %2 streams run, %3 of %4 reports came")
                         .arg(compositor.streaming())
                         .arg(monitors.size())
                         .arg(reader.pointerReports())
                         .arg(reports);
            return false;
        }
        return true;
    }

    // The reader has taken every report sent so far, these too, and no other.
    bool taken(int sent)
    {
        reports += std::uint64_t(sent);
        return QTest::qWaitFor([&] { return reader.pointerReports() >= reports; }, patience)
            && reader.pointerReports() == reports;
    }

    bool moved(QPointF desktop) { return taken(compositor.movePointer(desktop)); }
    bool framed(int generation) { return taken(compositor.sendFrames(generation)); }

    PlayedCompositor compositor;
    std::vector<PlayedMonitor> monitors;
    ScreenCastReader reader;

private:
    std::uint64_t reports = 0; // sent by the compositor
};

// The places a pointer visits: each monitor's corners and middle, taken in turn from one
// monitor and the next, so that it crosses between them at every move.
std::vector<QPoint> tour(const std::vector<PlayedMonitor> &monitors)
{
    std::vector<QPoint> points;
    for (int corner = 0; corner < 5; ++corner) {
        for (const PlayedMonitor &m : monitors) {
            const QRect &r = m.logical;
            const QPoint places[]
                = { r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center() };
            points.push_back(places[corner]);
        }
    }
    return points;
}

} // namespace

// What the reader says while it holds the reading, as a test compares it: empty for nothing.
static QByteArray waitSaid(ScreenCastReader &reader)
{
    return QByteArray(reader.whyWaiting());
}

static QByteArray said(screencast::Wait wait)
{
    return QByteArray(screencast::sentence(wait).c_str());
}

static QByteArray said(screencast::Failure failure)
{
    return QByteArray(screencast::sentence(failure).c_str());
}

class TestScreenCast : public QObject
{
    Q_OBJECT

private slots:
    void pixelUnderPointer_data();
    void pixelUnderPointer();
    void sharedEdgeHeldStill_data();
    void sharedEdgeHeldStill();
    void edgeClaimAwaitsTheFinerMonitor_data();
    void edgeClaimAwaitsTheFinerMonitor();
    void framesKeepComing();
    void formatChangesMidStream();
    void pauseAndComeBack();
    void longPauseAndComeBack_data();
    void longPauseAndComeBack();
    void monitorWithoutPicture();
    void startBeforeEveryMonitorReported();
    void lateFrameAfterPictures();
    void onlyFormatsOfThreeBytes();
    void corruptedBuffers();
    void burstWhileTheReaderIsHeldUp();
    void readingWhileFramesSwap();
    void pointerInFrames_data();
    void pointerInFrames();
    void shortMovesOverTheDrawnPointer();
    void drawnPointerThatCannotBeTold();
    void newImageOverAnOldFrame();
    void imageThatNeverCame();
    void frameDrawnBeforeTheMove();
    void crossingIsNoFailure_data();
    void crossingIsNoFailure();
    void pointerOnNoSharedMonitor();
};

void TestScreenCast::pixelUnderPointer_data()
{
    QTest::addColumn<Desktop>("desktop");
    QTest::addColumn<std::vector<PlayedMonitor>>("monitors");
    // A new frame on every monitor after each move: the pointer crosses while frames come.
    QTest::addColumn<bool>("framesBetween");

    const QRect left(0, 0, 1024, 768);
    const QRect right(1024, 0, 1024, 768);
    QTest::newRow("GNOME, two monitors side by side")
        << Desktop::Gnome << std::vector<PlayedMonitor> { gnome(left), gnome(right) } << false;
    QTest::newRow("GNOME, two monitors, frames while the pointer crosses")
        << Desktop::Gnome << std::vector<PlayedMonitor> { gnome(left), gnome(right) } << true;
    QTest::newRow("GNOME, a 200 % monitor left of a 100 % one")
        << Desktop::Gnome << std::vector<PlayedMonitor> { gnome(left, 2.0), gnome(right) } << false;
    QTest::newRow("GNOME, a 150 % monitor left of a 100 % one")
        << Desktop::Gnome << std::vector<PlayedMonitor> { gnome(left, 1.5), gnome(right) } << true;
    QTest::newRow("GNOME, a 100 % monitor left of a 200 % one")
        << Desktop::Gnome << std::vector<PlayedMonitor> { gnome(left), gnome(right, 2.0) } << false;
    QTest::newRow("KDE Plasma 5.27, two monitors without positions")
        << Desktop::Kde << std::vector<PlayedMonitor> { kde(left), kde(right) } << false;
    QTest::newRow("KDE Plasma 5.27, without positions, frames while the pointer crosses")
        << Desktop::Kde << std::vector<PlayedMonitor> { kde(left), kde(right) } << true;
    QTest::newRow("KDE Plasma 5.27, a 200 % monitor beside a 100 % one")
        << Desktop::Kde << std::vector<PlayedMonitor> { kde(left, 2.0), kde(right) } << false;
    QTest::newRow("KDE's Full Workspace: one stream of the whole desktop")
        << Desktop::Kde << std::vector<PlayedMonitor> { kde(QRect(0, 0, 2048, 768)) } << false;

    QTest::newRow("GNOME, two monitors stacked, the second below the first")
        << Desktop::Gnome
        << std::vector<PlayedMonitor> { gnome(left), gnome(QRect(0, 768, 1024, 768)) } << true;
    // Its frames on the monitor the pointer has left repeat the stale place there.
    QTest::newRow("a compositor that never says the pointer has left a monitor")
        << Desktop::Quiet << std::vector<PlayedMonitor> { gnome(left), gnome(right) } << true;
    PlayedMonitor sizeZero = gnome(left);
    sizeZero.cursorOnlyCorrupted = false;
    PlayedMonitor corrupted = gnome(left);
    corrupted.cursorOnlySizeZero = false;
    QTest::newRow("buffers without video marked by a chunk size of 0 alone")
        << Desktop::Gnome << std::vector<PlayedMonitor> { sizeZero, gnome(right) } << false;
    QTest::newRow("buffers without video marked by the corrupted flag alone")
        << Desktop::Gnome << std::vector<PlayedMonitor> { corrupted, gnome(right) } << false;
    PlayedMonitor late = gnome(right);
    late.missedStarts = 1;
    QTest::newRow("a first frame missed, so the stream is connected anew")
        << Desktop::Gnome << std::vector<PlayedMonitor> { gnome(left), late } << false;

    // Every pixel layout of four bytes, each against known bytes (the unused byte is set).
    const struct
    {
        const char *name;
        std::uint32_t format;
    } layouts[] = {
        { "BGRx", SPA_VIDEO_FORMAT_BGRx },
        { "BGRA", SPA_VIDEO_FORMAT_BGRA },
        { "RGBx", SPA_VIDEO_FORMAT_RGBx },
        { "RGBA", SPA_VIDEO_FORMAT_RGBA },
        { "xRGB", SPA_VIDEO_FORMAT_xRGB },
        { "ARGB", SPA_VIDEO_FORMAT_ARGB },
        { "xBGR", SPA_VIDEO_FORMAT_xBGR },
        { "ABGR", SPA_VIDEO_FORMAT_ABGR },
    };
    for (const auto &layout : layouts) {
        QTest::newRow(layout.name)
            << Desktop::Gnome
            << std::vector<PlayedMonitor> { monitor(QRect(0, 0, 640, 480), { layout.format }) }
            << true;
    }
    // kwin maps RGB888 and BGR888 to formats of three bytes a pixel; offered first, they
    // must not be taken (the reader reads four).
    QTest::newRow("an offer with formats of three bytes first")
        << Desktop::Kde
        << std::vector<PlayedMonitor> { monitor(left,
               { SPA_VIDEO_FORMAT_RGB, SPA_VIDEO_FORMAT_BGR, SPA_VIDEO_FORMAT_BGRA,
                   SPA_VIDEO_FORMAT_BGRx }) }
        << true;
    PlayedMonitor padded = gnome(left);
    padded.padding = 96;
    QTest::newRow("rows wider than the picture")
        << Desktop::Gnome << std::vector<PlayedMonitor> { padded, gnome(right) } << false;
    PlayedMonitor cropped = gnome(QRect(0, 0, 800, 600));
    cropped.crop = QRect(40, 16, 800, 600);
    QTest::newRow("a frame cropped to the monitor (VideoCrop)")
        << Desktop::Gnome << std::vector<PlayedMonitor> { cropped } << true;
}

// Wherever the pointer is, the reading is the pixel under it on the monitor it is on, at
// the place that monitor's stream gives, whatever the desktop says of the monitors' places;
// the cursor position is that place on the desktop, as the portal lays the monitors out.
void TestScreenCast::pixelUnderPointer()
{
    QFETCH(Desktop, desktop);
    QFETCH(std::vector<PlayedMonitor>, monitors);
    QFETCH(bool, framesBetween);

    Session session(desktop, monitors);
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));

    int generation = 0;
    for (const QPoint &point : tour(monitors)) {
        QVERIFY(session.moved(point));
        if (framesBetween)
            QVERIFY(session.framed(++generation));
        int index = -1;
        QPoint place;
        QVERIFY(session.compositor.pixelUnder(point, &index, &place));
        const PlayedMonitor &on = monitors[std::size_t(index)];
        const QPoint origin = on.positioned ? on.logical.topLeft() : QPoint(0, 0);
        const QPoint position = origin + (point - on.logical.topLeft());

        QVERIFY(session.reader.ready());
        const Reading reading = readUnderPointer(session.reader);
        const QByteArray where
            = QByteArray::number(point.x()) + ", " + QByteArray::number(point.y());
        QVERIFY2(reading.read, where.constData());
        QCOMPARE(hex(reading.colorref),
            hex(PlayedCompositor::expectedColor(index, generation, place.x(), place.y())));
        QCOMPARE(QPoint(reading.position.x, reading.position.y), position);
    }
    QCOMPARE(session.compositor.starved(), 0);
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
}

void TestScreenCast::sharedEdgeHeldStill_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addRow("coming from the scaled monitor") << QPointF(1000, 300);
    QTest::addRow("coming from the unscaled one") << QPointF(1100, 300);
}

// At a place between two pixels of a shared edge, fractional scaling rounds the pointer onto
// both monitors (mutter in its logical layout: column 2047 of the 200 % monitor, 0 of the
// 100 % one beside it), and both say so again and again while it stands still, in either
// order. It lies on the scaled monitor, whichever it came from; then, reading by reading,
// that pixel.
void TestScreenCast::sharedEdgeHeldStill()
{
    QFETCH(QPointF, from);
    Session session(
        Desktop::Gnome, { gnome(QRect(0, 0, 1024, 768), 2.0), gnome(QRect(1024, 0, 1024, 768)) });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    QVERIFY(session.moved(from));
    QVERIFY(session.moved(QPointF(1023.625, 300.25)));
    const QByteArray held = hex(PlayedCompositor::expectedColor(0, 0, 2047, 601));
    const Reading first = readUnderPointer(session.reader);
    QVERIFY(first.read);
    QCOMPARE(hex(first.colorref), held);
    for (int i = 0; i < 40; ++i) {
        const int next = (i % 3 == 2) ? 1 - i % 2 : i % 2;
        QVERIFY(session.taken(session.compositor.report(next) ? 1 : 0));
        const Reading reading = readUnderPointer(session.reader);
        QVERIFY2(reading.read && hex(reading.colorref) == held,
            QByteArray("reading " + QByteArray::number(i) + ": "
                + (reading.read ? hex(reading.colorref) : QByteArray("none")) + ", held " + held)
                .constData());
    }
}

void TestScreenCast::edgeClaimAwaitsTheFinerMonitor_data()
{
    QTest::addColumn<Desktop>("desktop");
    QTest::addColumn<std::vector<PlayedMonitor>>("monitors");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    // Whether the scaled monitor's report of the move comes at all (its buffer may be lost).
    QTest::addColumn<bool>("told");

    const std::vector<PlayedMonitor> beside
        = { gnome(QRect(0, 0, 1024, 768), 2.0), gnome(QRect(1024, 0, 1024, 768)) };
    QTest::addRow("onto the scaled monitor's last column, from inside it")
        << Desktop::Gnome << beside << QPointF(1000, 300) << QPointF(1023.625, 300.25) << true;
    QTest::addRow("onto it from the other monitor's first column")
        << Desktop::Gnome << beside << QPointF(1024, 300) << QPointF(1023.625, 400.25) << true;
    QTest::addRow("onto it from far inside the other monitor, at once")
        << Desktop::Gnome << beside << QPointF(1324, 700) << QPointF(1023.625, 400.25) << true;
    QTest::addRow("onto the other monitor's first column")
        << Desktop::Gnome << beside << QPointF(1000, 300) << QPointF(1024.25, 300.25) << true;
    QTest::addRow("onto the scaled monitor's last row, above the other")
        << Desktop::Gnome
        << std::vector<PlayedMonitor> { gnome(QRect(0, 0, 1024, 768), 2.0),
               gnome(QRect(0, 768, 1024, 768)) }
        << QPointF(300, 700) << QPointF(300.25, 767.625) << true;
    // Where the portal gives no places (kwin 6.3), the scaled monitor is waited for where its
    // last report was valid, its sprite overlapping it from just beyond its last column.
    QTest::addRow("no places: onto it from the other monitor's second column")
        << Desktop::Kde6
        << std::vector<PlayedMonitor> { kde6(QRect(0, 0, 1024, 768), 2.0),
               kde6(QRect(1024, 0, 1024, 768)) }
        << QPointF(1025, 300) << QPointF(1023.625, 400.25) << true;
    QTest::addRow("the scaled monitor's report lost")
        << Desktop::Gnome << beside << QPointF(1000, 300) << QPointF(1023.625, 300.25) << false;
}

// The monitors report a move one after another, and mutter may send the unscaled monitor's
// first: its first column, where the place may yet lie on the scaled monitor's last one. No
// reading is taken of it until the scaled monitor has told (none fails meanwhile), then the
// pixel the place lies on; where that report never comes, the claim stands after a while,
// however often it is repeated, and the scaled monitor is waited for again once it reports.
void TestScreenCast::edgeClaimAwaitsTheFinerMonitor()
{
    QFETCH(Desktop, desktop);
    QFETCH(std::vector<PlayedMonitor>, monitors);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(bool, told);

    Session session(desktop, monitors);
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    QVERIFY(session.moved(from));
    const Reading before = readUnderPointer(session.reader);
    QVERIFY(before.read);

    session.compositor.placePointer(to);
    int under = -1;
    QPoint place;
    QVERIFY(session.compositor.pixelUnder(to, &under, &place));
    QElapsedTimer waited;
    waited.start();
    QVERIFY(session.taken(session.compositor.report(1) ? 1 : 0));
    const Reading between = readUnderPointer(session.reader);
    // Where the awaited report comes before the tick asks again whether the reader is ready
    // (it asks after a failed read), the refused reading is still no failure: not ready.
    if (told)
        QVERIFY(session.taken(session.compositor.report(0) ? 1 : 0));
    const bool readyThen = session.reader.ready();
    // The reader waits a second at least; on a machine slow enough, the checks fall after it.
    if (waited.elapsed() < 1000) {
        QVERIFY2(!between.read || between.colorref == before.colorref,
            QByteArray("read " + hex(between.colorref) + " before the scaled monitor told")
                .constData());
        QVERIFY2(
            !readyThen, "ready just after a refused reading: the tick takes it for a failed one");
    }
    QCOMPARE(session.reader.whyUnreadable(), nullptr);

    if (told) {
        QTRY_VERIFY_WITH_TIMEOUT(session.reader.ready(), patience);
    } else {
        // The unscaled monitor's claim, rounded from the place. It is given up on after a
        // while, also where the unscaled monitor says it again and again (mutter reports in
        // every buffer): a repeat is no new claim to wait anew for.
        under = 1;
        place = QPoint(0, int(std::lround(to.y())));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         session.taken(session.compositor.report(1) ? 1 : 0);
                         return session.reader.ready();
                     },
                     patience),
            "still waiting for the scaled monitor while the other repeats its claim");
    }
    const Reading after = readUnderPointer(session.reader);
    QVERIFY(after.read);
    QCOMPARE(
        hex(after.colorref), hex(PlayedCompositor::expectedColor(under, 0, place.x(), place.y())));
    if (told)
        return;

    // A monitor waited for in vain is not waited for again until it reports: the next claim
    // along the edge is read at once.
    session.compositor.placePointer(to + QPointF(0, 10));
    QVERIFY(session.taken(session.compositor.report(1) ? 1 : 0));
    QVERIFY(session.reader.ready());
    const Reading along = readUnderPointer(session.reader);
    QVERIFY(along.read);
    QCOMPARE(hex(along.colorref),
        hex(PlayedCompositor::expectedColor(1, 0, 0, int(std::lround(to.y() + 10)))));

    // ... and once it has reported again, it is waited for again there.
    QVERIFY(session.moved(from));
    const Reading back = readUnderPointer(session.reader);
    QVERIFY(back.read);
    session.compositor.placePointer(to);
    QVERIFY(session.compositor.pixelUnder(to, &under, &place));
    waited.restart();
    QVERIFY(session.taken(session.compositor.report(1) ? 1 : 0));
    const Reading again = readUnderPointer(session.reader);
    if (waited.elapsed() < 1000) {
        QVERIFY2(!again.read || again.colorref == back.colorref,
            QByteArray("read " + hex(again.colorref)
                + " at once, where the scaled monitor had reported again")
                .constData());
        QVERIFY(!session.reader.ready());
        // Said if it lasts: the tick tells it 2 s into a wait.
        QCOMPARE(waitSaid(session.reader), said(screencast::Wait::Report));
    }
    QVERIFY(session.taken(session.compositor.report(0) ? 1 : 0));
    QTRY_VERIFY_WITH_TIMEOUT(session.reader.ready(), patience);
    const Reading told0 = readUnderPointer(session.reader);
    QVERIFY(told0.read);
    QCOMPARE(
        hex(told0.colorref), hex(PlayedCompositor::expectedColor(under, 0, place.x(), place.y())));
    QCOMPARE(waitSaid(session.reader), QByteArray());
}

// New frames come, many in a row (more than the stream has buffers), now on the monitor the
// pointer rests on and now on its neighbour, whose reports say the pointer is not there:
// every reading is the latest frame of the monitor under the pointer.
void TestScreenCast::framesKeepComing()
{
    Session session(
        Desktop::Gnome, { gnome(QRect(0, 0, 1024, 768)), gnome(QRect(1024, 0, 1024, 768)) });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    const QPoint resting(1500, 300);
    QVERIFY(session.moved(resting));

    for (int generation = 1; generation <= 40; ++generation) {
        QVERIFY(session.taken(session.compositor.sendFrame(0, generation)));
        Reading reading = readUnderPointer(session.reader);
        QVERIFY(reading.read);
        QCOMPARE(hex(reading.colorref),
            hex(PlayedCompositor::expectedColor(
                1, generation - 1, resting.x() - 1024, resting.y())));

        QVERIFY(session.taken(session.compositor.sendFrame(1, generation)));
        reading = readUnderPointer(session.reader);
        QVERIFY(reading.read);
        QCOMPARE(hex(reading.colorref),
            hex(PlayedCompositor::expectedColor(1, generation, resting.x() - 1024, resting.y())));
    }
    QCOMPARE(session.compositor.starved(), 0);
}

// A monitor whose mode changes while it is shared (here from 100 % and BGRx to 200 % and
// RGBx): its stream is negotiated anew with new buffers, and no frame comes until the screen
// changes (as with kwin). The old picture, also a copy of it, is never read at the new
// places; the new frames are, at the new scale.
void TestScreenCast::formatChangesMidStream()
{
    Session session(Desktop::Gnome, { gnome(QRect(0, 0, 1024, 768)) });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    const QPoint point(300, 200);
    QVERIFY(session.moved(point));
    QVERIFY(session.framed(5));
    // The pointer moves over the still frame, so that it is read from a copy of its own.
    for (int i = 0; i < 16; ++i)
        QVERIFY(session.moved(point));
    QCOMPARE(hex(readUnderPointer(session.reader).colorref),
        hex(PlayedCompositor::expectedColor(0, 5, point.x(), point.y())));

    const int negotiated = session.compositor.negotiations(0);
    session.compositor.reformat(0, 2.0, { SPA_VIDEO_FORMAT_RGBx }, false);
    QTRY_VERIFY_WITH_TIMEOUT(
        session.compositor.negotiations(0) > negotiated && session.compositor.isStreaming(0),
        patience);
    // The pointer's place, now in pixels of 200 %, lies inside the old picture too.
    const QByteArray old = hex(PlayedCompositor::expectedColor(0, 5, point.x() * 2, point.y() * 2));
    // A report sent before the reader's stream runs again is lost: it is sent again until one
    // comes.
    const std::uint64_t before = session.reader.pointerReports();
    int polls = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (polls++ % 20 == 0)
                session.compositor.movePointer(point);
            return session.reader.pointerReports() > before;
        },
        patience));
    const Reading stale = readUnderPointer(session.reader);
    QVERIFY2(
        !stale.read || hex(stale.colorref) != old, "the picture from before the change was read");

    // Frames go out now and then until the reading is that of the latest sent: until the
    // stream runs again a frame may be lost.
    int generation = 5;
    for (const QPoint at : { point, QPoint(1023, 767), QPoint(0, 0) }) {
        int checks = 0;
        QByteArray shown;
        QByteArray wanted;
        const bool seen = QTest::qWaitFor(
            [&] {
                if (checks++ % 20 == 0) {
                    session.compositor.movePointer(at);
                    session.compositor.sendFrames(++generation);
                    wanted = hex(
                        PlayedCompositor::expectedColor(0, generation, at.x() * 2, at.y() * 2));
                }
                const Reading reading = readUnderPointer(session.reader);
                shown = reading.read ? hex(reading.colorref) : QByteArray("no reading");
                return shown == wanted;
            },
            patience);
        QVERIFY2(seen, (shown + ", wanted " + wanted).constData());
    }
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
}

// A stream that the compositor pauses for a moment, while the tick goes on asking, and then
// runs again: the monitor is still read, and nothing has ended.
void TestScreenCast::pauseAndComeBack()
{
    Session session(Desktop::Gnome, { gnome(QRect(0, 0, 1024, 768)) });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    const QPoint point(300, 200);
    QVERIFY(session.moved(point));

    session.compositor.setActive(0, false);
    QTRY_VERIFY_WITH_TIMEOUT(!session.compositor.isStreaming(0), patience);
    // A moment, far shorter than a pause that ends sharing, with ticks in it: nothing ends.
    QVERIFY(!QTest::qWaitFor(
        [&] {
            session.reader.ready();
            return session.reader.whyUnreadable() != nullptr;
        },
        100));
    session.compositor.setActive(0, true);
    QTRY_VERIFY_WITH_TIMEOUT(session.compositor.isStreaming(0), patience);

    // The compositor records a frame as the stream runs again, and more follow.
    const QByteArray wanted = hex(PlayedCompositor::expectedColor(0, 0, point.x(), point.y()));
    QTRY_COMPARE_WITH_TIMEOUT(hex(readUnderPointer(session.reader).colorref), wanted, patience);
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
    // (PipeWire 1.4 may drop the first buffer sent after a stream runs again: a frame goes
    // out now and then until it is read.)
    const std::uint32_t next = PlayedCompositor::expectedColor(0, 1, point.x(), point.y());
    int polls = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (polls++ % 20 == 0) {
                session.compositor.movePointer(point);
                session.compositor.sendFrames(1);
            }
            const Reading reading = readUnderPointer(session.reader);
            return reading.read && reading.colorref == next;
        },
        patience));
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
}

void TestScreenCast::longPauseAndComeBack_data()
{
    QTest::addColumn<int>("monitors");
    QTest::newRow("one monitor") << 1;
    QTest::newRow("two monitors, the pointer on the paused one") << 2;
}

// A stream that the compositor pauses for longer than a moment, long enough to be taken for
// the end (of sharing, with one monitor), and that then runs again: it is read again.
void TestScreenCast::longPauseAndComeBack()
{
    QFETCH(int, monitors);
    std::vector<PlayedMonitor> shared { gnome(QRect(0, 0, 1024, 768)) };
    if (monitors == 2)
        shared.push_back(gnome(QRect(1024, 0, 1024, 768)));
    Session session(Desktop::Gnome, shared);
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    const QPoint point(300, 200);
    QVERIFY(session.moved(point));
    QVERIFY(readUnderPointer(session.reader).read);

    session.compositor.setActive(0, false);
    QTRY_VERIFY_WITH_TIMEOUT(!session.compositor.isStreaming(0), patience);
    // Until the reader takes the pause for an end: the tick goes on asking meanwhile.
    QVERIFY(QTest::qWaitFor(
        [&] {
            session.reader.ready();
            return monitors == 1 ? session.reader.whyUnreadable() != nullptr
                                 : !readUnderPointer(session.reader).read;
        },
        patience));
    if (monitors == 1) {
        QCOMPARE(QByteArray(session.reader.whyUnreadable()),
            QByteArray(screencast::sentence(screencast::Failure::Ended).c_str()));
    }

    session.compositor.setActive(0, true);
    QTRY_VERIFY_WITH_TIMEOUT(session.compositor.isStreaming(0), patience);
    // The compositor records a frame as the stream runs again; the pointer is told anew.
    QVERIFY(QTest::qWaitFor(
        [&] {
            session.compositor.movePointer(point);
            const Reading reading = readUnderPointer(session.reader);
            return reading.read
                && reading.colorref == PlayedCompositor::expectedColor(0, 0, point.x(), point.y());
        },
        patience));
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
    QVERIFY(session.reader.ready());
}

// A monitor that is shared but whose picture does not come (only cursor buffers): the reader
// tries its stream anew, then says so in its own words, and the other monitor still reads;
// a frame that comes at last is read.
void TestScreenCast::monitorWithoutPicture()
{
    PlayedMonitor blank = kde(QRect(1024, 0, 1024, 768));
    blank.sendsPicture = false;
    Session session(Desktop::Kde, { kde(QRect(0, 0, 1024, 768)), blank });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));

    // Its stream is connected anew now and then, and a report sent meanwhile is lost: the
    // pointer is put there until the reader has given up on the picture.
    QVERIFY(QTest::qWaitFor(
        [&] {
            session.compositor.movePointer(QPoint(1500, 300));
            return session.reader.whyUnreadable() != nullptr;
        },
        patience));
    QVERIFY(session.reader.ready());
    QVERIFY(!readUnderPointer(session.reader).read);
    QCOMPARE(QByteArray(session.reader.whyUnreadable()),
        QByteArray("The desktop shares the monitor under the pointer but sends no picture of it, "
                   "so no colour can be picked there; the last one stays shown."));

    // Reports sent meanwhile may still be lost, so the reading is waited for, not the report.
    session.compositor.movePointer(QPoint(300, 200));
    const QByteArray wanted = hex(PlayedCompositor::expectedColor(0, 0, 300, 200));
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            const Reading reading = readUnderPointer(session.reader);
            return reading.read ? hex(reading.colorref) : QByteArray("no reading");
        }(),
        wanted, patience);
    QCOMPARE(session.reader.whyUnreadable(), nullptr);

    // Its first frame comes at last, long after (mutter 48 sends a monitor only buffers of the
    // pointer's place for as long as nothing is drawn on it): from then on it is read. The
    // reader connects such a stream anew now and then, and a frame sent meanwhile is lost
    // (this compositor records none when the stream starts again, as mutter would): it is
    // sent again until it is read.
    session.compositor.movePointer(QPoint(1500, 300));
    const QByteArray late = hex(PlayedCompositor::expectedColor(1, 3, 1500 - 1024, 300));
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            session.compositor.sendFrame(1, 3);
            session.compositor.movePointer(QPoint(1500, 300));
            const Reading reading = readUnderPointer(session.reader);
            return reading.read ? hex(reading.colorref) : QByteArray("no reading");
        }(),
        late, patience);
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
}

// At the start one monitor says that the pointer is not on it before the one that has it has
// sent its first frame (mutter 48 sends a monitor's first one only once something is drawn on
// it): that is no failed read to be said, and the reader holds, not ready, until that monitor
// reports; then it is read.
void TestScreenCast::startBeforeEveryMonitorReported()
{
    PlayedMonitor late = kde(QRect(1024, 0, 1024, 768));
    late.sendsPicture = false;
    Session session(Desktop::Kde, { kde(QRect(0, 0, 1024, 768)), late });
    QElapsedTimer since;
    since.start();
    QString error;
    QVERIFY2(session.begin(&error, QPointF(1500, 300)), qPrintable(error));
    // So until 3 s after the start, when a report that has not come is given up on: past the
    // hold of a crossing (2 s), which alone would end the wait sooner. (A start slower than
    // that, on a loaded machine, leaves less or nothing to check here.)
    while (since.elapsed() < 2900) {
        QVERIFY2(!session.reader.ready(),
            QByteArray("ready " + QByteArray::number(since.elapsed()) + " ms after the start")
                .constData());
        QCOMPARE(session.reader.whyUnreadable(), nullptr);
        QTest::qWait(50);
    }

    // The reader connects a stream without a picture anew now and then, and a frame sent
    // meanwhile is lost: it is sent again until it is read.
    const QByteArray wanted = hex(PlayedCompositor::expectedColor(1, 3, 1500 - 1024, 300));
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            session.compositor.sendFrame(1, 3);
            const Reading reading = readUnderPointer(session.reader);
            return reading.read ? hex(reading.colorref) : QByteArray("no reading");
        }(),
        wanted, patience);
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
}

// A monitor that has sent pictures, then takes a new format whose first frame is long in
// coming (a loaded machine), is not one that sends none: the reader holds, not ready and
// without a failure, past the give-up time of a monitor that never sent a picture, and reads
// the frame when it comes. Past that time it gives the wait's reason, which the tick says.
void TestScreenCast::lateFrameAfterPictures()
{
    Session session(Desktop::Gnome, { gnome(QRect(0, 0, 1024, 768)) });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    const QPoint point(300, 200);
    QVERIFY(session.moved(point));
    QVERIFY(session.framed(1));
    QVERIFY(readUnderPointer(session.reader).read);

    const int negotiated = session.compositor.negotiations(0);
    QElapsedTimer sinceChange;
    sinceChange.start();
    session.compositor.reformat(0, 1.0, { SPA_VIDEO_FORMAT_BGRx }, false);
    QTRY_VERIFY_WITH_TIMEOUT(
        session.compositor.negotiations(0) > negotiated && session.compositor.isStreaming(0),
        patience);
    // Past the time after which a monitor that never sent a picture is said to send none:
    // 3 s after the last of the three times that the reader connects it anew, 0.7 s apart.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 8000) {
        session.compositor.movePointer(point);
        QTest::qWait(100);
        const char *why = session.reader.whyUnreadable();
        QVERIFY2(!why, (QByteArray::number(waited.elapsed()) + " ms after: " + why).constData());
        // A pause, at first: nothing to say of it.
        if (sinceChange.elapsed() < 2500)
            QCOMPARE(waitSaid(session.reader), QByteArray());
    }
    QVERIFY(!session.reader.ready());
    // ... but past the give-up time, that it sends no picture for now (the tick tells it 2 s
    // into the wait), while the reader still waits for it.
    QCOMPARE(waitSaid(session.reader), said(screencast::Failure::NoPicture));

    int generation = 1;
    QByteArray shown;
    QByteArray wanted;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     session.compositor.movePointer(point);
                     session.compositor.sendFrames(++generation);
                     wanted = hex(
                         PlayedCompositor::expectedColor(0, generation, point.x(), point.y()));
                     QTest::qWait(50);
                     const Reading reading = readUnderPointer(session.reader);
                     shown = reading.read ? hex(reading.colorref) : QByteArray("no reading");
                     return shown == wanted;
                 },
                 patience),
        (shown + ", wanted " + wanted).constData());
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
    QCOMPARE(waitSaid(session.reader), QByteArray());
}

// A monitor whose compositor offers only formats of three bytes a pixel cannot be read: no
// colour is made up for it, and the other monitor is read as ever.
void TestScreenCast::onlyFormatsOfThreeBytes()
{
    PlayedCompositor compositor(Desktop::Gnome);
    QString error;
    QVERIFY2(compositor.start(&error), qPrintable(error));
    compositor.addMonitor(gnome(QRect(0, 0, 1024, 768)));
    compositor.addMonitor(
        monitor(QRect(1024, 0, 1024, 768), { SPA_VIDEO_FORMAT_RGB, SPA_VIDEO_FORMAT_BGR }));
    QTRY_VERIFY_WITH_TIMEOUT(compositor.nodesKnown(), patience);
    ScreenCastReader reader;
    std::string failure;
    QVERIFY2(reader.start(compositor.openRemote(), compositor.portalStreams(), &failure),
        failure.c_str());
    QTRY_VERIFY_WITH_TIMEOUT(compositor.isStreaming(0) && reader.pointerReports() > 0, patience);

    const QPoint on(1500, 300);
    std::uint64_t reports = reader.pointerReports();
    const int sent = compositor.movePointer(on);
    QTRY_VERIFY_WITH_TIMEOUT(reader.pointerReports() >= reports + std::uint64_t(sent), patience);
    QVERIFY(!compositor.isStreaming(1));
    for (int tick = 0; tick < 100; ++tick) {
        reader.ready();
        const Reading reading = readUnderPointer(reader);
        QVERIFY2(!reading.read, qPrintable(QStringLiteral("made up %1").arg(reading.colorref)));
    }

    const QPoint back(300, 200);
    reports = reader.pointerReports();
    QVERIFY(compositor.movePointer(back) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(reader.pointerReports() > reports, patience);
    const Reading reading = readUnderPointer(reader);
    QVERIFY(reading.read);
    QCOMPARE(hex(reading.colorref), hex(PlayedCompositor::expectedColor(0, 0, back.x(), back.y())));
}

// More buffers marked corrupted in their header than the stream has, then moves and frames:
// each goes back to the compositor (none is lost, so it never runs out), nothing of them is
// read, and the readings follow what comes after.
void TestScreenCast::corruptedBuffers()
{
    PlayedMonitor few = gnome(QRect(0, 0, 1024, 768));
    few.buffers = 4;
    Session session(Desktop::Gnome, { few });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    QVERIFY(session.moved(QPoint(300, 200)));

    int generation = 0;
    for (const QPoint &point : { QPoint(10, 10), QPoint(1023, 767), QPoint(512, 384) }) {
        // Each as soon as the compositor has a buffer free, as a compositor sends them: one
        // that the reader kept would never be free again.
        int sent = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         sent += session.compositor.sendCorrupted(0, 1);
                         return sent == 3 * few.buffers;
                     },
                     patience),
            qPrintable(QStringLiteral("%1 of %2 sent").arg(sent).arg(3 * few.buffers)));
        QVERIFY(session.moved(point));
        Reading reading = readUnderPointer(session.reader);
        QVERIFY(reading.read);
        QCOMPARE(hex(reading.colorref),
            hex(PlayedCompositor::expectedColor(0, generation, point.x(), point.y())));
        QVERIFY(session.framed(++generation));
        reading = readUnderPointer(session.reader);
        QVERIFY(reading.read);
        QCOMPARE(hex(reading.colorref),
            hex(PlayedCompositor::expectedColor(0, generation, point.x(), point.y())));
    }
    QCOMPARE(session.compositor.starved(), 0);
}

// A burst of moves while the reader's thread can give no buffer back (held up here by the
// tick's lock, as a loaded machine holds it up): with as many buffers as mutter and kwin offer
// (16), the compositor has a free one for each report, one being the frame shown; with fewer
// it drops reports, and the reading stays where the pointer was (mutter 43 did with 8). Where
// the link's cycles fall behind the burst, a report waits in the stream for the next buffer,
// as with a real compositor: the reading is judged after one more move.
void TestScreenCast::burstWhileTheReaderIsHeldUp()
{
    Session session(Desktop::Gnome, { gnome(QRect(0, 0, 1024, 768)) });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    QVERIFY(session.moved(QPoint(300, 200)));
    QVERIFY(session.framed(1));

    const int moves = 12;
    int sent = 0;
    const screen::Context held = session.reader.acquire();
    for (int move = 1; move <= moves; ++move)
        sent += session.compositor.movePointer(QPoint(300 + move, 200));
    session.reader.release(held);
    QVERIFY2(sent == moves,
        qPrintable(QStringLiteral("%1 of %2 reports sent, %3 buffers found none free")
                .arg(sent)
                .arg(moves)
                .arg(session.compositor.starved())));

    const QPoint last(300 + moves + 1, 200);
    const QByteArray wanted = hex(PlayedCompositor::expectedColor(0, 1, last.x(), last.y()));
    int polls = 0;
    QByteArray shown;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     if (polls++ % 20 == 0)
                         session.compositor.movePointer(last);
                     const Reading reading = readUnderPointer(session.reader);
                     shown = reading.read ? hex(reading.colorref) : QByteArray("no reading");
                     return shown == wanted;
                 },
                 patience),
        (shown + ", wanted " + wanted).constData());
    QCOMPARE(session.compositor.starved(), 0);
}

// The tick reads in a tight loop while the compositor, on a thread of its own, swaps two
// known pictures as fast as the stream takes them (the reader holding, copying and giving
// back buffers meanwhile): every reading is one of the two pictures' pixel, never a torn or
// freed one.
void TestScreenCast::readingWhileFramesSwap()
{
    Session session(Desktop::Gnome, { gnome(QRect(0, 0, 1024, 768)) });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    const QPoint point(700, 500);
    QVERIFY(session.moved(point));
    QVERIFY(session.framed(1));

    const std::uint32_t one = PlayedCompositor::expectedColor(0, 1, point.x(), point.y());
    const std::uint32_t two = PlayedCompositor::expectedColor(0, 2, point.x(), point.y());
    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 };
    std::thread swapping([&] {
        for (int i = 0; i < 600; ++i) {
            while (session.compositor.sendFrame(0, 2 - i % 2) == 0)
                std::this_thread::yield();
            frames.fetch_add(1);
            // Now and then the pointer moves over a still frame, so that it is copied.
            if (i % 50 == 0) {
                for (int move = 0; move < 12; ++move)
                    session.compositor.movePointer(point);
            }
        }
        done = true;
    });
    int readings = 0;
    int wrong = 0;
    std::uint32_t seen = 0;
    while (!done) {
        const Reading reading = readUnderPointer(session.reader);
        if (!reading.read)
            continue;
        ++readings;
        if (reading.colorref != one && reading.colorref != two) {
            ++wrong;
            seen = reading.colorref;
        }
    }
    swapping.join();
    QVERIFY2(wrong == 0,
        qPrintable(QStringLiteral("%1 of %2 readings were neither picture's, such as %3")
                .arg(wrong)
                .arg(readings)
                .arg(QString::fromLatin1(hex(seen)))));
    QVERIFY(readings > 0);
    QCOMPARE(frames.load(), 600);
}

void TestScreenCast::pointerInFrames_data()
{
    QTest::addColumn<Desktop>("desktop");
    QTest::addColumn<std::vector<PlayedMonitor>>("monitors");
    QTest::addColumn<Pointer>("pointer");
    // Whether the pixel under the pointer is the pointer's own in the frames.
    QTest::addColumn<bool>("hidden");

    const QRect left(0, 0, 1024, 768);
    const QRect right(1024, 0, 1024, 768);
    using Monitors = std::vector<PlayedMonitor>;
    QTest::newRow("kwin 6.3, one monitor, the arrow drawn into its frames")
        << Desktop::Kde6 << Monitors { drawing(kde6(left)) } << Pointer::Arrow << true;
    QTest::newRow("kwin 6.3, two monitors, the arrow drawn into their frames")
        << Desktop::Kde6 << Monitors { drawing(kde6(left)), drawing(kde6(right)) } << Pointer::Arrow
        << true;
    QTest::newRow("kwin 6.3, one monitor, a cross-hair with a clear middle drawn in")
        << Desktop::Kde6 << Monitors { drawing(kde6(left)) } << Pointer::CrossHair << false;
    QTest::newRow("kwin 6.3, two monitors, a cross-hair drawn in")
        << Desktop::Kde6 << Monitors { drawing(kde6(left)), drawing(kde6(right)) }
        << Pointer::CrossHair << false;
    QTest::newRow("kwin 6.3, a 200 % monitor beside a 100 % one, a cross-hair drawn in")
        << Desktop::Kde6
        << Monitors { drawing(kde6(QRect(0, 0, 512, 384), 2.0)),
               drawing(kde6(QRect(512, 0, 1024, 768))) }
        << Pointer::CrossHair << false;
    // kwin's hotspot in every report, mutter's only with a new bitmap: either way the pixel
    // is the one at the report's place, to the last column and row.
    QTest::newRow("kwin 6.3, the arrow apart from the frames (a hardware cursor)")
        << Desktop::Kde6 << Monitors { kde6(left), kde6(right) } << Pointer::Arrow << false;
    QTest::newRow("GNOME, the arrow apart from the frames")
        << Desktop::Gnome << Monitors { gnome(left), gnome(right, 2.0) } << Pointer::Arrow << false;
}

// Where the compositor draws the pointer into its frames and the pointer's image hides the
// pixel it points at, that pixel is not in the picture: nothing is read there, and the
// reader says why. Where the image leaves that pixel clear, or the frames do not carry the
// pointer, every reading is the screen's pixel at the report's place.
void TestScreenCast::pointerInFrames()
{
    QFETCH(Desktop, desktop);
    QFETCH(std::vector<PlayedMonitor>, monitors);
    QFETCH(Pointer, pointer);
    QFETCH(bool, hidden);

    Session session(desktop, monitors);
    session.compositor.setPointer(pointer);
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));

    // Where the frames do not carry the pointer, its image changes now and then on the way
    // (the arrow, the cross-hair, each with its own hotspot, sent with the next report): the
    // pixel read stays the one at the report's place.
    const bool apart = std::none_of(
        monitors.begin(), monitors.end(), [](const PlayedMonitor &m) { return m.drawsPointer; });
    int generation = 0;
    int visited = 0;
    for (const QPoint &point : tour(monitors)) {
        if (apart && ++visited % 3 == 0)
            session.compositor.setPointer(visited % 2 ? pointer : Pointer::CrossHair);
        int index = -1;
        QPoint place;
        QVERIFY(session.compositor.pixelUnder(point, &index, &place));
        const QByteArray where
            = QByteArray::number(point.x()) + ", " + QByteArray::number(point.y());
        // kwin: the place in a buffer of its own first (the one that brings a new image, with
        // its hotspot), read over the last frame; the frame with the pointer after.
        QVERIFY(session.moved(point));
        if (!hidden) {
            const Reading over = readUnderPointer(session.reader);
            QVERIFY2(over.read, where.constData());
            QCOMPARE(hex(over.colorref),
                hex(PlayedCompositor::expectedColor(index, generation, place.x(), place.y())));
        }
        QVERIFY(session.framed(++generation));

        QVERIFY(session.reader.ready());
        const Reading reading = readUnderPointer(session.reader);
        if (hidden) {
            QVERIFY2(!reading.read,
                (where + ": read " + hex(reading.colorref) + ", the pointer's own").constData());
            QCOMPARE(QByteArray(session.reader.whyUnreadable()),
                QByteArray(screencast::sentence(screencast::Failure::PointerInPicture).c_str()));
            continue;
        }
        QVERIFY2(reading.read, where.constData());
        QCOMPARE(hex(reading.colorref),
            hex(PlayedCompositor::expectedColor(index, generation, place.x(), place.y())));
        QCOMPARE(session.reader.whyUnreadable(), nullptr);
    }
    if (hidden) {
        // The sentence says why, and what helps.
        const std::string said = screencast::sentence(screencast::Failure::PointerInPicture);
        QVERIFY(said.find("draws the pointer into the picture") != std::string::npos);
        QVERIFY(said.find("clear") != std::string::npos);
        // A pointer whose tip is clear is read again, from the next frame on.
        session.compositor.setPointer(Pointer::CrossHair);
        const QPoint point(300, 200);
        QVERIFY(session.moved(point));
        QVERIFY(session.framed(++generation));
        const Reading reading = readUnderPointer(session.reader);
        QVERIFY(reading.read);
        QCOMPARE(hex(reading.colorref),
            hex(PlayedCompositor::expectedColor(0, generation, point.x(), point.y())));
        QCOMPARE(session.reader.whyUnreadable(), nullptr);
    }
}

// kwin 6.3 sends a short move in a buffer of its own and the frame with the pointer drawn at
// its new place only later: meanwhile the last frame still has it drawn where it was. Read by
// read, a cross-hair's middle is the screen's pixel, and its arms, where the new place lies
// on them in the old frame, are never read; the next frame is read exactly.
void TestScreenCast::shortMovesOverTheDrawnPointer()
{
    Session session(Desktop::Kde6, { drawing(kde6(QRect(0, 0, 1024, 768))) });
    session.compositor.setPointer(Pointer::CrossHair);
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    const QPoint from(300, 200);
    QVERIFY(session.moved(from));
    QVERIFY(session.framed(1));
    int unread = 0;
    for (const QPoint &step : { QPoint(1, 0), QPoint(6, 0), QPoint(0, 6), QPoint(-5, 0),
             QPoint(0, -7), QPoint(2, 1), QPoint(9, 0), QPoint(0, 1) }) {
        const QPoint to = from + step;
        QVERIFY(session.moved(to));
        const Reading reading = readUnderPointer(session.reader);
        const QByteArray screen = hex(PlayedCompositor::expectedColor(0, 1, to.x(), to.y()));
        QVERIFY2(!reading.read || hex(reading.colorref) == screen,
            QByteArray("moved by " + QByteArray::number(step.x()) + ", "
                + QByteArray::number(step.y()) + ": read " + hex(reading.colorref)
                + ", the screen's is " + screen)
                .constData());
        unread += reading.read ? 0 : 1;
        QVERIFY(session.framed(2));
        QCOMPARE(hex(readUnderPointer(session.reader).colorref),
            hex(PlayedCompositor::expectedColor(0, 2, to.x(), to.y())));
        // Back, and the frame there again.
        QVERIFY(session.moved(from));
        QVERIFY(session.framed(1));
    }
    // The arms lie under some of these places: those are not read.
    QVERIFY(unread > 0);
}

// On an output's last row too few of the arrow's pixels lie in the picture to tell whether
// the frames carry it: until a frame can tell, nothing that the arrow would cover is read (the
// reader holds, not ready), on each monitor at its first visit; where a frame has told that
// they do not, all is read, on a monitor that could not tell on its own too (mutter 43's 150 %
// monitor, first met at its last row, was read there only once the pointer moved on).
void TestScreenCast::drawnPointerThatCannotBeTold()
{
    const QRect left(0, 0, 1024, 768);
    const QRect right(1024, 0, 1024, 768);
    Session session(Desktop::Kde6, { drawing(kde6(left)), drawing(kde6(right)) });
    session.compositor.setPointer(Pointer::Arrow);
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    int generation = 0;
    for (const QPoint &at : { QPoint(600, 767), QPoint(1324, 767), QPoint(610, 767) }) {
        QVERIFY(session.moved(at));
        QVERIFY(session.framed(++generation));
        const Reading reading = readUnderPointer(session.reader);
        QVERIFY2(!reading.read,
            QByteArray("at " + QByteArray::number(at.x()) + ", " + QByteArray::number(at.y())
                + ": read " + hex(reading.colorref))
                .constData());
        // ... and it holds, not ready: that is no failed read to be said, but a wait, with
        // what helps.
        QVERIFY(!session.reader.ready());
        QCOMPARE(waitSaid(session.reader), said(screencast::Wait::CannotTell));
    }

    Session apart(Desktop::Kde6, { kde6(left) });
    apart.compositor.setPointer(Pointer::Arrow);
    QVERIFY2(apart.begin(&error), qPrintable(error));
    QVERIFY(apart.moved(QPoint(600, 767)));
    QVERIFY(apart.framed(1));
    QVERIFY(!readUnderPointer(apart.reader).read);
    QVERIFY(apart.moved(QPoint(500, 300)));
    QVERIFY(apart.framed(2));
    for (const QPoint &at : { QPoint(500, 300), QPoint(600, 767), QPoint(1023, 767) }) {
        QVERIFY(apart.moved(at));
        QCOMPARE(hex(readUnderPointer(apart.reader).colorref),
            hex(PlayedCompositor::expectedColor(0, 2, at.x(), at.y())));
        QCOMPARE(waitSaid(apart.reader), QByteArray());
    }

    Session two(Desktop::Kde6, { kde6(left), kde6(right) });
    two.compositor.setPointer(Pointer::Arrow);
    QVERIFY2(two.begin(&error), qPrintable(error));
    QVERIFY(two.moved(QPoint(500, 300)));
    QVERIFY(two.framed(1));
    for (const QPoint &at : { QPoint(1324, 767), QPoint(2047, 767), QPoint(1024, 0) }) {
        QVERIFY(two.moved(at));
        QVERIFY(two.framed(2));
        QCOMPARE(hex(readUnderPointer(two.reader).colorref),
            hex(PlayedCompositor::expectedColor(1, 2, at.x() - 1024, at.y())));
    }
}

// A new pointer image comes with a frame that still shows the old one drawn in: the old
// image's pixels are not read as the screen's; the next frame, drawn with the new image, is.
void TestScreenCast::newImageOverAnOldFrame()
{
    Session session(Desktop::Kde6, { drawing(kde6(QRect(0, 0, 1024, 768))) });
    session.compositor.setPointer(Pointer::Arrow);
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    const QPoint at(400, 300);
    QVERIFY(session.moved(at));
    QVERIFY(session.framed(1));
    QVERIFY(!readUnderPointer(session.reader).read);

    session.compositor.setPointer(Pointer::CrossHair);
    session.compositor.setDrawnPointer(Pointer::Arrow);
    QVERIFY(session.framed(2));
    const Reading stale = readUnderPointer(session.reader);
    QVERIFY2(!stale.read, QByteArray("read " + hex(stale.colorref)).constData());

    session.compositor.setDrawnPointer(std::nullopt);
    QVERIFY(session.framed(3));
    QCOMPARE(hex(readUnderPointer(session.reader).colorref),
        hex(PlayedCompositor::expectedColor(0, 3, at.x(), at.y())));
}

// kwin draws into its frames an image that it never sends (its resize arrows over a window's
// edge), the one it sent before still the latest: that frame does not show the latest image,
// which tells nothing of whether the frames carry the pointer. No pixel under the pointer's
// box is read from it, neither at that place nor after a move with no new frame (seen: the
// drawn pointer's own grey, read at the next place), and nothing is said of it; the next frame
// drawn with the image sent is read as before.
void TestScreenCast::imageThatNeverCame()
{
    Session session(Desktop::Kde6, { drawing(kde6(QRect(0, 0, 1024, 768))) });
    session.compositor.setPointer(Pointer::CrossHair);
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    QVERIFY(session.moved(QPoint(400, 300)));
    QVERIFY(session.framed(1));
    QCOMPARE(hex(readUnderPointer(session.reader).colorref),
        hex(PlayedCompositor::expectedColor(0, 1, 400, 300)));

    session.compositor.setDrawnPointer(Pointer::Arrow);
    int generation = 1;
    for (const QPoint &at : { QPoint(600, 300), QPoint(601, 300), QPoint(900, 700) }) {
        QVERIFY(session.moved(at));
        const Reading before = readUnderPointer(session.reader);
        QVERIFY2(!before.read
                || hex(before.colorref)
                    == hex(PlayedCompositor::expectedColor(0, generation, at.x(), at.y())),
            QByteArray("before the frame: read " + hex(before.colorref)).constData());
        QVERIFY(session.framed(++generation));
        const Reading reading = readUnderPointer(session.reader);
        QVERIFY2(!reading.read,
            QByteArray("at " + QByteArray::number(at.x()) + ", " + QByteArray::number(at.y())
                + ": read " + hex(reading.colorref) + " from a frame with the arrow drawn in")
                .constData());
        // Held without a failure: such a frame tells nothing, of the pointer drawn in
        // neither. The wait is said if it lasts.
        QVERIFY(!session.reader.ready());
        QCOMPARE(session.reader.whyUnreadable(), nullptr);
        QCOMPARE(waitSaid(session.reader), said(screencast::Wait::UnknownImage));
    }
    // A hop over the unknown pointer drawn in the last frame: no new frame yet.
    QVERIFY(session.moved(QPoint(903, 702)));
    const Reading hop = readUnderPointer(session.reader);
    QVERIFY2(!hop.read, QByteArray("after a hop: read " + hex(hop.colorref)).constData());
    // kwin sends its image anew as the pointer leaves the edge, with a frame still drawn with
    // the arrows: that frame, which shows neither the image it brings nor the one before, is
    // drawn with the unknown one still.
    session.compositor.setPointer(Pointer::CrossHair);
    QVERIFY(session.framed(++generation));
    const Reading resent = readUnderPointer(session.reader);
    QVERIFY2(!resent.read,
        QByteArray("with the image sent anew: read " + hex(resent.colorref)).constData());

    session.compositor.setDrawnPointer(std::nullopt);
    QVERIFY(session.framed(++generation));
    QCOMPARE(hex(readUnderPointer(session.reader).colorref),
        hex(PlayedCompositor::expectedColor(0, generation, 903, 702)));
}

// kwin may send a frame drawn before the moves that its own report tells of: the pointer lies
// in it where it was. With a cross-hair, its clear middle at the new place is the screen's and
// nothing is said (it was once taken for a frame drawn with an image that never came, and the
// program said that the pointer is drawn in); with the arrow, a hop onto the arrow drawn at the
// old place is never read as the screen (before, the frame was taken to carry no pointer, and
// the arrow's edge was read), also where the hop is along a row or a column.
void TestScreenCast::frameDrawnBeforeTheMove()
{
    const std::pair<Pointer, QPoint> hops[]
        = { { Pointer::CrossHair, QPoint(200, 200) }, { Pointer::CrossHair, QPoint(200, 0) },
              { Pointer::CrossHair, QPoint(0, 200) }, { Pointer::Arrow, QPoint(1, 1) },
              { Pointer::Arrow, QPoint(1, 0) }, { Pointer::Arrow, QPoint(0, 1) } };
    for (const auto &[image, hop] : hops) {
        Session session(Desktop::Kde6, { drawing(kde6(QRect(0, 0, 1024, 768))) });
        session.compositor.setPointer(image);
        QString error;
        QVERIFY2(session.begin(&error), qPrintable(error));
        const QPoint from(400, 300);
        QVERIFY(session.moved(from));
        QVERIFY(session.framed(1));
        session.compositor.setDrawnPlace(QPointF(from));
        const QPoint to = from + hop;
        // The still place is reported again and again before the frame comes (mutter 48's
        // cursor-only buffers come that fast), more often than the reader keeps places: the
        // frame is still found at the old one.
        for (int again = 0; again < 40; ++again)
            QVERIFY(session.moved(to));
        QVERIFY(session.framed(2));
        const Reading reading = readUnderPointer(session.reader);
        if (image == Pointer::CrossHair) {
            const QByteArray wanted = hex(PlayedCompositor::expectedColor(0, 2, to.x(), to.y()));
            const QByteArray shown = reading.read ? hex(reading.colorref) : "no reading";
            QVERIFY2(shown == wanted,
                QByteArray("a hop of " + QByteArray::number(hop.x()) + ", "
                    + QByteArray::number(hop.y())
                    + " away from the cross-hair drawn before it: " + shown + ", wanted " + wanted)
                    .constData());
            QCOMPARE(session.reader.whyUnreadable(), nullptr);
            // A move with no new frame onto an arm of the cross-hair as that frame shows it, at
            // the old place: none of its pixels is read.
            const QPoint onArm = from + QPoint(5, 0);
            QVERIFY(session.moved(onArm));
            const Reading armReading = readUnderPointer(session.reader);
            const QByteArray screen
                = hex(PlayedCompositor::expectedColor(0, 2, onArm.x(), onArm.y()));
            QVERIFY2(!armReading.read || hex(armReading.colorref) == screen,
                QByteArray("moved onto the arm drawn at the old place: read "
                    + hex(armReading.colorref) + ", the screen's is " + screen)
                    .constData());
        } else {
            QVERIFY2(!reading.read,
                QByteArray("a hop of " + QByteArray::number(hop.x()) + ", "
                    + QByteArray::number(hop.y()) + " onto the arrow drawn before it: read "
                    + hex(reading.colorref))
                    .constData());
        }
    }
}

void TestScreenCast::crossingIsNoFailure_data()
{
    QTest::addColumn<Desktop>("desktop");
    QTest::addColumn<std::vector<PlayedMonitor>>("monitors");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    // Whether the pointer rests where it came from for longer than the hold first.
    QTest::addColumn<bool>("rested");

    const QRect left(0, 0, 1024, 768);
    const QRect right(1024, 0, 1024, 768);
    using Monitors = std::vector<PlayedMonitor>;
    QTest::newRow("KDE, left to right") << Desktop::Kde << Monitors { kde(left), kde(right) }
                                        << QPoint(1000, 300) << QPoint(1100, 400) << false;
    QTest::newRow("KDE, right to left") << Desktop::Kde << Monitors { kde(left), kde(right) }
                                        << QPoint(1100, 400) << QPoint(1000, 300) << false;
    QTest::newRow("GNOME, out of a 150 % monitor into a 100 % one")
        << Desktop::Gnome << Monitors { gnome(left, 1.5), gnome(right) } << QPoint(900, 600)
        << QPoint(1200, 100) << false;
    QTest::newRow("GNOME, into a 150 % monitor out of a 100 % one")
        << Desktop::Gnome << Monitors { gnome(left, 1.5), gnome(right) } << QPoint(1200, 100)
        << QPoint(900, 600) << false;
    QTest::newRow("kwin 6.3, out of a 200 % monitor into a 100 % one")
        << Desktop::Kde6 << Monitors { kde6(left, 2.0), kde6(right) } << QPoint(500, 300)
        << QPoint(1500, 300) << false;
    // The hold begins at the leaving report, not at the one that brought the pointer there.
    QTest::newRow("KDE, left to right, after resting there past the hold")
        << Desktop::Kde << Monitors { kde(left), kde(right) } << QPoint(1000, 300)
        << QPoint(1100, 400) << true;
}

// The pointer moves to the neighbour, and the monitor it leaves says so frames before the one
// it enters says it is there (as streams do on a loaded machine). Meanwhile the reader holds:
// not ready, so the tick takes no reading and says nothing, the last reading staying shown;
// then the new monitor's pixel.
void TestScreenCast::crossingIsNoFailure()
{
    QFETCH(Desktop, desktop);
    QFETCH(std::vector<PlayedMonitor>, monitors);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, rested);

    Session session(desktop, monitors);
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    int leaving = -1;
    int entering = -1;
    QPoint place;
    QVERIFY(session.compositor.pixelUnder(from, &leaving, &place));
    QVERIFY(session.moved(from));
    QVERIFY(readUnderPointer(session.reader).read);
    if (rested)
        QTest::qWait(2500);

    session.compositor.placePointer(to);
    QVERIFY(session.compositor.pixelUnder(to, &entering, &place));
    // The reader holds for a second at least from when it takes the leaving report; on a
    // machine slow enough that the frames take longer, the later ones fall outside the hold.
    QElapsedTimer held;
    held.start();
    QVERIFY(session.taken(session.compositor.report(leaving) ? 1 : 0));
    for (int generation = 1; generation <= 5; ++generation) {
        QVERIFY(session.taken(session.compositor.sendFrame(leaving, generation)));
        const bool holding = held.elapsed() < 1000;
        QVERIFY2(!holding || !session.reader.ready(), "a crossing was taken for a failed read");
    }
    QCOMPARE(session.reader.whyUnreadable(), nullptr);

    QVERIFY(session.taken(session.compositor.report(entering) ? 1 : 0));
    QVERIFY(session.reader.ready());
    const Reading reading = readUnderPointer(session.reader);
    QVERIFY(reading.read);
    QCOMPARE(hex(reading.colorref),
        hex(PlayedCompositor::expectedColor(entering, 0, place.x(), place.y())));
}

// The pointer leaves every shared monitor (for one that is not shared): after the hold that a
// crossing gets, the cursor position fails, which the tick says once; nothing is made up.
void TestScreenCast::pointerOnNoSharedMonitor()
{
    Session session(Desktop::Kde, { kde(QRect(0, 0, 1024, 768)) });
    QString error;
    QVERIFY2(session.begin(&error), qPrintable(error));
    QVERIFY(session.moved(QPoint(1000, 300)));
    QVERIFY(readUnderPointer(session.reader).read);

    QElapsedTimer held;
    held.start();
    QVERIFY(session.moved(QPoint(1100, 300)));
    QVERIFY(!session.reader.ready());
    // A crossing held: nothing to say of it, however long.
    QCOMPARE(waitSaid(session.reader), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(session.reader.ready(), patience);
    // The hold is a crossing's, a second at least; a loaded machine only makes it longer.
    QVERIFY(held.elapsed() >= 1000);
    screen::Point position {};
    QVERIFY(!session.reader.cursorPosition(&position));
    QVERIFY(!readUnderPointer(session.reader).read);
    QCOMPARE(session.reader.whyUnreadable(), nullptr);
}

QTEST_GUILESS_MAIN(TestScreenCast)
#include "tst_screencast.moc"
