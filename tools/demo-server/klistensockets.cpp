/*
 * Reads the socket activation variables once, clears them even when they name another process, and
 * returns the count only if they name this one.
 */
#include "klistensockets.h"

#include <QByteArray>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

int takeListenSockets()
{
    const QByteArray pid = qgetenv("LISTEN_PID");
    const QByteArray fds = qgetenv("LISTEN_FDS");
    qunsetenv("LISTEN_PID");
    qunsetenv("LISTEN_FDS");
    qunsetenv("LISTEN_FDNAMES");

    bool ok = false;
    const qlonglong owner = pid.toLongLong(&ok);
    if (!ok || owner != qlonglong(getpid()))
        return 0;
    const int count = fds.toInt(&ok);
    if (!ok || count <= 0)
        return 0;
    // Close-on-exec is what keeps the descriptors from started programs.
    for (int fd = kFirstListenSocket; fd < kFirstListenSocket + count; ++fd)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    return count;
}
