#include "kxregularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString reason(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}
} // namespace

KxRegularFile::Result KxRegularFile::read(const QString& path, qint64 maxBytes, bool wholeOnly, QByteArray* data,
                                          qint64* size, QString* error)
{
    data->clear();
    const auto setError = [error](const QString& why) {
        if (error)
            *error = why;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(reason(errno));
        return Unreadable;
    }
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer {fd};

    struct stat st;
    if (::fstat(fd, &st) != 0) {
        setError(reason(errno));
        return Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(QStringLiteral("not a regular file"));
        return NotRegular;
    }
    if (size)
        *size = qint64(st.st_size);
    if (wholeOnly && qint64(st.st_size) > maxBytes) {
        setError(QStringLiteral("larger than %1 bytes").arg(maxBytes));
        return TooLarge;
    }
    // A file that says nothing of its size (or grows) is read to its end,
    // but never past the bound.
    const qint64 limit = wholeOnly ? maxBytes + 1 : maxBytes;
    const qint64 expected = qMin<qint64>(qMax<qint64>(qint64(st.st_size), 0), limit);
    QByteArray buffer;
    buffer.resize(int(qMax<qint64>(expected, qMin<qint64>(limit, 64 * 1024))));
    qint64 done = 0;
    for (;;) {
        if (done == buffer.size()) {
            if (done >= limit)
                break;
            buffer.resize(int(qMin<qint64>(limit, qMax<qint64>(done * 2, 64 * 1024))));
        }
        const ssize_t n = ::read(fd, buffer.data() + done, size_t(buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(reason(errno));
            return Unreadable;
        }
        if (n == 0)
            break;
        done += n;
    }
    if (wholeOnly && done > maxBytes) {
        setError(QStringLiteral("larger than %1 bytes").arg(maxBytes));
        return TooLarge;
    }
    buffer.truncate(int(done));
    *data = buffer;
    return Read;
}
