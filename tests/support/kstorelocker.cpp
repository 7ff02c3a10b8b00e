/*
 * Starts a helper process and talks to it through pipes: lock() waits for it to print "locked";
 * unlock() writes "done", closes its input and waits for it to exit.
 */
#include "kstorelocker.h"

KStoreLocker::~KStoreLocker()
{
    unlock();
}

bool KStoreLocker::lock(const QString& path, Lock kind)
{
    unlock();
    m_error.clear();
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(HP_STORE_LOCKER),
                    {path, kind == ReadsAndWrites ? QStringLiteral("exclusive") : QStringLiteral("immediate")});
    if (!m_process.waitForStarted(30000)) {
        m_error = m_process.errorString();
        return false;
    }
    QByteArray output;
    // The line may arrive in pieces, so output adds up. The wait fails when the helper exits or
    // stays silent for 30 seconds.
    while (!output.contains("locked\n") && m_process.waitForReadyRead(30000))
        output += m_process.readAllStandardOutput();
    if (output.contains("locked\n"))
        return true;
    // Waiting for the end first lets the error text arrive whole.
    m_process.waitForFinished(30000);
    m_error = QStringLiteral("no lock on %1: %2").arg(path, QString::fromLocal8Bit(m_process.readAllStandardError()));
    return false;
}

bool KStoreLocker::unlock()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.write("done\n");
    m_process.closeWriteChannel();
    if (m_process.waitForFinished(30000))
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.kill();
    m_process.waitForFinished();
    return false;
}
