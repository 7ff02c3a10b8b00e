#include "ksessionbus.h"

#include "hptest.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

KSessionBus::KSessionBus(const QString& serviceDir) : m_serviceDir(serviceDir) {}

KSessionBus::~KSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

bool KSessionBus::start(QString* reason)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        *reason = QStringLiteral("dbus-daemon is not installed (Debian's dbus-daemon)");
        return false;
    }
    const QString folder = QDir(hptest::rootDir()).filePath(QStringLiteral("bus"));
    QDir().mkpath(folder);
    QString config = QStringLiteral(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:dir=%1</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n")
                         .arg(folder.toHtmlEscaped());
    if (!m_serviceDir.isEmpty())
        config += QStringLiteral("  <servicedir>%1</servicedir>\n").arg(m_serviceDir.toHtmlEscaped());
    config += QStringLiteral("</busconfig>\n");
    const QString configFile = folder + QStringLiteral("/session.conf");
    if (!hptest::writeFile(configFile, config.toUtf8())) {
        *reason = QStringLiteral("cannot write ") + configFile;
        return false;
    }
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + configFile, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000)) {
        *reason = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000)) {
            *reason = QStringLiteral("dbus-daemon said no address");
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}
