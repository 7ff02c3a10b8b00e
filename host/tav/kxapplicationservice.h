#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

struct KxInstanceRequest;

// org.freedesktop.Application on the session bus, for the application's
// well-known name. Each call is answered at once and handed to the receiver
// from the event loop; a call made on another display is refused.
class KxApplicationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    using Receiver = std::function<void(const KxInstanceRequest&)>;
    KxApplicationService(Receiver receiver, QObject* parent = nullptr);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

private:
    void take(KxInstanceRequest request, const QVariantMap& platformData);
    Receiver m_receiver;
};
