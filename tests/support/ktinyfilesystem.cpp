/*
 * Mounts a small tmpfs over a folder, inside a mount namespace the calling thread makes for
 * itself, and can fill it until a write reports ENOSPC. The constructor goes through folder,
 * namespace, private mounts and tmpfs in that order and stops at the first failure, leaving its
 * text in m_reason. m_ok turns true only after the mount, and the destructor unmounts on that flag
 * alone.
 */
#include "ktinyfilesystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
QString why(const char* step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeProcFile(const char* path, const QByteArray& content)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A mount namespace of our own; as a user without the right to mount, in a
// user namespace of our own (which a process with threads cannot enter).
bool enterMountNamespace(QString* reason)
{
    if (::unshare(CLONE_NEWNS) == 0)
        return true;
    // Read before the next unshare(): in a new user namespace without a map both calls would
    // return the overflow id. For uid 1000 the map line becomes "0 1000 1", so id 0 inside stands
    // for 1000 outside.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        *reason = why("no mount namespace of our own may be made");
        return false;
    }
    // The kernel refuses an unprivileged gid_map until setgroups holds "deny", so this order
    // matters.
    if (!writeProcFile("/proc/self/setgroups", "deny")
        || !writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")) {
        *reason = QStringLiteral("the user namespace cannot be set up");
        return false;
    }
    return true;
}
} // namespace

KTinyFileSystem::KTinyFileSystem(const QString& folder, qint64 bytes) : m_folder(QDir::cleanPath(folder))
{
    if (!QDir().mkpath(m_folder)) {
        m_reason = QStringLiteral("cannot make %1").arg(m_folder);
        return;
    }
    if (!enterMountNamespace(&m_reason))
        return;
    // Nothing mounted from now on travels back to the system's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_reason = why("the mounts cannot be made private");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        != 0) {
        m_reason = why("tmpfs cannot be mounted");
        return;
    }
    m_ok = true;
}

KTinyFileSystem::~KTinyFileSystem()
{
    if (m_ok)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool KTinyFileSystem::fill(const QString& name)
{
    const int fd = ::open(QFile::encodeName(m_folder + QLatin1Char('/') + name).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    bool full = false;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        // A short write just goes round again; the loop ends on an error, and an error other than
        // ENOSPC returns false.
        if (n < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    ::close(fd);
    return full;
}
