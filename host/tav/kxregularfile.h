#pragma once

#include "tav/kxfilestamp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class KxPrivateFolder;

// Reads what a path names only when it is a regular file, never waiting on
// it: it is opened without blocking (a pipe with no writer, a device) and its
// type and size are taken from the opened file, not the path, which may
// change between the two.
class KxRegularFile
{
public:
    enum Result {
        Read,
        // Not to be opened (no permission, a link where none may be).
        Unreadable,
        // A folder, device, pipe or socket.
        NotRegular,
        // More than maxBytes (data is then empty).
        TooLarge,
        // Nothing there.
        Missing,
    };

    // Up to maxBytes of the file into data; with wholeOnly a larger file is
    // TooLarge, otherwise its first maxBytes are read. size receives the
    // file's size.
    static Result read(const QString& path, qint64 maxBytes, bool wholeOnly, QByteArray* data,
                       qint64* size = nullptr, QString* error = nullptr);

    KxRegularFile() = default;
    ~KxRegularFile();

    // Opens path for reading: Read when it is open, with error set otherwise.
    // The stamp is taken from the opened file, also when it is not regular.
    Result open(const QString& path, QString* error = nullptr);
    // The same for name in the folders below root, where neither a folder
    // nor name may be a link that is followed (root itself may be one).
    Result openBelow(const QString& root, const QStringList& folders, const QString& name, QString* error = nullptr);
    // The same for name in an opened folder, never through a link at name.
    Result openIn(const KxPrivateFolder& folder, const QString& name, QString* error = nullptr);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // The opened file as it was when it was opened; its size is stamp().size().
    const KxFileStamp& stamp() const { return m_stamp; }
    // The opened file as it is now.
    KxFileStamp currentStamp() const;
    // From the current position: up to maxSize bytes, 0 at the end, -1 on
    // an error.
    qint64 read(char* data, qint64 maxSize, QString* error = nullptr);
    // Exactly size bytes at offset; false when the file ends before or a
    // read fails. The position stays.
    bool readAt(char* data, qint64 size, qint64 offset) const;

private:
    Q_DISABLE_COPY(KxRegularFile)
    Result opened(int fd, QString* error);

    int m_fd = -1;
    KxFileStamp m_stamp;
};
