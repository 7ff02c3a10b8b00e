/*
 * Turns each accepted D-Bus call into one KxInstanceRequest for the receiver. A slot checks its
 * own arguments and, when they are wrong, sends an error reply and stops; otherwise it ends in
 * take(), which adds the platform data, checks the display and queues the receiver.
 */
#include "kxapplicationservice.h"

#include "kxinstancechannel.h"
#include "kxinstancerequest.h"
#include "tavlog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QTimer>
#include <QUrl>

KxApplicationService::KxApplicationService(Receiver receiver, QObject* parent)
    : QObject(parent), m_receiver(std::move(receiver))
{
}

void KxApplicationService::Activate(const QVariantMap& platformData)
{
    take(KxInstanceRequest(), platformData);
}

void KxApplicationService::Open(const QStringList& uris, const QVariantMap& platformData)
{
    KxInstanceRequest request;
    request.kind = KxInstanceRequest::Kind::Open;
    for (const QString& uri : uris) {
        const QUrl url(uri);
        // Only local files: the suite does not fetch documents from elsewhere.
        if (!url.isLocalFile() || QDir::isRelativePath(url.toLocalFile())) {
            // One bad URI refuses the whole call, including the good files gathered before it.
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("not a local file: %1").arg(uri));
            return;
        }
        request.files << QDir::cleanPath(url.toLocalFile());
    }
    if (request.files.isEmpty())
        request.kind = KxInstanceRequest::Kind::Activate;
    take(request, platformData);
}

void KxApplicationService::ActivateAction(const QString& actionName, const QVariantList& parameter,
                                          const QVariantMap& platformData)
{
    if (actionName != QLatin1String("new-document") || !parameter.isEmpty()) {
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("no action \"%1\" with these parameters").arg(actionName));
        return;
    }
    KxInstanceRequest request;
    request.kind = KxInstanceRequest::Kind::NewDocument;
    take(request, platformData);
}

// The queued call has this object as its context, so it is dropped if the service is destroyed
// first. It holds its own copy of request, since the parameter is gone by then.
void KxApplicationService::take(KxInstanceRequest request, const QVariantMap& platformData)
{
    // Must come before the check: the slots themselves set no display.
    request.setPlatformData(platformData);
    // A request that names no display is accepted.
    if (!request.display.isEmpty() && request.display != KxInstanceChannel::displayKey()) {
        sendErrorReply(KxInstanceChannel::otherDisplayError(),
                       QStringLiteral("this process runs on %1").arg(KxInstanceChannel::displayKey()));
        return;
    }
    // The asker is answered first; opening documents may take a while.
    QTimer::singleShot(0, this, [this, request] { m_receiver(request); });
}
