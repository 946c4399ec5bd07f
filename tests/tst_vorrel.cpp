// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The main window and its sampling tick, on a screen double.
#include "colorcases.h"
#include "window_fixture.h"

#include <QMessageBox>
#include <QShortcut>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The step of a reading that the screen double makes fail.
enum class FailingStep { Cursor, Acquire, Read };
Q_DECLARE_METATYPE(FailingStep)

class TestVorrel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void beforeTheFirstTick();
    void layout();
    void shortcuts();
    void theTimerRunsTheTick();
    void tick_data();
    void tick();
    void sameColourWrittenEveryTick();
    void repeatedReadingLeavesTheSwatchAlone();
    void positionPassedUnchanged();
    void failedRead_data();
    void failedRead();
    void refusingSessionIsExplainedOnce();
    void screenNotReadyTakesNoReading();
    void longWaitIsExplainedOnce();
    void stalledReaderHoldsTheTick();
};

void TestVorrel::init()
{
    screenDouble::reset();
}

// The constructor starts the timer, but no tick may run before it has returned: the labels
// and the swatch show their first texts until the event loop turns.
void TestVorrel::beforeTheFirstTick()
{
    screenDouble::state().colorref = 0x00EBCE87;
    Vorrel window;
    Parts parts(&window);

    QCOMPARE(screenDouble::calls().cursor, 0);
    QCOMPARE(screenDouble::calls().read, 0);
    QCOMPARE(parts.lbl1->text(), QStringLiteral("rgb(0, 0, 0)"));
    QCOMPARE(parts.lbl2->text(), QStringLiteral("#000000"));
    QCOMPARE(parts.frm->styleSheet(), QStringLiteral("QWidget { background-color: #000000 }"));
    QVERIFY(window.isVisible());
    QVERIFY(parts.timer->isActive());
    QCOMPARE(parts.timer->interval(), 0);
}

void TestVorrel::layout()
{
    Vorrel window;
    Parts parts(&window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Vantil"));
    QCOMPARE(window.geometry(), QRect(300, 300, 270, 130));
    QCOMPARE(window.minimumSize(), QSize(270, 130));
    QCOMPARE(window.maximumSize(), QSize(270, 130));
    QVERIFY(!window.parentWidget());

    QCOMPARE(parts.frm->geometry(), QRect(140, 5, 120, 120));
    QCOMPARE(parts.frm->frameShape(), QFrame::NoFrame);
    QCOMPARE(parts.lbl1->geometry(), QRect(10, 10, 150, 20));
    QCOMPARE(parts.lbl2->geometry(), QRect(30, 50, 150, 20));
    for (QLabel *label : { parts.lbl1, parts.lbl2 }) {
        QCOMPARE(label->font().family(), QStringLiteral("Arial"));
        QCOMPARE(label->font().pointSize(), 12);
    }

    // The button is moved, never sized: it keeps its size hint and the default font.
    QCOMPARE(parts.btn->text(), QStringLiteral("Help"));
    QCOMPARE(parts.btn->pos(), QPoint(25, 90));
    QCOMPARE(parts.btn->size(), parts.btn->sizeHint());
    QCOMPARE(parts.btn->font(), QApplication::font(parts.btn));

    // Labels lie above the swatch, which they overlap.
    const QObjectList children = window.children();
    QVERIFY(children.indexOf(parts.frm) < children.indexOf(parts.lbl1));
}

void TestVorrel::shortcuts()
{
    Vorrel window;
    QStringList keys;
    for (QShortcut *shortcut : window.findChildren<QShortcut *>()) {
        QCOMPARE(shortcut->context(), Qt::WindowShortcut);
        QVERIFY(shortcut->autoRepeat());
        keys << shortcut->key().toString();
    }
    QCOMPARE(keys, (QStringList { QStringLiteral("C"), QStringLiteral("S"), QStringLiteral("E") }));
}

void TestVorrel::theTimerRunsTheTick()
{
    screenDouble::state().colorref = 0x00EBCE87;
    Vorrel window;
    Parts parts(&window);
    Capture out(STDOUT_FILENO);

    QTRY_VERIFY(screenDouble::calls().read >= 3);
    QCOMPARE(parts.lbl2->text(), QStringLiteral("#87ceeb"));
    // Each tick holds the screen only for its read.
    QCOMPARE(screenDouble::calls().release, screenDouble::calls().acquire);
    QVERIFY(out.take().startsWith("rgb(135,206,235)\n#87ceeb\n"));
}

void TestVorrel::tick_data()
{
    addColorCases();
}

void TestVorrel::tick()
{
    QFETCH(quint32, colorref);
    QFETCH(QString, rgb);
    QFETCH(QString, hex);

    Vorrel window;
    Parts parts(&window);
    screenDouble::state().colorref = colorref;

    Capture out(STDOUT_FILENO);
    window.takeColor();
    const QByteArray written = out.take();

    QCOMPARE(written, (rgb + QLatin1Char('\n') + hex + QLatin1Char('\n')).toLatin1());
    QCOMPARE(parts.lbl1->text(), rgb);
    QCOMPARE(parts.lbl2->text(), hex);
    QCOMPARE(parts.frm->styleSheet(), QStringLiteral("QWidget { background-color: %1 }").arg(hex));
    QCOMPARE(screenDouble::calls().cursor, 1);
    QCOMPARE(screenDouble::calls().acquire, 1);
    QCOMPARE(screenDouble::calls().read, 1);
    QCOMPARE(screenDouble::calls().release, 1);
}

void TestVorrel::sameColourWrittenEveryTick()
{
    Vorrel window;
    screenDouble::state().colorref = 0x00228B22;
    Capture out(STDOUT_FILENO);
    for (int i = 0; i < 3; ++i)
        window.takeColor();
    QCOMPARE(out.take(), QByteArray("rgb(34,139,34)\n#228b22\n").repeated(3));
}

// Counts the events that a restyle and a repaint of a widget send it.
class RepaintCounter : public QObject
{
public:
    explicit RepaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;
    int styleChanges = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        else if (event->type() == QEvent::StyleChange)
            ++styleChanges;
        return false;
    }
};

