#pragma once

#include "kxinstancerequest.h"

#include <QObject>
#include <QString>

#include <functional>

class KxApplicationService;
class QLocalServer;
class QLocalSocket;
struct KxSuiteApplication;

// One process per application and display. claim() either makes this
// process the one that serves the application here from now on (it owns the
// bus name where there is a session bus, and listens on the socket), or
// hands the start's request to the process that already does.
class KxSingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Serving,    // this process serves the application; requests come to the receiver
        HandedOver, // a running process took the request: this start is done
        Alone,      // neither could be done; the process runs on its own
    };
    using Receiver = std::function<void(const KxInstanceRequest&)>;

    explicit KxSingleInstance(const KxSuiteApplication& app, QObject* parent = nullptr);
    ~KxSingleInstance() override;

    // Receives the requests of later starts, from the event loop.
    void setReceiver(Receiver receiver);
    Role claim(const KxInstanceRequest& request);
    bool ownsBusName() const { return m_ownsBusName; }
    // How the request went, or why this process serves alone; for the log and the tests.
    QString how() const { return m_how; }

    // A request waits this long for the running process's answer.
    static constexpr int HandOverTimeoutMs = 10000;

private:
    bool registerOnBus();
    bool listen(const QString& path);
    void onNewConnection();
    void onReadable(QLocalSocket* socket);
    void dispatch(const KxInstanceRequest& request);

    const KxSuiteApplication& m_app;
    Receiver m_receiver;
    KxApplicationService* m_service = nullptr;
    QLocalServer* m_server = nullptr;
    bool m_ownsBusName = false;
    QString m_how;
};
