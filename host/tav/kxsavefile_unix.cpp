/*
 * Writes a file under a temporary name in the target's folder and gives it the real name only when
 * it is complete. open() finds the folder and makes the temporary file, writeData() fills it, and
 * finish(), behind commit() and commitAs(), sets mode and owner, syncs, closes and renames.
 * Everything goes through folderFd, so both names stay in one folder even if its path changes
 * meanwhile. cancel(), close() or the destructor without a commit remove the temporary file and
 * leave the target as it was.
 */
#include "tav/kxsavefile.h"

#include "kxfilesync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Written data is handed to the disk in steps of this size, so that the sync
// before the rename of a large file is short.
constexpr qint64 WritebackStep = qint64(8) << 20;
// Links followed to the real file, as the system itself does.
constexpr int MaxLinks = 40;
// Room left in a file name for the temporary name's additions.
constexpr int MaxTemporaryBase = 200;

KxSaveFile::Error errorFor(int number)
{
    switch (number) {
    case ENOSPC: return KxSaveFile::NoSpace;
    case EDQUOT: return KxSaveFile::OverQuota;
    case EROFS: return KxSaveFile::ReadOnlyFileSystem;
    case EACCES:
    case EPERM: return KxSaveFile::NotAllowed;
    case EFBIG: return KxSaveFile::TooLarge;
    case EISDIR: return KxSaveFile::NotAFile;
    case EEXIST: return KxSaveFile::Exists;
    default: return KxSaveFile::OtherError;
    }
}

// The owner and user flags both mean the owner here: ReadOwner, WriteOwner and ReadGroup give
// 0640.
mode_t modeOf(QFileDevice::Permissions p)
{
    mode_t m = 0;
    if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser)) m |= S_IRUSR;
    if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser)) m |= S_IWUSR;
    if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser)) m |= S_IXUSR;
    if (p & QFileDevice::ReadGroup) m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup) m |= S_IWGRP;
    if (p & QFileDevice::ExeGroup) m |= S_IXGRP;
    if (p & QFileDevice::ReadOther) m |= S_IROTH;
    if (p & QFileDevice::WriteOther) m |= S_IWOTH;
    if (p & QFileDevice::ExeOther) m |= S_IXOTH;
    return m;
}

// umask() cannot be read without being set, which would race other threads.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "0022" becomes 022, so a new file gets 0644.
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(value);
            }
        }
    }
    // The common default, for when the status cannot be read or has no such line.
    return 022;
}

// The file a chain of links ends at; the path itself when it is no link.
// A dangling link ends at the name it leads to, which the write creates.
bool followLinks(const QString& path, QString* resolved)
{
    QString current = path;
    for (int i = 0; i < MaxLinks; ++i) {
        struct stat st;
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *resolved = current;
            return true;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(QFile::encodeName(current).constData(), target.data(), size_t(target.size()));
        // errno is left as it is for open() to report.
        if (n < 0)
            return false;
        target.truncate(int(n));
        const QString next = QFile::decodeName(target);
        // A relative target counts from the link's own folder: /home/a/doc leading to ../b/doc
        // gives /home/b/doc.
        current = QDir::cleanPath(QDir::isAbsolutePath(next) ? next
                                                             : QFileInfo(current).absolutePath() + QLatin1Char('/') + next);
    }
    // Links that lead in a circle end here; errno is set because open() reads the reason from it.
    errno = ELOOP;
    return false;
}

QByteArray randomPart()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray part(6, '\0');
    // sizeof counts the closing zero byte, so 63 - 1 leaves the 62 letters and digits to pick
    // from.
    for (char& c : part)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return part;
}
} // namespace

struct KxSaveFile::Private
{
    QString path;
    Options options;
    bool hasNewMode = false;
    bool hasForcedMode = false;
    mode_t newMode = 0;
    mode_t forcedMode = 0;

    // The folder as the caller opened it, when it did.
    bool inGivenFolder = false;
    // A duplicate that this object owns. It outlives single saves and is closed by the destructor.
    int givenFolderFd = -1;

