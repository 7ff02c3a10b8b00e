#pragma once

#include "tav/tavglobal.h"

#include <QtGlobal>

#include <memory>

class QString;

// Reads the bytes of one entry of a zip archive, uncompressed, chunk by chunk.
// Made by tav::ExtractFile; the stream keeps the archive open until it is destroyed.
class TAV_EXPORT KZipStream
{
public:
    enum Status {
        More,  // the bytes read belong to the entry, and more may follow
        End,   // the entry is complete; the bytes of this call are its last ones
        Error, // the archive could not be read or the data is damaged
    };

    // Opens entry index of the archive; null when the archive or the entry
    // cannot be opened (missing, not a zip, out of range, encrypted).
    static std::unique_ptr<KZipStream> open(const QString& zipPath, qint64 index);
    ~KZipStream();

    // Positions the stream at the first byte of the entry. False on failure.
    bool seekToStart();

    // Reads up to maxSize bytes into data and sets *bytesRead to their number.
    // A full buffer at the end of the entry comes with End, so no further
    // call is needed; once ended, every call answers End with 0 bytes.
    // Data whose checksum does not match ends in Error, never in End.
    Status read(char* data, qint64 maxSize, qint64* bytesRead);

    // The uncompressed size that the archive records, -1 when unknown.
    qint64 size() const;
    // The entry's size as stored in the archive (compressed), -1 when unknown.
    qint64 compressedSize() const;

private:
    struct Private;
    explicit KZipStream(std::unique_ptr<Private> d);
    Q_DISABLE_COPY(KZipStream)

    std::unique_ptr<Private> d;
};
