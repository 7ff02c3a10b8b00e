/*
 * Takes the run lock at construction. It first clears stale locks beside the main one, then tries
 * the main name, and falls back to a name with the process id when another instance holds that.
 * Any stale lock found on the way sets m_crashed.
 */
#include "kxrunlock.h"

#include "tav/tav.h"
#include "tavlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

KxRunLock::KxRunLock(const QString& applicationName)
{
    const QString path = tav::runLockPath(applicationName);
    const QFileInfo info(path);
    const QDir dir(info.absolutePath());
    if (!QDir().mkpath(dir.absolutePath())) {
        qCWarning(lcTavShell) << "cannot create the folder of the run lock" << dir.absolutePath();
        return;
    }

    // Locks of other instances that ended without a clean quit. A live
    // holder keeps its lock.
    const QStringList others = dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : others) {
        if (removeIfStale(dir.filePath(name)))
            m_crashed = true;
    }

    QString taken = path;
    Take result = take(taken, applicationName);
    if (result == Take::TakenStale)
        m_crashed = true;
    // For process 4242 this is "<lock>.4242", a name the search above finds at a later start.
    if (result == Take::Held) {
        // Another instance runs.
        taken = path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid());
        result = take(taken, applicationName);
    }
    if (result != Take::Taken && result != Take::TakenStale) {
        qCWarning(lcTavShell) << "cannot take the run lock" << path;
        return;
    }
    // Set only once a lock is held, so fileName() stays empty after each early return.
    m_fileName = taken;
}

QString KxRunLock::fileName() const
{
    return m_fileName;
}