    QString folder;
    // The last part of the target as bytes, after any links were followed, so it may differ from
    // the name in path.
    QByteArray name;
    // Empty when there is no temporary file to remove.
    QByteArray temporary;
    int folderFd = -1;
    int fd = -1;
    Error error = NoError;
    qint64 written = 0;
    // How much of written has been passed to startWriteBack().
    qint64 handedToDisk = 0;

    void closeFiles()
    {
        if (fd >= 0)
            ::close(fd);
        if (folderFd >= 0)
            ::close(folderFd);
        fd = folderFd = -1;
    }
    // Needs folderFd to reach the name, so it has to run before closeFiles().
    void removeTemporary()
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (folderFd >= 0 && !temporary.isEmpty())
            ::unlinkat(folderFd, temporary.constData(), 0);
        temporary.clear();
    }
};

KxSaveFile::KxSaveFile(const QString& path, Options options, QObject* parent)
    : QIODevice(parent), d(std::make_unique<Private>())
{
    d->path = path;
    d->options = options;
}

KxSaveFile::~KxSaveFile()
{
    // After a successful commit nothing is left to remove, and this does no harm.
    cancel();
    if (d->givenFolderFd >= 0)
        ::close(d->givenFolderFd);
}

QString KxSaveFile::fileName() const
{
    return d->path;
}

QString KxSaveFile::temporaryFileName() const
{
    return d->temporary.isEmpty() ? QString() : d->folder + QLatin1Char('/') + QFile::decodeName(d->temporary);
}

