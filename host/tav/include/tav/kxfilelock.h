#pragma once

#include "tav/tavglobal.h"

#include <QCoreApplication>
#include <QString>

// An advisory lock on a whole file, for processes that take turns at some
// work (writing a shared list). It is held on the open file, not written
// into it: the system lets go of it when the holder ends, however it ends,
// so a lock that no process holds is free at once whatever file is left.
// The file is created (mode 0600) when missing and kept unless the holder
// asks otherwise, and a link in its place is not followed. Two objects on
// one file exclude each other in the same process too.
class TAV_EXPORT KxFileLock
{
    Q_DECLARE_TR_FUNCTIONS(KxFileLock)
public:
    enum Mode {
        Exclusive,
        // Any number of shared holders, and no exclusive one meanwhile.
        Shared,
    };
    enum Error {
        NoError,
        // Another holder kept it for the whole wait.
        Busy,
        // The lock file cannot be opened or made.
        CannotOpen,
    };

    explicit KxFileLock(const QString& path, Mode mode = Exclusive);
    // Lets go of the lock.
    ~KxFileLock();

    // Takes the lock, waiting at most timeoutMs for its holder to let go
    // (0: a single try). True when held, also when it was held already.
    bool tryLock(int timeoutMs = 0);
    void unlock();
    // An exclusive holder removes the file as it lets go, so that nothing
    // stays beside what the lock guards; whoever waited then locks a new
    // file of the same name. Shared holders always keep it.
    void setRemoveOnUnlock(bool remove);
    bool isLocked() const;

    QString fileName() const;
    Error error() const;
    QString errorString() const;

private:
    Q_DISABLE_COPY(KxFileLock)

    QString m_path;
    Mode m_mode;
    int m_fd = -1;
    bool m_removeOnUnlock = false;
    Error m_error = NoError;
    QString m_errorString;
};