// A reading equal to the one shown still writes its two lines, but neither restyles nor
// repaints the swatch; a changed one does both.
void TestVorrel::repeatedReadingLeavesTheSwatchAlone()
{
    Vorrel window;
    Parts parts(&window);
    parts.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();

    struct Step
    {
        quint32 colorref;
        bool repaints;
    };
    const Step steps[] = { { 0x00228B22, true }, { 0x00228B22, false }, { 0x00228B22, false },
        { 0xFF228B22, false }, { 0x00EBCE87, true }, { 0x00228B22, true } };
    for (const Step &step : steps) {
        screenDouble::state().colorref = step.colorref;
        RepaintCounter counter(parts.frm);
        Capture out(STDOUT_FILENO);
        window.takeColor();
        QApplication::processEvents();
        const QByteArray written = out.take();
        const QString hex = parts.lbl2->text();

        QCOMPARE(written.count('\n'), 2);
        QVERIFY(written.endsWith(hex.toLatin1() + '\n'));
        QCOMPARE(
            parts.frm->styleSheet(), QStringLiteral("QWidget { background-color: %1 }").arg(hex));
        QCOMPARE(counter.styleChanges > 0, step.repaints);
        QCOMPARE(counter.paints > 0, step.repaints);
    }
}

// No clamping and no conversion between the cursor read and the pixel read.
void TestVorrel::positionPassedUnchanged()
{
    Vorrel window;
    Capture out(STDOUT_FILENO);
    const QPoint positions[] = { { 0, 0 }, { 1919, 1079 }, { -1280, 40 }, { 5000, -3 } };
    for (const QPoint &p : positions) {
        screenDouble::state().x = p.x();
        screenDouble::state().y = p.y();
        window.takeColor();
        QCOMPARE(QPoint(screenDouble::calls().readX, screenDouble::calls().readY), p);
    }
}

