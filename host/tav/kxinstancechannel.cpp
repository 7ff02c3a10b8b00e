/*
 * Works out where the process serving an application on this display can be reached, and hands it
 * a request. deliver tries the session bus first and then the local socket, with one time limit
 * for both. The socket and lock paths come from runtimeFolder, the application's name and
 * displayKey, so asker and server must arrive at the same key. An empty path means there is no
 * usable folder, and deliverOverSocket and isServed then report that nobody is running.
 */
#include "kxinstancechannel.h"

#include "kxinstancerequest.h"
#include "tav/kxfilestamp.h"
#include "tav/kxsuiteapplications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.Application");
const QByteArray kAccepted = "ok\n";

// "x11:0" becomes "x11_0". A slash is replaced too, so the result stays one path component.
QString fileNameSafe(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return text;
}

// A line from the socket, or empty on time-out or a closed connection.
QByteArray readLine(QLocalSocket& socket, int timeoutMs)
{
    // One clock covers the whole line: data that trickles in piece by piece cannot stretch the
    // wait beyond timeoutMs.
    QElapsedTimer clock;
    clock.start();
    while (!socket.canReadLine()) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || socket.state() != QLocalSocket::ConnectedState || !socket.waitForReadyRead(left))
            break;
    }
    // A complete line already received counts even if the other side has closed since. A line
    // longer than 4096 bytes comes back cut, without its newline.
    return socket.canReadLine() ? socket.readLine(4096) : QByteArray();
}
} // namespace

QString KxInstanceChannel::displayKey()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        // ":0" and ":0.1" are one server; the screen is not another display.
        QString display = qEnvironmentVariable("DISPLAY");
        // DISPLAY ":0.1" becomes ":0", and the key "x11:0".
        display.remove(QRegularExpression(QStringLiteral("\\.\\d+$")));
        return QStringLiteral("x11") + display;
    }
    if (platform.startsWith(QLatin1String("wayland")))
        return QStringLiteral("wayland-") + qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    return platform.isEmpty() ? QStringLiteral("none") : platform;
}

// Only looks for signs of a bus and does not connect, so true does not promise that a connection
// will work.
bool KxInstanceChannel::hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

