// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Signals through a self-pipe: the handler only writes a byte, and the event loop, woken by
// a QSocketNotifier on the other end, quits. Nothing else may be called in a handler.
#include "termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int wakeUp[2] = { -1, -1 };

void onSignal(int)
{
    const int saved = errno;
    const char byte = 0;
    // Non-blocking: a pipe already full has woken the loop anyway.
    (void)!write(wakeUp[1], &byte, 1);
    errno = saved;
}

} // namespace

namespace termination {

void quitOnRequest()
{
    if (pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier
        = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        while (read(wakeUp[0], bytes, sizeof bytes) > 0) { }
        // Ends every event loop, the name prompt's too, as closing the window would.
        QCoreApplication::quit();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

} // namespace termination