void TestVorrel::failedRead_data()
{
    QTest::addColumn<FailingStep>("step");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("cursor") << FailingStep::Cursor << QByteArray("cannot read the cursor position");
    QTest::newRow("screen") << FailingStep::Acquire
                            << QByteArray("cannot open the screen for reading");
    QTest::newRow("pixel") << FailingStep::Read
                           << QByteArray("cannot read the screen pixel under the cursor");
}

// A read that fails shows no colour at all (a failed GetPixel would otherwise read as white),
// writes nothing, and is reported once for the whole run of failures.
void TestVorrel::failedRead()
{
    QFETCH(FailingStep, step);
    QFETCH(QByteArray, message);

    Vorrel window;
    Parts parts(&window);
    screenDouble::state().colorref = 0x00EBCE87;
    {
        Capture out(STDOUT_FILENO);
        window.takeColor();
    }

    screenDouble::State &state = screenDouble::state();
    state.colorref = 0xFFFFFFFF;
    state.cursorFails = step == FailingStep::Cursor;
    state.acquireFails = step == FailingStep::Acquire;
    state.readFails = step == FailingStep::Read;
    Capture out(STDOUT_FILENO);
    Capture err(STDERR_FILENO);
    for (int i = 0; i < 50; ++i)
        window.takeColor();
    const QByteArray said = err.take();

    QCOMPARE(out.take(), QByteArray());
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.contains(message), said.constData());
    QCOMPARE(parts.lbl1->text(), QStringLiteral("rgb(135,206,235)"));
    QCOMPARE(parts.lbl2->text(), QStringLiteral("#87ceeb"));
    QCOMPARE(parts.frm->styleSheet(), QStringLiteral("QWidget { background-color: #87ceeb }"));
    QCOMPARE(screenDouble::calls().release,
        screenDouble::calls().acquire - (step == FailingStep::Acquire ? 50 : 0));

    // Once reads work again, sampling goes on; a later failure is reported again.
    state = screenDouble::State();
    Capture again(STDOUT_FILENO);
    window.takeColor();
    QCOMPARE(again.take(), QByteArray("rgb(0,0,0)\n#000000\n"));
    state.readFails = true;
    Capture errAgain(STDERR_FILENO);
    window.takeColor();
    window.takeColor();
    QCOMPARE(errAgain.take().count('\n'), 1);
}

// A session that lets no program read the screen (Wayland): the first failure says why, on
// standard error and in one modeless message at the window, and no colour is made up; a later
// run of failures for that reason says nothing more, where one with no reason is reported as
// any other, and neither at the window.
void TestVorrel::refusingSessionIsExplainedOnce()
{
    const char why[] = "This session does not let programs read the screen. Log in to another.";
    Vorrel window;
    Parts parts(&window);
    screenDouble::State &state = screenDouble::state();
    state.readFails = true;
    state.whyUnreadable = why;

    Capture out(STDOUT_FILENO);
    Capture err(STDERR_FILENO);
    for (int i = 0; i < 50; ++i)
        window.takeColor();
    QCOMPARE(err.take(), QByteArray("vantil: ") + why + '\n');
    QCOMPARE(out.take(), QByteArray());
    QCOMPARE(parts.lbl2->text(), QStringLiteral("#000000"));

    const auto boxes = window.findChildren<QMessageBox *>();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0)->windowTitle(), QStringLiteral("Vantil"));
    QCOMPARE(boxes.at(0)->text(), QString::fromLatin1(why));
    QVERIFY(boxes.at(0)->isVisible());
    QCOMPARE(boxes.at(0)->windowModality(), Qt::NonModal);

    state.readFails = false;
    state.colorref = 0x00EBCE87;
    {
        Capture sampled(STDOUT_FILENO);
        window.takeColor();
        QCOMPARE(sampled.take(), QByteArray("rgb(135,206,235)\n#87ceeb\n"));
    }
    state.readFails = true;
    {
        Capture errAgain(STDERR_FILENO);
        for (int i = 0; i < 50; ++i)
            window.takeColor();
        QCOMPARE(errAgain.take(), QByteArray());
        QCOMPARE(window.findChildren<QMessageBox *>().size(), 1);
    }
    state.readFails = false;
    window.takeColor();
    state.readFails = true;
    state.whyUnreadable = nullptr;
    {
        Capture errUnexplained(STDERR_FILENO);
        for (int i = 0; i < 50; ++i)
            window.takeColor();
        QCOMPARE(errUnexplained.take(),
            QByteArray("vantil: cannot read the screen pixel under the cursor; the last colour "
                       "stays shown\n"));
        QCOMPARE(window.findChildren<QMessageBox *>().size(), 1);
    }

    // A new reason (sharing allowed, then ended) is said too, once, also within a run of
    // failures.
    const char ended[] = "Sharing has ended.";
    state.whyUnreadable = ended;
    Capture errEnded(STDERR_FILENO);
    for (int i = 0; i < 50; ++i)
        window.takeColor();
    QCOMPARE(errEnded.take(), QByteArray("vantil: ") + ended + '\n');
    QCOMPARE(window.findChildren<QMessageBox *>().size(), 2);
}

