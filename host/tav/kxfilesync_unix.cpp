/*
 * Wraps the system's sync calls: interrupted syncs are repeated, and errno is kept for the caller.
 */
#include "kxfilesync.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Only EINTR repeats the call; another error ends the loop with errno still set.
template <typename F>
int retryOnInterrupt(F call)
{
    int r;
    do {
        r = call();
    } while (r != 0 && errno == EINTR);
    return r;
}
} // namespace

bool KxFileSync::syncData(int fd)
{
    return retryOnInterrupt([fd] { return ::fdatasync(fd); }) == 0;
}

bool KxFileSync::syncFile(int fd)
{
    return retryOnInterrupt([fd] { return ::fsync(fd); }) == 0;
}

void KxFileSync::startWriteBack(int fd, qint64 offset, qint64 length)
{
    // Write-back is only a hint, so its failure must not disturb an errno the caller still needs.
    const int saved = errno;
    ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
    errno = saved;
}

bool KxFileSync::syncFolder(int folderFd)
{
    // Some file systems cannot sync a folder and say so; nothing is lost there.
    return retryOnInterrupt([folderFd] { return ::fsync(folderFd); }) == 0 || errno == EINVAL || errno == ENOTSUP;
}

bool KxFileSync::syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = syncFolder(fd);
    // close may change errno, which has to tell why the sync failed.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}
