/*
 * Reads one entry of a ZIP archive as a forward stream through libzip. open() picks the entry by
 * its index and records its sizes, read() hands out the unpacked bytes, and seekToStart() begins
 * again. Every stream holds its own archive handle, and its end and failure marks persist, so
 * read() repeats End or Error until the entry is reopened.
 */
#include "tav/kzipstream.h"

#include <QFile>
#include <QString>

#include <zip.h>

#include <limits>

struct KZipStream::Private
{
    zip_t* archive = nullptr;
    zip_file_t* file = nullptr;
    zip_uint64_t index = 0;
    qint64 size = -1;
    qint64 compressedSize = -1;
    qint64 position = 0;
    bool ended = false;
    bool failed = false;

    ~Private()
    {
        // The entry goes before the archive it was opened from; zip_discard() closes the archive
        // without writing to it.
        if (file)
            zip_fclose(file);
        if (archive)
            zip_discard(archive);
    }

    bool reopen()
    {
        if (file)
            zip_fclose(file);
        file = zip_fopen_index(archive, index, 0);
        position = 0;
        ended = false;
        failed = !file;
        return file != nullptr;
    }
};

KZipStream::KZipStream(std::unique_ptr<Private> p)
    : d(std::move(p))
{
}

KZipStream::~KZipStream() = default;

std::unique_ptr<KZipStream> KZipStream::open(const QString& zipPath, qint64 index)
{
    if (index < 0)
        return nullptr;
    auto p = std::make_unique<Private>();
    int error = 0;
    p->archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    if (!p->archive)
        return nullptr;
    p->index = zip_uint64_t(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(p->archive, p->index, 0, &st) != 0)
        return nullptr;
    // A size that is not recorded or does not fit qint64 stays -1, and read() then relies on the
    // library alone to find the end.
    if ((st.valid & ZIP_STAT_SIZE) && st.size <= zip_uint64_t(std::numeric_limits<qint64>::max()))
        p->size = qint64(st.size);
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size <= zip_uint64_t(std::numeric_limits<qint64>::max()))
        p->compressedSize = qint64(st.comp_size);
    if (!p->reopen())
        return nullptr;
    return std::unique_ptr<KZipStream>(new KZipStream(std::move(p)));
}

bool KZipStream::seekToStart()
{
    if (d->file && d->position == 0 && !d->ended && !d->failed)
        return true;
    // Compressed data can only be read forwards: start the entry again.
    return d->reopen();
}

// End can come together with bytes, so callers must use bytesRead before they stop. A 10-byte
// entry read with maxSize 4 gives 4 and More, 4 and More, then 2 and End.
KZipStream::Status KZipStream::read(char* data, qint64 maxSize, qint64* bytesRead)
{
    *bytesRead = 0;
    if (d->failed || !d->file)
        return Error;
    if (d->ended)
        return End;
    qint64 got = 0;
    while (got < maxSize) {
        const zip_int64_t n = zip_fread(d->file, data + got, zip_uint64_t(maxSize - got));
        if (n < 0) {
            d->failed = true;
            return Error;
        }
        if (n == 0) {
            d->ended = true;
            *bytesRead = got;
            return End;
        }
        got += n;
        d->position += n;
    }
    *bytesRead = got;
    if (d->size >= 0 && d->position >= d->size) {
        // The buffer is full and the recorded size reached: one more read
        // lets the library verify the checksum before End is answered.
        char probe;
        const zip_int64_t n = zip_fread(d->file, &probe, 1);
        // One more byte means the entry is longer than recorded, a negative result that reading
        // failed. Both withhold the bytes just read.
        if (n != 0) {
            d->failed = true;
            *bytesRead = 0;
            return Error;
        }
        d->ended = true;
        return End;
    }
    return More;
}

qint64 KZipStream::size() const
{
    return d->size;
}

qint64 KZipStream::compressedSize() const
{
    return d->compressedSize;
}
