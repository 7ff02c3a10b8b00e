/*
 * Opens files by descriptor and decides from the descriptor whether they may be read. The three
 * ways to open differ only in how they reach the name; each drops the file held before and hands
 * the new descriptor, or -1 with errno set, to opened(), which stamps, checks and keeps or closes
 * it. The static read() does all of this in one call and bounds the bytes it takes.
 */
#include "kxregularfile.h"

#include "kxprivatefolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {
QString reason(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

void setError(QString* error, const QString& why)
{
    if (error)
        *error = why;
}

// O_NOCTTY keeps a terminal that is opened by mistake from becoming the controlling one, and
// O_CLOEXEC keeps the descriptor out of programs started meanwhile.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Closes a descriptor when it goes, unless it was handed on.
class Descriptor
{
public:
    // Takes over fd; -1 from a failed open is allowed and is not closed.
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};
} // namespace

KxRegularFile::~KxRegularFile()
{
    close();
}

void KxRegularFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Takes over fd: it ends up in m_fd or closed. For a negative fd the reason is read from errno, so
// no other call may come between the failed open and this one.
KxRegularFile::Result KxRegularFile::opened(int fd, QString* error)
{
    if (fd < 0) {
        const int number = errno;
        setError(error, reason(number));
        // A link where none may be fails with ELOOP: it is not to be read, not missing.
        return number == ENOENT || number == ENOTDIR ? Missing : Unreadable;
    }
    m_stamp = KxFileStamp::ofOpenFile(fd);
    if (!m_stamp.exists()) {
        setError(error, reason(errno));
        ::close(fd);
        return Unreadable;
    }
    // The stamp is kept here, so the caller can still see what the thing was.
    if (!m_stamp.isRegularFile()) {
        setError(error, QStringLiteral("not a regular file"));
        ::close(fd);
        return NotRegular;
    }
    m_fd = fd;
    return Read;
}

KxRegularFile::Result KxRegularFile::open(const QString& path, QString* error)
{
    close();
    m_stamp = KxFileStamp();
    return opened(::open(QFile::encodeName(path).constData(), ReadFlags), error);
}

KxRegularFile::Result KxRegularFile::openBelow(const QString& root, const QStringList& folders, const QString& name,
                                              QString* error)
{
    close();
    m_stamp = KxFileStamp();
    // Each step is opened relative to the folder before it, so a folder renamed meanwhile does not
    // lead elsewhere. For folders {"a", "b"} and name "c", a is opened in root, b in a and c in b.
    // The old descriptor is closed only once the next is open.
    auto folder = std::make_unique<Descriptor>(::open(QFile::encodeName(root).constData(),
                                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const QString& below : folders) {
        if (folder->get() < 0)
            break;
        folder = std::make_unique<Descriptor>(::openat(folder->get(), QFile::encodeName(below).constData(),
                                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    // errno is still that of the folder that failed.
    if (folder->get() < 0)
        return opened(-1, error);
    return opened(::openat(folder->get(), QFile::encodeName(name).constData(), ReadFlags | O_NOFOLLOW), error);
}

KxRegularFile::Result KxRegularFile::openIn(const KxPrivateFolder& folder, const QString& name, QString* error)
{
    close();
    m_stamp = KxFileStamp();
    if (!folder.isOpen()) {
        // Nothing was tried, so errno is set by hand; otherwise opened() would report some earlier
        // failure.
        errno = EBADF;
        return opened(-1, error);
    }
    return opened(::openat(folder.descriptor(), QFile::encodeName(name).constData(), ReadFlags | O_NOFOLLOW), error);
}

KxFileStamp KxRegularFile::currentStamp() const
{
    return m_fd >= 0 ? KxFileStamp::ofOpenFile(m_fd) : KxFileStamp();
}

qint64 KxRegularFile::read(char* data, qint64 maxSize, QString* error)
{
    // A signal that interrupts the read is no error; the read is tried again. Fewer bytes than
    // asked for do not mean the end, only 0 does.
    for (;;) {
        const ssize_t n = ::read(m_fd, data, size_t(maxSize));
        if (n >= 0)
            return qint64(n);
        if (errno != EINTR) {
            setError(error, reason(errno));
            return -1;
        }
    }
}

bool KxRegularFile::readAt(char* data, qint64 size, qint64 offset) const
{
    // pread() may give less than asked for: of 10 bytes at offset 100 it returns 6, and the next
    // round asks for 4 at 106. A size of 0 is true at once.
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

KxRegularFile::Result KxRegularFile::read(const QString& path, qint64 maxBytes, bool wholeOnly, QByteArray* data,
                                          qint64* size, QString* error)
{
    // Cleared first and filled only at the end, so data is empty after any failure. It must not be
    // null.
    data->clear();
    KxRegularFile file;
    const Result result = file.open(path, error);
    if (result != Read)
        return result;
    const qint64 fileSize = file.stamp().size();
    if (size)
        *size = fileSize;
    if (wholeOnly && fileSize > maxBytes) {
        setError(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
        return TooLarge;
    }
    // A file that says nothing of its size (or grows) is read to its end,
    // but never past the bound.
    const qint64 limit = wholeOnly ? maxBytes + 1 : maxBytes;
    // With wholeOnly the limit is one byte above maxBytes, which tells a file of exactly that size
    // from a longer one. For maxBytes 100 and a reported size of 0, expected is 0, the limit 101
    // and the buffer 101 bytes.
    const qint64 expected = qMin<qint64>(qMax<qint64>(fileSize, 0), limit);
    QByteArray buffer;
    buffer.resize(int(qMax<qint64>(expected, qMin<qint64>(limit, 64 * 1024))));
    qint64 done = 0;
    for (;;) {
        // A full buffer is not yet the end of the file, so it grows until a read returns 0 or the
        // limit is reached. With a limit of 200000 and no known size it goes 65536, 131072,
        // 200000.
        if (done == buffer.size()) {
            if (done >= limit)
                break;
            buffer.resize(int(qMin<qint64>(limit, qMax<qint64>(done * 2, 64 * 1024))));
        }
        const qint64 n = file.read(buffer.data() + done, buffer.size() - done, error);
        if (n < 0)
            return Unreadable;
        if (n == 0)
            break;
        done += n;
    }
    // Reached when the file had more bytes than its size said at opening.
    if (wholeOnly && done > maxBytes) {
        setError(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
        return TooLarge;
    }
    buffer.truncate(int(done));
    *data = buffer;
    return Read;
}
