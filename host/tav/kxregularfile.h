#pragma once

#include <QByteArray>
#include <QString>

// Reads what a path names only when it is a regular file, never waiting on
// it: it is opened without blocking (a pipe with no writer, a device) and its
// type and size are taken from the opened file, not the path, which may
// change between the two.
class KxRegularFile
{
public:
    enum Result {
        Read,
        // Nothing there, or not to be opened.
        Unreadable,
        // A folder, device, pipe or socket.
        NotRegular,
        // More than maxBytes (data is then empty).
        TooLarge,
    };

    // Up to maxBytes of the file into data; with wholeOnly a larger file is
    // TooLarge, otherwise its first maxBytes are read. size receives the
    // file's size.
    static Result read(const QString& path, qint64 maxBytes, bool wholeOnly, QByteArray* data,
                       qint64* size = nullptr, QString* error = nullptr);
};
