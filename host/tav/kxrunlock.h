#pragma once

#include "tav/tavglobal.h"

#include <QString>

// Marks a running application with a lock file (tav::runLockPath). A lock
// left behind by a process that no longer runs means that the previous run
// crashed. A second instance of the application keeps a lock of its own
// beside the first's ("<lock>.<pid>"), so that its crash is noticed too.
// The holder keeps an exclusive flock(2) on its file, which the system lets
// go when the process ends in any way: a file nobody holds is stale, empty or
// not. A lock is made locked and written under a temporary name and only then
// takes its name, so that no other start ever sees one half made. The file
// says "<pid>\n<application>\n<host>\n", as QLockFile's files do, and is
// not flushed to disk: it marks this run, it keeps no data, and after a power
// loss it may well be empty.
class TAV_EXPORT KxRunLock
{
public:
    explicit KxRunLock(const QString& applicationName);
    ~KxRunLock();

    bool previousRunCrashed() const { return m_crashed; }
    // The lock file this process holds; empty when it could take none.
    QString fileName() const;

private:
    Q_DISABLE_COPY(KxRunLock)
    enum class Take { Taken, TakenStale, Held, Failed };
    Take take(const QString& path, const QString& applicationName);
    // A lock that no process holds is removed; true when it was one.
    static bool removeIfStale(const QString& fileName);

    int m_fd = -1;
    QString m_fileName;
    bool m_crashed = false;
};
