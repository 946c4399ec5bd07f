// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// A window of known pixels over each whole screen, for the tests that read the screen of a
// Wayland desktop: screen n is painted in four upright stripes, each a quarter of its width,
// in the colours of row n below (cycling). Run with QT_QPA_PLATFORM=wayland; it prints
// "shown" once every window is mapped.
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

const char *const stripes[][4] = {
    { "#87ceeb", "#228b22", "#ff8000", "#0080ff" },
    { "#abcdef", "#050a0f", "#ffffff", "#563412" },
};

class Canvas : public QWidget
{
public:
    explicit Canvas(int row)
        : colours(stripes[row % 2])
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int quarter = width() / 4;
        for (int i = 0; i < 4; ++i) {
            painter.fillRect(i * quarter, 0, i == 3 ? width() - 3 * quarter : quarter, height(),
                QColor(QLatin1String(colours[i])));
        }
    }

private:
    const char *const *colours;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        auto *canvas = new Canvas(i); // lives until the program ends
        canvas->setWindowTitle(QStringLiteral("canvas %1").arg(i));
        // A native window first, so that it can be put on its screen before it is shown.
        canvas->winId();
        canvas->windowHandle()->setScreen(screens.at(i));
        // Qt 5.15 on Wayland may go on showing a window in the buffer it drew at the scale of
        // a monitor it passed on its way (seen: twice its size on the unscaled neighbour of a
        // monitor at 150 %); painted anew once it is on its screen, it is shown as it is.
        QObject::connect(canvas->windowHandle(), &QWindow::screenChanged, canvas,
            [canvas] { canvas->update(); });
        canvas->setGeometry(screens.at(i)->geometry());
        canvas->showFullScreen();
    }
    QTimer::singleShot(500, [] {
        for (QWidget *canvas : QApplication::topLevelWidgets())
            canvas->repaint();
        std::printf("shown\n");
        std::fflush(stdout);
    });
    return app.exec();
}
