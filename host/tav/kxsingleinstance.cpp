#include "kxsingleinstance.h"

#include "kxapplicationservice.h"
#include "kxinstancechannel.h"
#include "tav/kxsuiteapplications.h"
#include "tavlog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

namespace {
// A request is one short line; anything longer is no asker of ours.
const qint64 kMaxRequestBytes = 1 << 20;
const int kReadTimeoutMs = 5000;
} // namespace

KxSingleInstance::KxSingleInstance(const KxSuiteApplication& app, QObject* parent) : QObject(parent), m_app(app) {}

KxSingleInstance::~KxSingleInstance()
{
    if (m_ownsBusName) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(KxInstanceChannel::objectPath(m_app));
        bus.unregisterService(m_app.desktopId);
    }
    if (m_server)
        m_server->close(); // removes the socket file
}

void KxSingleInstance::setReceiver(Receiver receiver)
{
    m_receiver = std::move(receiver);
}

KxSingleInstance::Role KxSingleInstance::claim(const KxInstanceRequest& request)
{
    const QString socketPath = KxInstanceChannel::socketPath(m_app);
    if (socketPath.isEmpty()) {
        m_how = QStringLiteral("no user-only runtime folder");
        return Role::Alone;
    }
    // Two starts at once: one decides, then the other finds it serving.
    QLockFile lock(KxInstanceChannel::lockPath(m_app));
    if (!lock.tryLock(HandOverTimeoutMs)) {
        m_how = QStringLiteral("the start lock %1 stays taken").arg(KxInstanceChannel::lockPath(m_app));
        return Role::Alone;
    }
    QString error;
    if (KxInstanceChannel::hasSessionBus() && !registerOnBus()) {
        switch (KxInstanceChannel::deliverOverBus(m_app, request, HandOverTimeoutMs, &error)) {
        case KxInstanceChannel::Delivery::Delivered:
            m_how = QStringLiteral("bus");
            return Role::HandedOver;
        case KxInstanceChannel::Delivery::Failed:
            qCWarning(lcTavShell).noquote() << "the running" << m_app.name << "did not take the request:" << error;
            break;
        case KxInstanceChannel::Delivery::NotRunning:
            break;
        }
    }
    switch (KxInstanceChannel::deliverOverSocket(m_app, request, HandOverTimeoutMs, &error)) {
    case KxInstanceChannel::Delivery::Delivered:
        m_how = QStringLiteral("socket");
        return Role::HandedOver;
    case KxInstanceChannel::Delivery::Failed:
        // Somebody listens and would not take it; do not take its socket away.
        qCWarning(lcTavShell).noquote() << "the running" << m_app.name << "did not take the request:" << error;
        m_how = QStringLiteral("refused: ") + error;
        return m_ownsBusName ? Role::Serving : Role::Alone;
    case KxInstanceChannel::Delivery::NotRunning:
        break;
    }
    if (!listen(socketPath)) {
        m_how = QStringLiteral("cannot listen on %1").arg(socketPath);
        return m_ownsBusName ? Role::Serving : Role::Alone;
    }
    m_how = m_ownsBusName ? QStringLiteral("bus and socket") : QStringLiteral("socket");
    return Role::Serving;
}

bool KxSingleInstance::registerOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    m_service = new KxApplicationService([this](const KxInstanceRequest& r) { dispatch(r); }, this);
    if (!bus.registerObject(KxInstanceChannel::objectPath(m_app), m_service, QDBusConnection::ExportAllSlots)) {
        delete m_service;
        m_service = nullptr;
        return false;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        m_app.desktopId, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    m_ownsBusName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!m_ownsBusName) {
        bus.unregisterObject(KxInstanceChannel::objectPath(m_app));
        delete m_service;
        m_service = nullptr;
    }
    return m_ownsBusName;
}

bool KxSingleInstance::listen(const QString& path)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered there: whatever the file is, it is left over (a killed process's socket).
    if (QFile::exists(path) && !QLocalServer::removeServer(path))
        qCWarning(lcTavShell) << "cannot remove the stale socket" << path;
    if (!m_server->listen(path)) {
        qCWarning(lcTavShell).noquote() << "cannot serve" << m_app.name << "on" << path << ":" << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &KxSingleInstance::onNewConnection);
    return true;
}

void KxSingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // An asker that says nothing is let go.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void KxSingleInstance::onReadable(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequestBytes);
    QString error;
    std::optional<KxInstanceRequest> request = KxInstanceRequest::fromLine(line, &error);
    if (request && request->display != KxInstanceChannel::displayKey())
        error = QStringLiteral("this process runs on %1").arg(KxInstanceChannel::displayKey());
    if (!request || !error.isEmpty()) {
        qCWarning(lcTavShell).noquote() << "a request to" << m_app.name << "was refused:" << error;
        socket->write(KxInstanceChannel::refusedLine(error));
    } else {
        socket->write(KxInstanceChannel::acceptedLine());
        QTimer::singleShot(0, this, [this, r = *request] { dispatch(r); });
    }
    socket->flush();
    socket->disconnectFromServer();
}

void KxSingleInstance::dispatch(const KxInstanceRequest& request)
{
    if (m_receiver)
        m_receiver(request);
}
