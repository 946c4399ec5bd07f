#include "displayscaling.h"
#include "platform/output.h"
#include "vorrel.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything opens a descriptor: a closed standard output must not be taken by the
    // X connection or the export file.
    output::reserve();

    enableDisplayScaling();
    QApplication app(argc, argv);
    Vorrel window;
    return app.exec();
}
