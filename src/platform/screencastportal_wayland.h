// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// Asks the desktop portal to share the monitors with the program (org.freedesktop.portal.
// ScreenCast), with the pointer's place in the stream (cursor mode Metadata), and hands the
// outcome to the screen (screencast.h): the PipeWire streams once the user allows
// it, or why no screen can be had. Every call is asynchronous: the window and its keys work
// while the portal's chooser is open. Nothing is stored, so the chooser is shown at each
// start.
#ifndef VANTIL_PLATFORM_SCREENCASTPORTAL_WAYLAND_H
#define VANTIL_PLATFORM_SCREENCASTPORTAL_WAYLAND_H

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusPendingCallWatcher;

class ScreenCastPortal : public QObject
{
    Q_OBJECT

public:
    explicit ScreenCastPortal(QObject *parent = nullptr);

    // Starts asking. parentWindow identifies the window the chooser belongs to, as the portal
    // takes it ("x11:<window id in hex>"), or is empty.
    void start(const QString &parentWindow);

private slots:
    void onResponse(uint response, const QVariantMap &results);
    void onClosed();

private:
    enum class Step { None, CreateSession, SelectSources, Start };

    void checked(QDBusPendingCallWatcher *watcher);
    void request(
        Step step, const QString &method, const QVariantList &arguments, QVariantMap options);
    void openPipeWireRemote(const QVariantMap &results);
    void failed(const QString &what);

    QDBusConnection bus;
    QString chooserParent;
    QString session;
    QString requestPath;
    Step step = Step::None;
    int tokens = 0;
    bool done = false;
};

#endif
