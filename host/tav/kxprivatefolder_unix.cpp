/*
 * Walks from a root down to a subfolder, holding each folder open while the next name is resolved
 * relative to it, so a path changed meanwhile cannot divert the walk. open() passes each name to
 * openChild(), which checks owner and mode on the opened descriptor. Only the last descriptor
 * stays, in m_fd, until close(), another open() or destruction.
 */
#include "kxprivatefolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void set(QString* target, const QString& value)
{
    if (target)
        *target = value;
}

QString reason(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// name in the folder parent is open on, checked as the class says; -1 with why set.
int openChild(int parent, const QByteArray& name, bool create, QString* why)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.constData(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST means someone else made the name since the first openat(); the second one, with
        // the same flags, decides whether it will do.
        if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST) {
            set(why, reason(errno));
            return -1;
        }
        fd = ::openat(parent, name.constData(), flags);
    }
    if (fd < 0) {
        set(why, errno == ELOOP || errno == ENOTDIR ? KxPrivateFolder::tr("it is a link or not a folder")
                                                     : reason(errno));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        set(why, KxPrivateFolder::tr("it belongs to another user"));
        ::close(fd);
        return -1;
    }
    // Mode 0755 passes; 0775 is refused for its group write bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        set(why, KxPrivateFolder::tr("other users may write in it"));
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

KxPrivateFolder::~KxPrivateFolder()
{
    close();
}

void KxPrivateFolder::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool KxPrivateFolder::open(const QString& root, const QStringList& folders, bool create, QString* failedPath,
                           QString* why)
{
    close();
    set(failedPath, root);
    if (create && !QDir().mkpath(root)) {
        set(why, tr("it cannot be made"));
        return false;
    }
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        set(why, reason(errno));
        return false;
    }
    QString path = root;
    for (const QString& folder : folders) {
        // Reported before the step is tried: with root /a and folders b and c, a failure at c
        // leaves /a/b/c in failedPath.
        path += QLatin1Char('/') + folder;
        set(failedPath, path);
        const int child = openChild(fd, QFile::encodeName(folder), create, why);
        ::close(fd);
        // The parent is closed by now, so neither outcome leaks it.
        if (child < 0)
            return false;
        fd = child;
    }
    m_fd = fd;
    return true;
}
