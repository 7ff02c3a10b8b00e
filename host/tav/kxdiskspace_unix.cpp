/*
 * Asks statvfs how many bytes an unprivileged process may still use on the file system that holds
 * the path.
 */
#include "tav/kxdiskspace.h"

#include <QFile>

#include <cerrno>

#include <sys/statvfs.h>

qint64 KxDiskSpace::bytesAvailable(const QString& path)
{
    struct statvfs fs;
    int r;
    do {
        r = ::statvfs(QFile::encodeName(path).constData(), &fs);
    } while (r != 0 && errno == EINTR);
    if (r != 0)
        return -1;
    // f_bavail counts units of f_frsize: 1000 units of 4096 give 4096000 bytes.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}