QString KxInstanceChannel::objectPath(const KxSuiteApplication& app)
{
    // "org.example.App" becomes "/org/example/App".
    return QLatin1Char('/') + QString(app.desktopId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

QString KxInstanceChannel::runtimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    const QString folder = runtime + QStringLiteral("/dedoru6");
    // The result is not tested here: the stamp below shows whether a folder is there, whoever made
    // it.
    QDir().mkpath(folder);
    const QFileInfo info(folder);
    // Anyone who could write here could stand in for the running application.
    const KxFileStamp stamp = KxFileStamp::of(folder, KxFileStamp::NoFollow);
    // NoFollow makes the stamp describe the entry itself, so a link to a folder is not taken for a
    // folder.
    if (!stamp.isFolder() || !stamp.isOwnedByUser())
        return QString();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // Permissions are changed only when group or others have some; if that fails the folder is not
    // used.
    if ((info.permissions() & others)
        && !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    return folder;
}

QString KxInstanceChannel::socketPath(const KxSuiteApplication& app)
{
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + app.name + QLatin1Char('-') + fileNameSafe(displayKey());
}

QString KxInstanceChannel::lockPath(const KxSuiteApplication& app)
{
    // The lock lies beside the socket and shares its key, so it too is one per application and
    // display.
    const QString socket = socketPath(app);
    return socket.isEmpty() ? QString() : socket + QStringLiteral(".lock");
}

KxInstanceChannel::Delivery KxInstanceChannel::deliver(const KxSuiteApplication& app,
                                                       const KxInstanceRequest& request, int timeoutMs, QString* error)
{
    // One wait for both roads: the caller may be the window's thread.
    QElapsedTimer clock;
    clock.start();
    const Delivery overBus = deliverOverBus(app, request, timeoutMs, error);
    if (overBus == Delivery::Delivered)
        return overBus;
    // The socket gets what the bus left over: of 3000 ms with 1200 used, 1800 remain.
    const int left = timeoutMs - int(clock.elapsed());
    if (left <= 0)
        return overBus;
    // A process without the bus still serves its socket.
    const Delivery overSocket = deliverOverSocket(app, request, left, error);
    // A socket nobody serves adds nothing, so the bus's result stands, which may be Failed. If the
    // bus failed and the socket then delivers, error still holds the bus's text: read it only on
    // Failed.
    return overSocket == Delivery::NotRunning ? overBus : overSocket;
}

KxInstanceChannel::Delivery KxInstanceChannel::deliverOverBus(const KxSuiteApplication& app,
                                                              const KxInstanceRequest& request, int timeoutMs,
                                                              QString* error)
{
    // Tested before sessionBus is touched, since asking for the connection could itself try to
    // start a bus.
    if (!hasSessionBus())
        return Delivery::NotRunning;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(app.desktopId).value())
        return Delivery::NotRunning;
    QDBusMessage call;
    switch (request.kind) {
    case KxInstanceRequest::Kind::Activate:
        call = QDBusMessage::createMethodCall(app.desktopId, objectPath(app), kInterface, QStringLiteral("Activate"));
        call << request.platformData();
        break;
    case KxInstanceRequest::Kind::Open: {
        QStringList uris;
        for (const QString& file : request.files)
            uris << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        call = QDBusMessage::createMethodCall(app.desktopId, objectPath(app), kInterface, QStringLiteral("Open"));
        call << uris << request.platformData();
        break;
    }
    case KxInstanceRequest::Kind::NewDocument:
        call = QDBusMessage::createMethodCall(app.desktopId, objectPath(app), kInterface,
                                              QStringLiteral("ActivateAction"));
        // ActivateAction takes the action's name, a list of parameters (none here) and the
        // platform data, in this order.
        call << QStringLiteral("new-document") << QVariantList() << request.platformData();
        break;
    }
    // A service file must not start a process behind our back: starting is the caller's decision.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Delivery::Delivered;
    // The bus is the user's, and its owner may run on another display.
    if (reply.errorName() == otherDisplayError())
        return Delivery::NotRunning;
    if (error)
        *error = reply.errorMessage();
    return Delivery::Failed;
}

KxInstanceChannel::Delivery KxInstanceChannel::deliverOverSocket(const KxSuiteApplication& app,
                                                                 const KxInstanceRequest& request, int timeoutMs,
                                                                 QString* error)
{
    const QString path = socketPath(app);
    if (path.isEmpty())
        return Delivery::NotRunning;
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(path);
    // A file nobody listens on (a killed process's) refuses at once: not running.
    if (!socket.waitForConnected(timeoutMs))
        return Delivery::NotRunning;
    socket.write(request.toLine());
    // Connecting may have used up the time; at least 1 ms is left, because readLine does not wait
    // at all for 0 or less.
    const QByteArray answer = readLine(socket, qMax(1, timeoutMs - int(clock.elapsed())));
    socket.disconnectFromServer();
    if (answer == kAccepted)
        return Delivery::Delivered;
    // An empty answer means time-out or a closed connection; other text is the server's reason for
    // refusing.
    if (error)
        *error = answer.isEmpty() ? QStringLiteral("no answer from %1").arg(path) : QString::fromUtf8(answer.trimmed());
    return Delivery::Failed;
}

// Only connects and sends no request, so the server sees a connection that ends without a line.
// Blocks for up to 500 ms.
bool KxInstanceChannel::isServed(const KxSuiteApplication& app)
{
    const QString path = socketPath(app);
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool served = socket.waitForConnected(500);
    socket.abort();
    return served;
}

QString KxInstanceChannel::otherDisplayError()
{
    return QStringLiteral("com.brenmoor.dedoru6.Error.OtherDisplay");
}

QByteArray KxInstanceChannel::acceptedLine()
{
    return kAccepted;
}

QByteArray KxInstanceChannel::refusedLine(const QString& why)
{
    // The answer is one line, so a line break inside the reason would cut it short: "a\nb" is sent
    // as "refused: a b".
    return "refused: " + why.toUtf8().replace('\n', ' ') + '\n';
}
