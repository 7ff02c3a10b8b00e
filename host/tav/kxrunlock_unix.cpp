#include "kxrunlock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>

#include <cerrno>

#include <fcntl.h>
#include <stdlib.h>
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
} // namespace

bool KxRunLock::removeIfStale(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool stale = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isFileAt(fd, path))
        stale = ::unlink(path.constData()) == 0;
    ::close(fd);
    return stale;
}

KxRunLock::Take KxRunLock::take(const QString& path, const QString& applicationName)
{
    const QByteArray name = QFile::encodeName(path);
    const QFileInfo info(path);
    // Hidden: the look for other instances' locks ("<lock>.*") never sees it.
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                        + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Take::Failed;
    const auto removeTemp = qScopeGuard([&temp] { ::unlink(temp.constData()); });
    const QByteArray content = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                               + applicationName.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::write(fd, content.constData(), size_t(content.size())) != content.size()) {
        ::close(fd);
        return Take::Failed;
    }

    bool stale = false;
    // A few rounds: a holder may quit, or another start take the name, between our steps.
    for (int round = 0; round < 3; ++round) {
        // Never over an existing name: the lock appears locked and written, or not at all.
        if (::link(temp.constData(), name.constData()) == 0) {
            m_fd = fd;
            return stale ? Take::TakenStale : Take::Taken;
        }
        if (errno != EEXIST)
            break;
        const int other = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (other < 0)
            continue;
        if (::flock(other, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(other);
            if (held) {
                ::close(fd);
                return Take::Held;
            }
            break;
        }
        // Nobody holds it: the run that made it ended without a clean quit,
        // whatever the file says (after a power loss it is mostly empty).
        if (isFileAt(other, name) && ::unlink(name.constData()) == 0)
            stale = true;
        ::close(other);
    }
    ::close(fd);
    return Take::Failed;
}

KxRunLock::~KxRunLock()
{
    if (m_fd < 0)
        return;
    // Removed before the lock goes, so that nobody takes a file on its way out.
    ::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_fd);
}

