// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "displayscaling.h"

#include <QGuiApplication>

void enableDisplayScaling()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // The exact factor: Qt 5's default rounds 1.25 down to 1 and leaves the fonts at 125 %
    // in a layout at 100 %, which clips them, and 1.5 up to 2.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}
