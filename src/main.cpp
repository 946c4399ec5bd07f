// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "displayscaling.h"
#include "platform/output.h"
#include "platform/screen.h"
#include "platform/sharing.h"
#include "platform/termination.h"
#include "vorrel.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything opens a descriptor: a closed standard output must not be taken by the
    // X connection or the export file.
    output::reserve();

    // Qt takes "-display" out of argv; the readings must come from the display it names.
    screen::useDisplayOf(argc, argv);
    enableDisplayScaling();
    QApplication app(argc, argv);
    // Also at a logoff, where Windows ends the process right after Qt's aboutToQuit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &output::finish);
    termination::quitOnRequest();
    Vorrel window;
    // On Wayland the portal's chooser opens now, over the window; the window works while
    // the user decides, and there is no reading until the screen is shared.
    sharing::ask(&window);
    return app.exec();
}
