/*
 * Records what the system says about a file, so that comparing two stamps shows whether it changed
 * in between. of() and ofOpenFile() each make one stat call and hand its result to take(), which
 * stores either the file's data or the error number.
 */
#include "tav/kxfilestamp.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {
KxFileStamp::Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return KxFileStamp::RegularFile;
    if (S_ISDIR(mode))
        return KxFileStamp::Folder;
    if (S_ISLNK(mode))
        return KxFileStamp::Link;
    return KxFileStamp::Other;
}

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

// errno is read here, so nothing that could change it may run between the stat call and this one.
void KxFileStamp::take(int result, const struct stat& st)
{
    if (result != 0) {
        m_error = errno;
        return;
    }
    m_kind = kindOf(st.st_mode);
    m_mode = quint32(st.st_mode);
    m_owner = quint32(st.st_uid);
    m_device = quint64(st.st_dev);
    m_inode = quint64(st.st_ino);
    m_size = qint64(st.st_size);
    m_modifiedNs = nanoseconds(st.st_mtim);
    m_changedNs = nanoseconds(st.st_ctim);
}

// With NoFollow a symbolic link is stamped itself, otherwise the file it leads to.
KxFileStamp KxFileStamp::of(const QString& path, Links links)
{
    KxFileStamp s;
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    const int r = links == NoFollow ? ::lstat(name.constData(), &st) : ::stat(name.constData(), &st);
    s.take(r, st);
    return s;
}

KxFileStamp KxFileStamp::ofOpenFile(int fd)
{
    KxFileStamp s;
    struct stat st;
    const int r = ::fstat(fd, &st);
    s.take(r, st);
    return s;
}

// access() follows links, so a link whose target is gone gives false.
bool KxFileStamp::exists(const QByteArray& encodedPath)
{
    return !encodedPath.isEmpty() && ::access(encodedPath.constData(), F_OK) == 0;
}

bool KxFileStamp::isMissing() const
{
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot be there. Other
    // errors, such as EACCES, do not prove it missing and give false.
    return m_kind == None && (m_error == ENOENT || m_error == ENOTDIR);
}

bool KxFileStamp::isOwnedByUser() const
{
    return m_kind != None && m_owner == quint32(::geteuid());
}

// Two failed stamps with the same error are equal, so a file that stays missing counts as
// unchanged.
bool KxFileStamp::operator==(const KxFileStamp& o) const
{
    return m_kind == o.m_kind && m_error == o.m_error && m_mode == o.m_mode && m_owner == o.m_owner
           && m_device == o.m_device && m_inode == o.m_inode && m_size == o.m_size && m_modifiedNs == o.m_modifiedNs
           && m_changedNs == o.m_changedNs;
}
