#include "tav/kxfilelock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int MaxPauseMs = 20;

// Whether fd is still the file at path: a lock taken on a file that was
// replaced meanwhile locks nothing anyone else will look at.
bool isFileAt(int fd, const QByteArray& path)
{
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

int openLockFile(const QByteArray& path)
{
    const int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.constData(), O_RDWR | flags, S_IRUSR | S_IWUSR);
    // A lock file made by someone else may be readable only; that locks as well.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | flags);
    return fd;
}
} // namespace

KxFileLock::KxFileLock(const QString& path, Mode mode) : m_path(path), m_mode(mode) {}

KxFileLock::~KxFileLock()
{
    unlock();
}

bool KxFileLock::tryLock(int timeoutMs)
{
    if (m_fd >= 0)
        return true;
    m_error = NoError;
    m_errorString = QString();
    const QByteArray path = QFile::encodeName(m_path);
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    const int operation = (m_mode == Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int pauseMs = 1;
    for (;;) {
        const int fd = openLockFile(path);
        if (fd < 0) {
            m_error = CannotOpen;
            m_errorString = tr("The lock file %1 cannot be opened: %2")
                                .arg(QDir::toNativeSeparators(m_path), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        int r;
        do {
            r = ::flock(fd, operation);
        } while (r != 0 && errno == EINTR);
        if (r == 0 && isFileAt(fd, path)) {
            m_fd = fd;
            return true;
        }
        const bool busy = r != 0 && errno == EWOULDBLOCK;
        const int number = errno;
        ::close(fd);
        if (r != 0 && !busy) {
            m_error = CannotOpen;
            m_errorString = tr("The lock file %1 cannot be locked: %2")
                                .arg(QDir::toNativeSeparators(m_path), QString::fromLocal8Bit(std::strerror(number)));
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = Busy;
            m_errorString = tr("The lock file %1 is held by another program.").arg(QDir::toNativeSeparators(m_path));
            return false;
        }
        QThread::msleep(ulong(qMin<qint64>(pauseMs, qMax<qint64>(1, deadline.remainingTime()))));
        pauseMs = qMin(pauseMs * 2, MaxPauseMs);
    }
}

void KxFileLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held: a waiter that opened it before finds, once it
    // has the lock, that it is not the file at the path, and tries again.
    const QByteArray path = QFile::encodeName(m_path);
    if (m_removeOnUnlock && m_mode == Exclusive && isFileAt(m_fd, path))
        ::unlink(path.constData());
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

void KxFileLock::setRemoveOnUnlock(bool remove)
{
    m_removeOnUnlock = remove;
}

bool KxFileLock::isLocked() const
{
    return m_fd >= 0;
}

QString KxFileLock::fileName() const
{
    return m_path;
}

KxFileLock::Error KxFileLock::error() const
{
    return m_error;
}

QString KxFileLock::errorString() const
{
    return m_errorString;
}
