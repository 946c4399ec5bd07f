// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// What one tick costs, against what it must cost. Run on an X display (bench/run.sh makes
// one); prints medians over many single ticks, in microseconds:
//   (a) the platform's limit: the cursor read and the 1 x 1 pixel read alone
//   (b) the program's tick: takeColor on a shown main window, the cursor still, so that the
//       reading is the one shown and nothing is repainted
//   (b') the same with the cursor moved between two colours before each tick (untimed), so
//       that every reading restyles and repaints the swatch
//   (c) Qt's usual route to the same reading: QCursor::pos() and QScreen::grabWindow
//   (d) the least tick the program's steps allow, written plainly here, in a window laid
//       out like the main window, with its repaint
//   (e) the swatch's style sheet set alone, as every tick must, with its repaint
// The colour lines of (b) and (d) go to a file; (b) is measured again with them going to
// /dev/null and into a pipe whose reader keeps up, each with the readings a second that
// its cost allows.
#include "platform/screen.h"
#include "vorrel.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// prepare, if given, runs before each tick, outside the time taken.
double medianMicroseconds(
    const std::function<void()> &tick, int ticks, const std::function<void()> &prepare = nullptr)
{
    for (int i = 0; i < ticks / 10; ++i)
        tick();
    std::vector<double> times;
    times.reserve(std::size_t(ticks));
    for (int i = 0; i < ticks; ++i) {
        if (prepare)
            prepare();
        const auto start = std::chrono::steady_clock::now();
        tick();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(times.begin(), times.begin() + ticks / 2, times.end());
    return times[std::size_t(ticks / 2)];
}

std::uint32_t readUnderCursor()
{
    screen::Point position {};
    std::uint32_t colorref = 0;
    screen::readUnderCursor(&position, &colorref);
    return colorref;
}

// The main window's layout, with nothing of the program's own in it.
class PlainWindow : public QWidget
{
public:
    PlainWindow()
    {
        frm = new QFrame(this);
        frm->setGeometry(140, 5, 120, 120);
        lbl1 = new QLabel(QStringLiteral("rgb(0, 0, 0)"), this);
        lbl1->setGeometry(10, 10, 150, 20);
        lbl1->setFont(QFont(QStringLiteral("Arial"), 12));
        lbl2 = new QLabel(QStringLiteral("#000000"), this);
        lbl2->setGeometry(30, 50, 150, 20);
        lbl2->setFont(QFont(QStringLiteral("Arial"), 12));
        (new QPushButton(QStringLiteral("Help"), this))->move(25, 90);
        setGeometry(300, 300, 270, 130);
        show();
    }

    void tick()
    {
        const std::uint32_t v = readUnderCursor();
        const int red = v & 0xff, green = v >> 8 & 0xff, blue = v >> 16 & 0xff;
        const QString rgb = QStringLiteral("rgb(%1,%2,%3)").arg(red).arg(green).arg(blue);
        const QColor color(red, green, blue);
        const QString hex = QString::asprintf("#%02x%02x%02x", red, green, blue);
        std::printf("%s\n%s\n", qPrintable(rgb), qPrintable(hex));
        frm->setStyleSheet(QStringLiteral("QWidget { background-color: %1 }").arg(color.name()));
        lbl1->setText(rgb);
        lbl2->setText(hex);
    }

    QFrame *frm;
    QLabel *lbl1;
    QLabel *lbl2;
};

} // namespace

