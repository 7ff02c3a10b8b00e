#pragma once

#include "tav/tavglobal.h"

#include <QString>

struct stat;

// What stands at a path, taken in one look: whether anything is there, its
// kind, owner, size, and the identity and change times that tell a file
// written or replaced since another look. Two stamps are equal only when
// nothing about the entry changed (a failed look counts with its reason).
class TAV_EXPORT KxFileStamp
{
public:
    enum Links {
        FollowLinks,
        // A link is looked at itself, not what it leads to.
        NoFollow,
    };
    enum Kind { None, RegularFile, Folder, Link, Other };

    KxFileStamp() = default;
    static KxFileStamp of(const QString& path, Links links = FollowLinks);
    // Whether anything is at the path (links followed), in one system call
    // and without decoding; for lists asked about often.
    static bool exists(const QByteArray& encodedPath);

    bool exists() const { return m_kind != None; }
    // Nothing is there; false also when the look failed for another reason
    // (no permission to look).
    bool isMissing() const;
    Kind kind() const { return m_kind; }
    bool isRegularFile() const { return m_kind == RegularFile; }
    bool isFolder() const { return m_kind == Folder; }
    bool isLink() const { return m_kind == Link; }
    bool isOwnedByUser() const;
    qint64 size() const { return m_size; }
    // When its content last changed, in milliseconds since the epoch (UTC):
    // QFileInfo gives local time only, whose conversion costs more than the
    // look itself in a folder of thousands of files.
    qint64 modifiedMs() const { return m_modifiedNs / 1000000; }

    bool operator==(const KxFileStamp& other) const;
    bool operator!=(const KxFileStamp& other) const { return !(*this == other); }

private:
    friend class KxRegularFile;
    // The stamp of a file this process opened.
    static KxFileStamp ofOpenFile(int fd);
    void take(int result, const struct stat& st);

    Kind m_kind = None;
    int m_error = 0;
    quint32 m_mode = 0;
    quint32 m_owner = 0;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    qint64 m_modifiedNs = 0;
    qint64 m_changedNs = 0;
};
