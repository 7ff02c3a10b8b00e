#pragma once

// A session bus of the test's own: dbus-daemon with a configuration written
// for it, listening in the test's root folder, stopped with the object.

#include <QProcess>
#include <QString>

class KSessionBus
{
public:
    // serviceDir: where the daemon looks for service files to start
    // programs by name; empty for none.
    explicit KSessionBus(const QString& serviceDir = QString());
    ~KSessionBus();

    // False, with reason set, when dbus-daemon is missing or did not start.
    bool start(QString* reason);
    // The address for DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }

private:
    Q_DISABLE_COPY(KSessionBus)
    QString m_serviceDir;
    QString m_address;
    QProcess m_daemon;
};