int main(int argc, char *argv[])
{
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 5000;

    // Results go to the real standard output; the colour lines to a file in its place.
    FILE *report = fdopen(dup(STDOUT_FILENO), "w");
    QTemporaryFile lines;
    lines.open();
    dup2(lines.handle(), STDOUT_FILENO);

    QApplication app(argc, argv);

    const double a = medianMicroseconds([] { readUnderCursor(); }, ticks);

    Vorrel window;
    window.findChild<QTimer *>()->stop(); // the loop below is the timer
    QCoreApplication::processEvents();
    const auto tick = [&] {
        window.takeColor();
        QCoreApplication::processEvents();
    };
    const double b = medianMicroseconds(tick, ticks);
    // Two places of the root's gradient, far apart: every reading differs from the last.
    // QCursor::setPos flushes the warp, and the X server takes it before our next query.
    const QPoint places[] = { QPoint(60, 40), QPoint(960, 720) };
    int place = 0;
    const QPoint rest = QCursor::pos();
    const double bMoving
        = medianMicroseconds(tick, ticks, [&] { QCursor::setPos(places[place++ % 2]); });
    QCursor::setPos(rest);

    std::fflush(stdout);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    const double bNull = medianMicroseconds(tick, ticks);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 1;
    std::thread reader([&] {
        char buffer[65536];
        while (read(pipeFds[0], buffer, sizeof buffer) > 0) { }
    });
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[1]);
    const double bPipe = medianMicroseconds(tick, ticks);
    dup2(devNull, STDOUT_FILENO); // the pipe's last writer gone: the reader ends
    reader.join();
    dup2(lines.handle(), STDOUT_FILENO);
    window.hide();

    const double c = medianMicroseconds(
        [] {
            const QPoint position = QCursor::pos();
            QScreen *screen = QGuiApplication::screenAt(position);
            if (!screen)
                screen = QGuiApplication::primaryScreen();
            const QImage image = screen->grabWindow(0, position.x(), position.y(), 1, 1).toImage();
            volatile QRgb pixel = image.pixel(0, 0);
            (void)pixel;
        },
        ticks);

    PlainWindow plain;
    QCoreApplication::processEvents();
    const double d = medianMicroseconds(
        [&] {
            plain.tick();
            QCoreApplication::processEvents();
        },
        ticks);

    int n = 0;
    const double e = medianMicroseconds(
        [&] {
            plain.frm->setStyleSheet(n++ % 2
                    ? QStringLiteral("QWidget { background-color: #87ceeb }")
                    : QStringLiteral("QWidget { background-color: #228b22 }"));
            QCoreApplication::processEvents();
        },
        ticks);

    std::fflush(stdout);
    std::fprintf(report, "median over %d ticks, microseconds per tick\n", ticks);
    std::fprintf(report, "  (a) platform limit: cursor + 1x1 pixel read   %9.1f\n", a);
    std::fprintf(report, "  (a) as a rate: bare read pairs a second       %9.0f\n", 1e6 / a);
    std::fprintf(report, "  (b) the program's tick, cursor still          %9.1f\n", b);
    std::fprintf(report, "  (b') the program's tick, colour changing      %9.1f\n", bMoving);
    std::fprintf(report, "  (c) Qt's route: QCursor::pos + grabWindow     %9.1f\n", c);
    std::fprintf(report, "  (d) the least tick, written plainly           %9.1f\n", d);
    std::fprintf(report, "  (e) the swatch's style sheet alone, repainted %9.1f\n", e);
    std::fprintf(report,
        "the program's tick (cursor still) by where its lines go: us, and "
        "readings a second\n");
    std::fprintf(
        report, "  into a file                                   %9.1f %9.0f\n", b, 1e6 / b);
    std::fprintf(report, "  into /dev/null                                %9.1f %9.0f\n", bNull,
        1e6 / bNull);
    std::fprintf(report, "  into a pipe whose reader keeps up             %9.1f %9.0f\n", bPipe,
        1e6 / bPipe);
    std::fprintf(report, "ratios\n");
    std::fprintf(report, "  b'/d what the program adds to the least tick  %9.2f\n", bMoving / d);
    std::fprintf(report, "  b/b' an unchanged reading against a new one   %9.2f\n", b / bMoving);
    std::fprintf(report, "  c/a  what the platform layer saves over Qt's  %9.2f\n", c / a);
    std::fprintf(report, "  b/a  the tick against the platform's limit    %9.2f\n", b / a);
    std::fprintf(report, "  e/a  the style sheet against the two reads    %9.2f\n", e / a);
    std::fclose(report);
    return 0;
}