// While the user is still choosing what to share, the tick takes no reading and nothing
// has failed; once the screen is there, readings come.
void TestVorrel::screenNotReadyTakesNoReading()
{
    Vorrel window;
    Parts parts(&window);
    screenDouble::State &state = screenDouble::state();
    state.ready = false;
    state.colorref = 0x00EBCE87;

    Capture out(STDOUT_FILENO);
    Capture err(STDERR_FILENO);
    for (int i = 0; i < 50; ++i)
        window.takeColor();
    QCOMPARE(screenDouble::calls().cursor, 0);
    QCOMPARE(parts.lbl2->text(), QStringLiteral("#000000"));

    state.ready = true;
    window.takeColor();
    QCOMPARE(out.take(), QByteArray("rgb(135,206,235)\n#87ceeb\n"));
    QCOMPARE(err.take(), QByteArray());
    QVERIFY(window.findChildren<QMessageBox *>().isEmpty());

    // The screen goes out of reach between the check and the read: no failure either, and
    // the last reading stays.
    Capture outGone(STDOUT_FILENO);
    Capture errGone(STDERR_FILENO);
    state.readUnreadies = true;
    window.takeColor();
    QVERIFY(!state.ready);
    state.readUnreadies = false;
    for (int i = 0; i < 10; ++i)
        window.takeColor();
    QCOMPARE(parts.lbl2->text(), QStringLiteral("#87ceeb"));
    state.ready = true;
    state.colorref = 0x00123456;
    window.takeColor();
    QCOMPARE(outGone.take(), QByteArray("rgb(86,52,18)\n#563412\n"));
    QCOMPARE(errGone.take(), QByteArray());
}

// Ticks for ms milliseconds at least, or until a message is shown at the window.
static qint64 tickUntilToldOr(Vorrel *window, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    const int told = window->findChildren<QMessageBox *>().size();
    while (clock.elapsed() < ms && window->findChildren<QMessageBox *>().size() == told)
        window->takeColor();
    return clock.elapsed();
}

