// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "sharing.h"

#include "screen.h"
#include "screencastportal_wayland.h"

#include <QGuiApplication>
#include <QWidget>

namespace sharing {

void ask(QWidget *window)
{
    // X11: nothing to ask, and nothing of D-Bus touched.
    if (!screen::throughScreenCast())
        return;
    // The portal shows its chooser over the window it is told of: an X window by its id
    // where Qt runs on Xwayland. Natively on Wayland the window would have to be exported
    // (xdg-foreign), which Qt 5.15 does not offer: the chooser then stands alone.
    QString parent;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        parent = QStringLiteral("x11:%1").arg(window->winId(), 0, 16);
    auto *portal = new ScreenCastPortal(window);
    portal->start(parent);
}

} // namespace sharing