void KxSaveFile::setFolderDescriptor(int descriptor)
{
    if (d->givenFolderFd >= 0)
        ::close(d->givenFolderFd);
    // Noted apart from the descriptor: if the duplicate fails, open() fails too and does not fall
    // back to the folder in the path.
    d->inGivenFolder = true;
    d->givenFolderFd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

void KxSaveFile::setNewFilePermissions(QFileDevice::Permissions permissions)
{
    // Used only where no regular file has the name yet, and not reduced by the umask.
    d->hasNewMode = true;
    d->newMode = modeOf(permissions);
}

void KxSaveFile::setPermissions(QFileDevice::Permissions permissions)
{
    // Goes before both the mode of an existing file and the one for new files.
    d->hasForcedMode = true;
    d->forcedMode = modeOf(permissions);
}

bool KxSaveFile::isSequential() const
{
    return true;
}

KxSaveFile::Error KxSaveFile::error() const
{
    return d->error;
}

void KxSaveFile::fail(Error error, const QString& reason)
{
    // Only notes the error; closing and removing are left to the caller.
    d->error = error;
    setErrorString(reason.isEmpty() ? reasonText(error) : reason);
}

namespace {
QString systemReason(int number)
{
    const KxSaveFile::Error e = errorFor(number);
    return e == KxSaveFile::OtherError ? QString::fromLocal8Bit(std::strerror(number)) : KxSaveFile::reasonText(e);
}
} // namespace

bool KxSaveFile::open(OpenMode mode)
{
    // The write under way is not touched, nor is its error.
    if (isOpen()) {
        qWarning("KxSaveFile::open: %s is open already", qPrintable(d->path));
        return false;
    }
    // ReadWrite contains ReadOnly and is refused as well.
    if ((mode & (ReadOnly | Append)) || !(mode & WriteOnly)) {
        qWarning("KxSaveFile::open: %s can only be opened for writing", qPrintable(d->path));
        return false;
    }
    d->error = NoError;
    d->written = d->handedToDisk = 0;
    const auto systemFail = [this](int number) {
        fail(errorFor(number), systemReason(number));
        d->closeFiles();
        return false;
    };

    const bool inGivenFolder = d->inGivenFolder;
    if (inGivenFolder && (d->options & FollowLinks)) {
        qWarning("KxSaveFile::open: %s: FollowLinks does not go with a folder descriptor", qPrintable(d->path));
        fail(OtherError);
        return false;
    }
    QString target = QDir::cleanPath(QFileInfo(d->path).absoluteFilePath());
    // With the option, the temporary file goes beside the real file and the link stays. Without
    // it, the rename replaces the link itself.
    if ((d->options & FollowLinks) && !followLinks(target, &target))
        return systemFail(errno);
    const QFileInfo info(target);
    d->folder = info.absolutePath();
    d->name = QFile::encodeName(info.fileName());
    // A path such as "/" has no file name.
    if (d->name.isEmpty() || d->name == "." || d->name == "..") {
        fail(NotAFile);
        return false;
    }
    // A second duplicate, since closeFiles() closes folderFd after each save while the given one
    // must last.
    d->folderFd = inGivenFolder ? ::fcntl(d->givenFolderFd, F_DUPFD_CLOEXEC, 0)
                                : ::open(QFile::encodeName(d->folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->folderFd < 0)
        return systemFail(errno);

    struct stat st;
    if (::fstatat(d->folderFd, d->name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link here is replaced; a folder, a device or a pipe never.
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            fail(NotAFile);
            d->closeFiles();
            return false;
        }
        // Must be asked for here: a rename needs write permission on the folder, not on the file
        // it replaces, so it would succeed on a read-only file.
        if (S_ISREG(st.st_mode) && (d->options & RefuseReadOnly) && !(st.st_mode & S_IWUSR)) {
            fail(ReadOnlyFile);
            d->closeFiles();
            return false;
        }
    } else if (errno != ENOENT) {
        return systemFail(errno);
    }

    // Cut so that the additions fit: 200 bytes, two dots and 6 random letters make 208, below the
    // usual limit of 255.
    const QByteArray base = d->name.left(MaxTemporaryBase);
    for (int attempt = 0; attempt < 100 && d->fd < 0; ++attempt) {
        d->temporary = '.' + base + '.' + randomPart();
        // O_EXCL never opens a file that is already there; a taken name gets new letters, up to
        // 100 times. Only the owner has access until finish() sets the final mode.
        d->fd = ::openat(d->folderFd, d->temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                         S_IRUSR | S_IWUSR);
        if (d->fd < 0 && errno != EEXIST) {
            d->temporary.clear();
            return systemFail(errno);
        }
    }
    if (d->fd < 0) {
        d->temporary.clear();
        return systemFail(EEXIST);
    }
    // Unbuffered, so write() reaches writeData() directly and its errors show at once, with
    // nothing left to flush at the commit.
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 KxSaveFile::readData(char*, qint64)
{
    return -1;
}

qint64 KxSaveFile::writeData(const char* data, qint64 size)
{
    // An earlier error stops all further writes, except Exists: after a refused name the file is
    // open again and may still grow.
    if ((d->error != NoError && d->error != Exists) || d->fd < 0)
        return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(d->fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes is taken as a full disk; trying again could loop forever.
        if (n <= 0) {
            const int number = n < 0 ? errno : ENOSPC;
            fail(errorFor(number), systemReason(number));
            // What a full disk holds of a file that will never be used goes at once.
            d->removeTemporary();
            return -1;
        }
        done += n;
    }
    d->written += done;
    // With writes of 3 MiB the third reaches 9 MiB, past the step of 8, and all 9 are handed over;
    // counting goes on from there.
    if (d->written - d->handedToDisk >= WritebackStep) {
        KxFileSync::startWriteBack(d->fd, d->handedToDisk, d->written - d->handedToDisk);
        d->handedToDisk = d->written;
    }
    return done;
}

bool KxSaveFile::commit()
{
    return finish(d->name, true);
}

bool KxSaveFile::commitAs(const QString& name, bool replaceExisting)
{
    const QByteArray encoded = QFile::encodeName(name);
    // Only a plain name in the same folder will do. Any other ends the whole save, unlike a name
    // that is taken.
    if (encoded.isEmpty() || encoded.contains('/') || encoded == "." || encoded == "..") {
        fail(NotAFile);
        cancel();
        return false;
    }
    return finish(encoded, replaceExisting);
}

// The order matters: mode and content are on disk before the name changes, so a crash leaves the
// old file or the complete new one under that name.
bool KxSaveFile::finish(const QByteArray& name, bool replaceExisting)
{
    if (!isOpen()) {
        if (d->error == NoError)
            fail(OtherError);
        return false;
    }
    const auto systemFail = [this](int number) {
        fail(errorFor(number), systemReason(number));
        cancel();
        return false;
    };
    // A name refused before does not count against the next try.
    if (d->error == Exists)
        d->error = NoError;
    // A failed write has already removed the temporary file, so nothing may be renamed.
    if (d->error != NoError || d->fd < 0) {
        cancel();
        return false;
    }
    // The name is taken: the bytes stay, open again for another name.
    const auto keepForAnotherName = [this] {
        // The descriptor was closed before the rename, so the file is opened anew; O_APPEND puts
        // later writes after the bytes it has. The device stays open for another commitAs() or a
        // cancel().
        d->fd = ::openat(d->folderFd, d->temporary.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (d->fd < 0)
            cancel();
        fail(Exists);
        return false;
    };

    // The mode as the file has it now: an existing file keeps its own, and
    // its owner where the system lets us.
    struct stat st;
    // A link does not count as existing: it is replaced, and the new file gets the mode of a new
    // one.
    const bool exists = ::fstatat(d->folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    mode_t mode = 0;
    if (d->hasForcedMode) {
        mode = d->forcedMode;
    } else if (exists) {
        // Keeps the permission bits and drops those for the file type.
        mode = st.st_mode & 07777;
        // Owner and group are tried together, then the group alone. This comes before fchmod(),
        // because changing the owner can clear the set-user-ID and set-group-ID bits.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(d->fd, st.st_uid, st.st_gid) != 0
            && ::fchown(d->fd, uid_t(-1), st.st_gid) != 0) {
            // Not ours to give away: the file becomes ours, with its mode.
        }
    } else {
        mode = d->hasNewMode ? d->newMode : (0666 & ~currentUmask());
    }
    if (::fchmod(d->fd, mode) != 0)
        return systemFail(errno);
    if (!KxFileSync::syncFile(d->fd))
        return systemFail(errno);
    const int fd = d->fd;
    // Forgotten before the close, so that cancel() cannot close the same number again, which
    // another thread may have been given by then.
    d->fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return systemFail(errno);

    if (replaceExisting) {
        if (::renameat(d->folderFd, d->temporary.constData(), d->folderFd, name.constData()) != 0)
            return systemFail(errno);
    } else if (::renameat2(d->folderFd, d->temporary.constData(), d->folderFd, name.constData(), RENAME_NOREPLACE) != 0) {
        // Kept, as later calls may change errno.
        const int number = errno;
        if (number == EEXIST)
            return keepForAnotherName();
        if (number != EINVAL && number != ENOSYS)
            return systemFail(number);
        // A file system without the flag: a new link fails where a name is taken.
        if (::linkat(d->folderFd, d->temporary.constData(), d->folderFd, name.constData(), 0) != 0) {
            // Nothing was renamed at this point; the temporary name still holds the data.
            const int linkError = errno;
            if (linkError == EEXIST)
                return keepForAnotherName();
            return systemFail(linkError);
        }
        ::unlinkat(d->folderFd, d->temporary.constData(), 0);
    }
    // The temporary name is gone, and cancel() has nothing left to remove.
    d->temporary.clear();

    bool ok = true;
    // Makes the rename itself last through a power loss. When it fails the result is false, though
    // the new file already has its name.
    if ((d->options & SyncFolder) && !KxFileSync::syncFolder(d->folderFd)) {
        fail(errorFor(errno), systemReason(errno));
        ok = false;
    }
    d->closeFiles();
    // The base class's close(), since the one here means cancel().
    QIODevice::close();
    return ok;
}

void KxSaveFile::cancel()
{
    // Remove first, then close: the removal goes through folderFd. Calling this twice is harmless.
    d->removeTemporary();
    d->closeFiles();
    if (isOpen())
        QIODevice::close();
}

void KxSaveFile::close()
{
    // Closing without a commit discards what was written.
    cancel();
}

bool KxSaveFile::makePrivateFolder(const QString& path)
{
    // The parent folder must exist. A folder already at path counts as success and keeps the mode
    // it has.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
}
