#pragma once

// Zip archives for the tests, made with libzip at run time.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <zip.h>

namespace zipfixture {

struct Entry
{
    QString name;
    QByteArray data;
    bool deflate = true;
};

// Text-like bytes that compress moderately; the same for the same seed.
inline QByteArray sampleData(qint64 size, quint32 seed = 1)
{
    static const char* const words[] = {"template ", "page ", "store ", "zip ", "entry ",
                                        "chunk ", "folder\n", "x", "0123456789 ", "\t"};
    QByteArray out;
    out.reserve(int(size));
    quint32 state = seed;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        out += words[(state >> 24) % 10];
        if ((state >> 8) % 7 == 0)
            out += char(state >> 16);
    }
    out.truncate(int(size));
    return out;
}

inline bool write(const QString& path, const QVector<Entry>& entries)
{
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const Entry& e : entries) {
        // The buffers live in entries until zip_close has written them.
        zip_source_t* source = zip_source_buffer(archive, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, e.name.toUtf8().constData(), source,
                                                        ZIP_FL_ENC_UTF_8)
                                         : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    return zip_close(archive) == 0;
}

// libzip writes no file for an archive without entries: this is the bare end record.
inline QByteArray emptyArchive()
{
    QByteArray end("PK\x05\x06", 4);
    end.append(18, '\0');
    return end;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Flips a byte of the entry's data inside the archive: for a stored entry
// where the data is found, otherwise in the middle of the file.
inline bool damage(const QString& path, const QByteArray& storedData = QByteArray())
{
    QByteArray bytes = readBytes(path);
    int at = -1;
    if (storedData.size() >= 64)
        at = bytes.indexOf(storedData.mid(storedData.size() / 2, 32));
    if (at < 0)
        at = bytes.size() / 2;
    if (at < 0 || at >= bytes.size())
        return false;
    bytes[at] = char(bytes.at(at) ^ 0x5a);
    return writeBytes(path, bytes);
}

} // namespace zipfixture
