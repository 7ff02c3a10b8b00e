#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Marks a running application with a lock file (tav::runLockPath). A lock
// left behind by a process that no longer runs means that the previous run
// crashed. A second instance of the application keeps a lock of its own
// beside the first's ("<lock>.<pid>"), so that its crash is noticed too.
class KxRunLock
{
public:
    explicit KxRunLock(const QString& applicationName);
    ~KxRunLock();

    bool previousRunCrashed() const { return m_crashed; }
    // The lock file this process holds; empty when it could take none.
    QString fileName() const;

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_fileName;
    bool m_crashed = false;
};
