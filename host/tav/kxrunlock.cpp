#include "kxrunlock.h"

#include "tav/tav.h"
#include "tavlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Whether fd is still the file at path: a holder that quits removes its
// file before it lets the lock go, so a lock taken on a removed file is none.
bool isFileAt(int fd, const QByteArray& path)
{
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

// A lock that no process holds is removed; true when it was one.
bool removeIfStale(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool stale = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isFileAt(fd, path))
        stale = ::unlink(path.constData()) == 0;
    ::close(fd);
    return stale;
}
} // namespace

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
        if (removeIfStale(QFile::encodeName(dir.filePath(name))))
            m_crashed = true;
    }

    QString taken = path;
    Take result = take(taken, applicationName);
    if (result == Take::TakenStale)
        m_crashed = true;
    if (result == Take::Held) {
        // Another instance runs.
        taken = path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid());
        result = take(taken, applicationName);
    }
    if (result != Take::Taken && result != Take::TakenStale) {
        qCWarning(lcTavShell) << "cannot take the run lock" << path;
        return;
    }
    m_fileName = taken;
}

KxRunLock::Take KxRunLock::take(const QString& path, const QString& applicationName)
{
    const QByteArray name = QFile::encodeName(path);
    bool stale = false;
    int fd = -1;
    // A few rounds: a holder may remove its file between our open and our lock.
    for (int round = 0; round < 3 && fd < 0; ++round) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const bool held = errno == EWOULDBLOCK;
                ::close(fd);
                if (held)
                    return Take::Held;
                return Take::Failed;
            }
            struct stat st;
            if (!isFileAt(fd, name) || ::fstat(fd, &st) != 0) {
                ::close(fd);
                fd = -1;
                continue;
            }
            // An empty file is one that its maker has not locked yet, not a crash.
            stale = st.st_size > 0;
        } else if (fd < 0) {
            return Take::Failed;
        } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Made by us a moment ago and already taken: another instance won.
            ::close(fd);
            return Take::Held;
        }
    }
    if (fd < 0)
        return Take::Failed;
    const QByteArray content = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                               + applicationName.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) != 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size()) {
        ::unlink(name.constData());
        ::close(fd);
        return Take::Failed;
    }
    m_fd = fd;
    return stale ? Take::TakenStale : Take::Taken;
}

KxRunLock::~KxRunLock()
{
    if (m_fd < 0)
        return;
    // Removed before the lock goes, so that nobody takes a file on its way out.
    ::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_fd);
}

QString KxRunLock::fileName() const
{
    return m_fileName;
}
