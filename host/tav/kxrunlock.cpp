#include "kxrunlock.h"

#include "tav/tav.h"
#include "tavlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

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
    // holder keeps its lock: QLockFile removes none that is still locked.
    const QStringList others = dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : others) {
        QLockFile other(dir.filePath(name));
        if (other.tryLock(0)) {
            m_crashed = true;
            other.unlock();
        }
    }

    const bool existed = info.exists();
    QString taken = path;
    auto lock = std::make_unique<QLockFile>(taken);
    if (lock->tryLock(0)) {
        if (existed)
            m_crashed = true;
    } else if (lock->error() == QLockFile::LockFailedError) {
        // Another instance runs.
        taken = path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid());
        lock = std::make_unique<QLockFile>(taken);
        if (!lock->tryLock(0))
            lock.reset();
    } else {
        lock.reset();
    }
    if (!lock) {
        qCWarning(lcTavShell) << "cannot take the run lock" << path;
        return;
    }
    m_fileName = taken;
    m_lock = std::move(lock);
}

KxRunLock::~KxRunLock()
{
    if (m_lock)
        m_lock->unlock();
}

QString KxRunLock::fileName() const
{
    return m_fileName;
}
