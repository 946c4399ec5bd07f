// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "displayscaling.h"
#include "platform/display.h"
#include "platform/output.h"
#include "platform/screen.h"
#include "platform/sharing.h"
#include "platform/termination.h"
#include "vorrel.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Qt ends a program whose display cannot be reached with a fatal message, abort() and a core
// dump, after warnings of its own ("could not connect to display", "Reinstalling the
// application may fix this problem"). While the application object is made, its messages are
// held back: a fatal one is that, and the program says so in one line of its own and ends;
// else they are given to Qt's handler as they came.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler qtHandler = nullptr;

void holdWhileStarting(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", display::unreachableSentence().c_str());
        std::_Exit(EXIT_FAILURE);
    }
    heldMessages.push_back(HeldMessage { type, QByteArray(context.category), text });
}

void startedWithDisplay()
{
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage &held : heldMessages)
        qt_message_output(held.type,
            QMessageLogContext(nullptr, 0, nullptr, held.category.constData()), held.text);
    heldMessages.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a descriptor: a closed standard output must not be taken by the
    // X connection or the export file.
    output::reserve();

    // Qt takes "-display" out of argv; the readings must come from the display it names.
    screen::useDisplayOf(argc, argv);
    enableDisplayScaling();
    qtHandler = qInstallMessageHandler(holdWhileStarting);
    QApplication app(argc, argv);
    startedWithDisplay();
    // Also at a logoff, where Windows ends the process right after Qt's aboutToQuit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &output::finish);
    termination::quitOnRequest();
    Vorrel window;
    // On Wayland the portal's chooser opens now, over the window; the window works while
    // the user decides, and there is no reading until the screen is shared.
    sharing::ask(&window);
    return app.exec();
}