// A reader that waits for the desktop with the pointer on a screen it reads (kwin not yet
// showing whether it draws the pointer in) takes no reading and has not failed, but a user
// left for seconds at a colour that does not change is told why: once, 2 s into the wait, on
// standard error and at the window. The wait runs from the first tick that gives a reason
// (not from the start, the user perhaps choosing what to share till then) and from the last
// reading; a reason said is not said again straight after itself, a new one is.
void TestVorrel::longWaitIsExplainedOnce()
{
    const char atEdge[] = "No colour is picked at the edge. Move the pointer away from it.";
    const char noPicture[] = "The monitor sends no picture.";
    Vorrel window;
    Parts parts(&window);
    screenDouble::State &state = screenDouble::state();
    state.ready = false;
    state.colorref = 0x00EBCE87;
    const auto told = [&] { return window.findChildren<QMessageBox *>().size(); };

    {
        Capture err(STDERR_FILENO);
        tickUntilToldOr(&window, 2100);
        QCOMPARE(err.take(), QByteArray());
    }
    {
        Capture err(STDERR_FILENO);
        state.whyWaiting = atEdge;
        QVERIFY(tickUntilToldOr(&window, 20000) >= 2000);
        for (int i = 0; i < 100; ++i)
            window.takeColor();
        QCOMPARE(err.take(), QByteArray("vantil: ") + atEdge + '\n');
    }
    const auto boxes = window.findChildren<QMessageBox *>();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0)->text(), QString::fromLatin1(atEdge));
    QCOMPARE(boxes.at(0)->windowModality(), Qt::NonModal);
    QCOMPARE(screenDouble::calls().cursor, 0);
    QCOMPARE(parts.lbl2->text(), QStringLiteral("#000000"));

    // A reading, then the same wait: said already.
    {
        Capture out(STDOUT_FILENO);
        Capture err(STDERR_FILENO);
        state.ready = true;
        window.takeColor();
        state.ready = false;
        tickUntilToldOr(&window, 2500);
        QCOMPARE(out.take(), QByteArray("rgb(135,206,235)\n#87ceeb\n"));
        QCOMPARE(err.take(), QByteArray());
        QCOMPARE(told(), 1);
    }
    // Another reason, the wait long already: said at once.
    {
        Capture err(STDERR_FILENO);
        state.whyWaiting = noPicture;
        window.takeColor();
        QCOMPARE(err.take(), QByteArray("vantil: ") + noPicture + '\n');
        QCOMPARE(told(), 2);
    }
    // A reading starts the wait anew: the first reason again, 2 s after it.
    {
        Capture err(STDERR_FILENO);
        state.ready = true;
        window.takeColor();
        state.ready = false;
        state.whyWaiting = atEdge;
        QVERIFY(tickUntilToldOr(&window, 20000) >= 2000);
        QCOMPARE(err.take(), QByteArray("vantil: ") + atEdge + '\n');
        QCOMPARE(told(), 3);
    }
}

// A reader that is not reading (a full pipe): the tick takes no reading at all, so the
// screen is not asked, the labels hold and nothing waits; once it reads again, sampling
// goes on, and what it gets is whole pairs.
void TestVorrel::stalledReaderHoldsTheTick()
{
    Vorrel window;
    Parts parts(&window);
    screenDouble::state().colorref = 0x00EBCE87;

    int pipeFds[2];
    QCOMPARE(pipe(pipeFds), 0);
    // Filled through a non-blocking write end, then made blocking again, as a pipe from the
    // shell is: the program never changes it.
    QCOMPARE(fcntl(pipeFds[1], F_SETFL, O_NONBLOCK), 0);
    const QByteArray page(4096, 'x');
    while (write(pipeFds[1], page.constData(), std::size_t(page.size())) > 0) { }
    QCOMPARE(errno, EAGAIN);
    QCOMPARE(fcntl(pipeFds[1], F_SETFL, 0), 0);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(pipeFds[1], STDOUT_FILENO);

    for (int i = 0; i < 20; ++i)
        window.takeColor();
    const int cursorReads = screenDouble::calls().cursor;
    const QString heldText = parts.lbl1->text();

    // The reader reads everything.
    QCOMPARE(fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
    char buffer[4096];
    while (read(pipeFds[0], buffer, sizeof buffer) > 0) { }
    window.takeColor();
    window.takeColor();
    const int readsAfter = screenDouble::calls().cursor;
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(pipeFds[1]);
    QByteArray got;
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        got.append(buffer, int(n));
    close(pipeFds[0]);

    QCOMPARE(cursorReads, 0);
    QCOMPARE(heldText, QStringLiteral("rgb(0, 0, 0)"));
    QCOMPARE(readsAfter, 2);
    QCOMPARE(parts.lbl1->text(), QStringLiteral("rgb(135,206,235)"));
    QCOMPARE(got, QByteArray("rgb(135,206,235)\n#87ceeb\n").repeated(2));
}

QTEST_MAIN(TestVorrel)
#include "tst_vorrel.moc"
