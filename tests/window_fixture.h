// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// What the window tests share: the main window's parts found by their place among its
// children, and a capture of standard output or standard error.
#ifndef VANTIL_TESTS_WINDOW_FIXTURE_H
#define VANTIL_TESTS_WINDOW_FIXTURE_H

#include "screen_double.h"
#include "vorrel.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

// The main window's members, found by their object names.
struct Parts
{
    explicit Parts(Vorrel *window)
        : frm(child<QFrame>(window, "frm"))
        , lbl1(child<QLabel>(window, "lbl1"))
        , lbl2(child<QLabel>(window, "lbl2"))
        , btn(child<QPushButton>(window, "btn"))
        , timer(child<QTimer>(window, "timer"))
    {
    }

    template<typename T>
    static T *child(QObject *parent, const char *name)
    {
        return parent->findChild<T *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }

    QFrame *frm = nullptr;
    QLabel *lbl1 = nullptr;
    QLabel *lbl2 = nullptr;
    QPushButton *btn = nullptr;
    QTimer *timer = nullptr;
};

// Sends one of the standard descriptors into a file while it lives. The test's own output
// goes on to the real descriptor once the capture has ended.
class Capture
{
public:
    explicit Capture(int descriptor)
        : fd(descriptor)
    {
        std::fflush(stream());
        file.open();
        saved = dup(fd);
        dup2(file.handle(), fd);
    }

    ~Capture() { end(); }

    // All that was written since the capture began; ends it.
    QByteArray take()
    {
        end();
        file.seek(0);
        return file.readAll();
    }

private:
    FILE *stream() const { return fd == STDOUT_FILENO ? stdout : stderr; }

    void end()
    {
        if (saved < 0)
            return;
        std::fflush(stream());
        dup2(saved, fd);
        close(saved);
        saved = -1;
    }

    int fd;
    int saved = -1;
    QTemporaryFile file;
};

// The dialogs of the main window with this title, oldest first.
inline QList<QDialog *> dialogsTitled(Vorrel *window, const QString &title)
{
    QList<QDialog *> found;
    for (QDialog *dialog : window->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (dialog->windowTitle() == title)
            found << dialog;
    }
    return found;
}

// Runs saveColor and hands its open prompt to answer, which accepts or cancels it.
inline void answerSave(Vorrel *window, const std::function<void(QInputDialog *)> &answer)
{
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(prompt);
        answer(prompt);
        answered = true;
    });
    window->saveColor();
    QVERIFY(answered);
}

// S, then name typed and accepted.
inline void saveAs(Vorrel *window, const QString &name)
{
    answerSave(window, [&](QInputDialog *prompt) {
        prompt->setTextValue(name);
        prompt->accept();
    });
}

#endif
