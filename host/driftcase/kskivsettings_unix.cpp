/*
 * Opens or creates the file without truncating it, then sets its mode through the descriptor.
 */
#include "kskivsettings.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool KSkivSettings::makePrivate(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The mode given to open() applies only to a new file; an existing one needs this.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}
