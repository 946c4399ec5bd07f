// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// How a Linux session's screen is read: X11's own requests or the desktop portal's screen
// cast, and whether what a portal offers is enough, decided without any compositor.
#include "platform/screencast.h"
#include "platform/screenreader_linux.h"

#include <QtTest>

// Decides from plain values how the screen would be read, so it runs on any machine. Each test
// slot runs once per row of the table that the matching _data slot builds, fetching columns by
// name, and no state passes between rows. The first test chains two functions: the environment's
// verdict is fed into the choice of reader. The metatype declaration lets the failure enum travel
// through such a table as a column.
Q_DECLARE_METATYPE(screencast::Failure)

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void reader_data();
    void reader();
    void xwaylandOutput_data();
    void xwaylandOutput();
    void portalOffer_data();
    void portalOffer();
};

void TestSession::reader_data()
{
    QTest::addColumn<QByteArray>("waylandDisplay"); // empty: unset
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<bool>("xReachable");
    QTest::addColumn<bool>("xwayland");
    QTest::addColumn<bool>("cast");

    QTest::newRow("an X11 session") << QByteArray() << QByteArray("x11") << true << false << false;
    QTest::newRow("an X server, nothing said")
        << QByteArray() << QByteArray() << true << false << false;
    // An X server answers here, yet the cast is expected: Xwayland knows only the windows of X
    // clients, not the whole desktop.
    QTest::newRow("Wayland, Qt on Xwayland")
        << QByteArray("wayland-0") << QByteArray("wayland") << true << true << true;
    QTest::newRow("Wayland, Qt native, no X server")
        << QByteArray("wayland-0") << QByteArray("wayland") << false << false << true;
    QTest::newRow("only XDG_SESSION_TYPE says Wayland, no X server")
        << QByteArray() << QByteArray("wayland") << false << false << true;
    QTest::newRow("only WAYLAND_DISPLAY says Wayland, no X server")
        << QByteArray("wayland-1") << QByteArray() << false << false << true;
    // The environment yields false in this row, so the xwayland flag alone has to lead to the
    // cast.
    QTest::newRow("Xwayland through sudo: the environment says nothing")
        << QByteArray() << QByteArray() << true << true << true;
    // The reverse case: the environment says Wayland, but a reachable server that is not Xwayland
    // is read directly.
    QTest::newRow("a rootful X server in a Wayland session")
        << QByteArray("wayland-0") << QByteArray("wayland") << true << false << false;
    QTest::newRow("no X server and no Wayland")
        << QByteArray() << QByteArray("tty") << false << false << false;
}

void TestSession::reader()
{
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(bool, xReachable);
    QFETCH(bool, xwayland);
    QFETCH(bool, cast);

    // An empty QByteArray still gives a non-null pointer to "", so empty cells are turned into
    // null, which is what getenv returns for an unset variable.
    const bool wayland = screen::waylandEnvironment(
        waylandDisplay.isEmpty() ? nullptr : waylandDisplay.constData(),
        sessionType.isEmpty() ? nullptr : sessionType.constData());
    QCOMPARE(screen::throughScreenCast(wayland, xReachable, xwayland), cast);
}

void TestSession::xwaylandOutput_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("xwayland");
    QTest::newRow("XWAYLAND0") << QByteArray("XWAYLAND0") << true;
    QTest::newRow("XWAYLAND12") << QByteArray("XWAYLAND12") << true;
    QTest::newRow("a real output") << QByteArray("HDMI-1") << false;
    QTest::newRow("Xvfb's") << QByteArray("screen") << false;
    // One character short of the prefix, so a comparison must not accept a partial match.
    QTest::newRow("cut short") << QByteArray("XWAYLAN") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSession::xwaylandOutput()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, xwayland);
    // RandR's names are counted, not ended by a zero.
    QCOMPARE(screen::xwaylandOutput(name.constData(), name.size()), xwayland);
}

void TestSession::portalOffer_data()
{
    // Both columns are bit sets. Sources: 1 is monitors, 2 is windows. Pointers: 1 is hidden, 2 is
    // embedded, 4 is metadata.
    QTest::addColumn<uint>("sourceTypes");
    QTest::addColumn<uint>("cursorModes");
    QTest::addColumn<bool>("enough");
    QTest::addColumn<screencast::Failure>("failure");
    // GNOME and KDE offer monitors and windows (3), and hidden, embedded and metadata (7).
    QTest::newRow("GNOME's portal") << 3u << 7u << true << screencast::Failure::NoScreenCast;
    QTest::newRow("monitors and metadata only")
        << 1u << 4u << true << screencast::Failure::NoScreenCast;
    // wlroots' portal: hidden and embedded pointers only.
    QTest::newRow("no metadata cursor mode")
        << 1u << 3u << false << screencast::Failure::NoPointerPosition;
    QTest::newRow("windows only") << 2u << 7u << false << screencast::Failure::NoMonitorSource;
    // Both needs are unmet here, and the missing monitor is the one reported.
    QTest::newRow("nothing offered") << 0u << 0u << false << screencast::Failure::NoMonitorSource;
}

void TestSession::portalOffer()
{
    QFETCH(uint, sourceTypes);
    QFETCH(uint, cursorModes);
    QFETCH(bool, enough);
    QFETCH(screencast::Failure, failure);

    // No refused row expects this starting value, so a refusal that leaves the reason unset fails
    // the comparison below. Accepted rows expect it to be still there.
    screencast::Failure said = screencast::Failure::NoScreenCast;
    QCOMPARE(screencast::offersEnough(sourceTypes, cursorModes, &said), enough);
    QCOMPARE(said, failure);
    // What is missing is named to the user.
    if (!enough) {
        // Refused rows carry one of two failures, so one condition is enough to pick the words to
        // look for.
        const std::string sentence = screencast::sentence(said);
        QVERIFY(sentence.find(failure == screencast::Failure::NoPointerPosition
                        ? "Metadata cursor mode"
                        : "cannot share a monitor")
            != std::string::npos);
    }
}

// No application object is created, so the test needs no display.
QTEST_APPLESS_MAIN(TestSession)
#include "tst_session.moc"
