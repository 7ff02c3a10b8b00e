#pragma once

#include <QString>

#include <functional>

// Free bytes of the file system that holds a folder; -1 when unknown.
using KFreeSpaceSource = std::function<qint64(const QString& folder)>;

// Keeps a download's writes into one folder from running its file system
// down: every write must leave Reserve bytes free.
class KDiskBudget
{
public:
    static constexpr qint64 Reserve = qint64(64) << 20;

    // An empty source asks the file system (KxDiskSpace).
    KDiskBudget(const KFreeSpaceSource& source, const QString& folder);

    // Whether a file of size bytes, not yet written, fits. A budget serves
    // one file: what it learns of the free space only ever shrinks.
    bool fits(qint64 size);
    // Whether n more bytes can be written; counts them when so.
    bool take(qint64 n);
    const QString& folder() const { return m_folder; }

    static qint64 fileSystemFreeSpace(const QString& folder);

private:
    void query();

    KFreeSpaceSource m_source;
    QString m_folder;
    // Free bytes at the last query, less what was taken since.
    qint64 m_known = -1;
    qint64 m_sinceQuery = 0;
    bool m_queried = false;
};
