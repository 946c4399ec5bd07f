// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "screencastportal_wayland.h"

#include "screencast.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>
#include <vector>

namespace {

const QString desktopService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

QDBusMessage portalCall(const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(desktopService, desktopPath, interface, method);
}

// "(ii)" as the portal sends a stream's position and size.
bool pair(const QVariant &value, int *first, int *second)
{
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> *first >> *second;
    argument.endStructure();
    return true;
}

// The "streams" of Start's results, a(ua{sv}): each monitor's node, position and size.
std::vector<screencast::Stream> streamsOf(const QVariantMap &results)
{
    std::vector<screencast::Stream> streams;
    const QVariant value = results.value(QStringLiteral("streams"));
    if (!value.canConvert<QDBusArgument>())
        return streams;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        screencast::Stream stream { node, 0, 0, 0, 0 };
        pair(properties.value(QStringLiteral("position")), &stream.x, &stream.y);
        pair(properties.value(QStringLiteral("size")), &stream.width, &stream.height);
        streams.push_back(stream);
    }
    argument.endArray();
    return streams;
}

} // namespace

ScreenCastPortal::ScreenCastPortal(QObject *parent)
    : QObject(parent)
    , bus(QDBusConnection::sessionBus())
{
}

void ScreenCastPortal::start(const QString &parentWindow)
{
    chooserParent = parentWindow;
    if (!bus.isConnected()) {
        screencast::fail(screencast::Failure::NoPortal);
        return;
    }
    // What the portal's screen cast offers, before any chooser is shown. Asking also starts
    // the portal where the bus starts it on demand.
    QDBusMessage get
        = portalCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    get << screenCast;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ScreenCastPortal::checked);
}

void ScreenCastPortal::checked(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<QVariantMap> reply = *watcher;
    if (reply.isError()) {
        // No one owns the portal's name (or it never answered); else it is there, but
        // without a screen cast (org.freedesktop.DBus.Error.InvalidArgs: no such interface).
        const QDBusError::ErrorType type = reply.error().type();
        const bool absent = type == QDBusError::ServiceUnknown || type == QDBusError::NoReply
            || type == QDBusError::Timeout || type == QDBusError::TimedOut
            || type == QDBusError::Disconnected || type == QDBusError::NoServer;
        screencast::fail(
            absent ? screencast::Failure::NoPortal : screencast::Failure::NoScreenCast);
        return;
    }
    const QVariantMap properties = reply.value();
    const uint sources = properties.value(QStringLiteral("AvailableSourceTypes")).toUInt();
    const uint cursors = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
    // wlroots' portal, for one, offers only hidden and embedded pointers.
    screencast::Failure failure = screencast::Failure::NoScreenCast;
    if (!properties.contains(QStringLiteral("AvailableSourceTypes"))
        || !screencast::offersEnough(sources, cursors, &failure)) {
        screencast::fail(failure);
    } else {
        QVariantMap options;
        options.insert(QStringLiteral("session_handle_token"), QStringLiteral("vantil"));
        request(Step::CreateSession, QStringLiteral("CreateSession"), {}, options);
    }
}

// Every step answers through a Response signal on a request object of its own, whose path
// the portal makes from our bus name and the token we give: subscribed before the call, so
// that no answer can come before we listen.
void ScreenCastPortal::request(
    Step next, const QString &method, const QVariantList &arguments, QVariantMap options)
{
    step = next;
    const QString token = QStringLiteral("vantil%1").arg(++tokens);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    requestPath
        = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus.connect(QString(), requestPath, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    options.insert(QStringLiteral("handle_token"), token);

    QDBusMessage call = portalCall(screenCast, method);
    call.setArguments(arguments + QVariantList { options });
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *finished;
            if (reply.isError())
                failed(reply.error().message());
        });
}

void ScreenCastPortal::onResponse(uint response, const QVariantMap &results)
{
    bus.disconnect(QString(), requestPath, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    // 0: done; 1: the user cancelled (closed the chooser); 2: it ended another way.
    if (response == 1) {
        done = true;
        screencast::fail(screencast::Failure::Refused);
        return;
    }
    if (response != 0) {
        failed(QStringLiteral("the portal ended the request"));
        return;
    }

    switch (step) {
    case Step::CreateSession: {
        session = results.value(QStringLiteral("session_handle")).toString();
        // Sent when the desktop ends the sharing (the user stops it, the monitor goes).
        bus.connect(QString(), session, QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Closed"), this, SLOT(onClosed()));
        QVariantMap options;
        options.insert(
            QStringLiteral("types"), QVariant::fromValue(uint(screencast::sourceMonitor)));
        options.insert(QStringLiteral("multiple"), true);
        options.insert(
            QStringLiteral("cursor_mode"), QVariant::fromValue(uint(screencast::cursorMetadata)));
        request(Step::SelectSources, QStringLiteral("SelectSources"),
            { QVariant::fromValue(QDBusObjectPath(session)) }, options);
        break;
    }
    case Step::SelectSources:
        // The chooser: the user picks the monitors, or cancels.
        request(Step::Start, QStringLiteral("Start"),
            { QVariant::fromValue(QDBusObjectPath(session)), chooserParent }, QVariantMap());
        break;
    case Step::Start:
        step = Step::None;
        openPipeWireRemote(results);
        break;
    case Step::None:
        break;
    }
}

void ScreenCastPortal::openPipeWireRemote(const QVariantMap &results)
{
    const std::vector<screencast::Stream> streams = streamsOf(results);
    if (streams.empty()) {
        failed(QStringLiteral("the portal shared no monitor"));
        return;
    }
    QDBusMessage call = portalCall(screenCast, QStringLiteral("OpenPipeWireRemote"));
    call.setArguments({ QVariant::fromValue(QDBusObjectPath(session)), QVariantMap() });
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, streams](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
            if (reply.isError()) {
                failed(reply.error().message());
                return;
            }
            // The descriptor object closes its own; PipeWire takes over a copy.
            const int fd = dup(reply.value().fileDescriptor());
            std::string error;
            if (fd < 0 || !screencast::start(fd, streams, &error))
                failed(fd < 0 ? QStringLiteral("no PipeWire connection")
                              : QString::fromStdString(error));
            done = true;
        });
}

void ScreenCastPortal::onClosed()
{
    done = true;
    screencast::fail(screencast::Failure::Ended);
}

void ScreenCastPortal::failed(const QString &what)
{
    if (done)
        return;
    done = true;
    screencast::fail(screencast::Failure::NotStarted, what.toStdString());
}
