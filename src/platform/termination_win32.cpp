// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Console control events: the system calls the handler on a thread of its own. Ctrl+C and
// Ctrl+Break ask the event loop to quit and are handled; for the close of the console the
// process ends as soon as the handler returns, so it waits until the event loop has ended
// and the lines are written (the system allows it a few seconds).
#include "termination.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace {

HANDLE ended = nullptr; // set once the event loop has ended

BOOL WINAPI onConsoleEvent(DWORD event)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        WaitForSingleObject(ended, 4000);
    return TRUE;
}

} // namespace

namespace termination {

void quitOnRequest()
{
    ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { SetEvent(ended); });
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

} // namespace termination
