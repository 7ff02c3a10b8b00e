#include "tav/kxthumbnail.h"

#include "tav/kxsavefile.h"

#include "kxprivatefolder.h"
#include "kxrecentrecorder.h"
#include "kxregularfile.h"

#include "tavlog.h"

#include <glib.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QStandardPaths>

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {
const char kUriKey[] = "Thumb::URI";
const char kMTimeKey[] = "Thumb::MTime";
const char kSizeKey[] = "Thumb::Size";
const char kMimeKey[] = "Thumb::Mimetype";
const char kSoftwareKey[] = "Software";

QString thumbnailRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
}

QString absolutePath(const QString& path)
{
    // Symbolic links stay unresolved, so a link and its target have different URIs and different
    // thumbnails.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Blanks around the number are ignored; text that is no number matches nothing.
bool matchesNumber(const QString& text, qint64 expected)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (ok)
        return n == expected;
    // Some writers give fractions of a second.
    const double d = text.trimmed().toDouble(&ok);
    // The cast cuts the fraction off: "1700000000.75" matches 1700000000.
    return ok && qint64(d) == expected;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Far above any picture of LargeSize pixels a side with its keys.
const qint64 kMaxThumbnailFileBytes = 16 * 1024 * 1024;
// A thumbnail's text chunks hold a URI and a few numbers.
const png_alloc_size_t kMaxTextChunkBytes = 256 * 1024;
const int kMaxChunks = 4096;

// The thumbnail folders: thumbnails/large in the cache folder, each checked
// by KxPrivateFolder. The cache folder itself is the user's choice and may be
// a link.
bool openLargeFolder(KxPrivateFolder* folder, bool create, QString* failed = nullptr, QString* why = nullptr)
{
    return folder->open(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
                        {QStringLiteral("thumbnails"), QStringLiteral("large")}, create, failed, why);
}

// A thumbnail file, its start read in one piece: libpng asks for a few bytes at a time.
class PngFile
{
public:
    static constexpr qint64 HeadBytes = 256 * 1024;

    explicit PngFile(const KxRegularFile& file) : m_file(file), m_size(file.stamp().size()) {}
    bool readHead()
    {
        m_head.resize(int(qMin(m_size, HeadBytes)));
        return m_file.readAt(m_head.data(), m_head.size(), 0);
    }
    qint64 size() const { return m_size; }
    // All of the file, when it fits the head.
    QByteArray whole() const { return m_size <= m_head.size() ? m_head : QByteArray(); }
    bool read(char* data, qint64 length, qint64 offset) const
    {
        if (offset < 0 || length < 0 || offset + length > m_size)
            return false;
        if (offset + length <= m_head.size()) {
            std::memcpy(data, m_head.constData() + offset, size_t(length));
            return true;
        }
        return m_file.readAt(data, length, offset);
    }

    qint64 position = 0;

private:
    const KxRegularFile& m_file;
    qint64 m_size;
    QByteArray m_head;
};

quint32 bigEndian32(const unsigned char* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// Whether the chunks after the signature run up to an IEND inside the file:
// a picture cut short is no thumbnail. Only the chunks' headers are read.
bool endsWhole(const PngFile& file)
{
    qint64 offset = 8;
    for (int i = 0; i < kMaxChunks; ++i) {
        unsigned char header[8];
        if (offset + 12 > file.size() || !file.read(reinterpret_cast<char*>(header), sizeof header, offset))
            return false;
        const quint32 length = bigEndian32(header);
        if (length > 0x7fffffffu)
            return false;
        offset += 12 + qint64(length);
        if (offset > file.size())
            return false;
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return true;
    }
    return false;
}

void readPngData(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<PngFile*>(png_get_io_ptr(png));
    if (!file->read(reinterpret_cast<char*>(data), qint64(length), file->position))
        png_error(png, "cut short");
    file->position += qint64(length);
}

void ignorePngWarning(png_structp, png_const_charp) {}

void stopOnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Kept apart because a libpng error leaves it by longjmp: nothing here has a destructor to skip.
bool readPngInfo(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

struct PngHeader
{
    quint32 width = 0;
    quint32 height = 0;
    QHash<QString, QString> texts;
};

// The PNG's size and text chunks, up to its first IDAT chunk; the pixels stay unread.
bool readPngHeader(PngFile* file, PngHeader* header)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopOnPngError, ignorePngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    const auto release = qScopeGuard([&] { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); });
    if (!info)
        return false;
    file->position = 0;
    png_set_read_fn(png, file, readPngData);
    png_set_chunk_malloc_max(png, kMaxTextChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    if (!readPngInfo(png, info))
        return false;
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        // iTXt is UTF-8; tEXt and zTXt are Latin-1.
        const bool utf8 = t.compression == PNG_ITXT_COMPRESSION_NONE || t.compression == PNG_ITXT_COMPRESSION_zTXt;
        const size_t length = utf8 ? t.itxt_length : t.text_length;
        const QString value = utf8 ? QString::fromUtf8(t.text, int(length)) : QString::fromLatin1(t.text, int(length));
        header->texts.insert(QString::fromLatin1(t.key), value);
    }
    return true;
}
} // namespace

QString KxThumbnail::uriForFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // GLib's escaping, as the other desktop programs name the same file.
    GError* gerror = nullptr;
    // GLib accepts only an absolute path here, and the returned string must be given back with
    // g_free().
    gchar* uri = g_filename_to_uri(QFile::encodeName(absolutePath(path)).constData(), nullptr, &gerror);
    if (!uri) {
        qCWarning(lcTavShell) << "no URI for" << path << (gerror ? gerror->message : "");
        g_clear_error(&gerror);
        return QString();
    }
    const QString result = QString::fromUtf8(uri);
    g_free(uri);
    return result;
}

// Only works out the name; the thumbnail need not exist. An empty result means that the path has
// no URI.
QString KxThumbnail::largeThumbnailPath(const QString& path)
{
    const QString uri = uriForFile(path);
    if (uri.isEmpty())
        return QString();
    const QByteArray md5 = QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex();
    return thumbnailRoot() + QStringLiteral("/large/") + QString::fromLatin1(md5) + QStringLiteral(".png");
}

QString KxThumbnail::validThumbnail(const QString& path, QByteArray* png, qint64 maxPngBytes)
{
    if (png)
        png->clear();
    const QFileInfo file(path);
    // A file the user cannot read shows nothing of itself, not even through its thumbnail.
    if (!file.isFile() || !file.isReadable())
        return QString();
    const QString thumbnail = largeThumbnailPath(path);
    if (thumbnail.isEmpty())
        return QString();
    // Never through a link at the name either: a link planted there must not
    // make us read another file.
    KxPrivateFolder large;
    KxRegularFile thumbnailFile;
    if (!openLargeFolder(&large, false) || thumbnailFile.openIn(large, QFileInfo(thumbnail).fileName()) != KxRegularFile::Read
        || thumbnailFile.stamp().size() > kMaxThumbnailFileBytes)
        return QString();
    PngFile picture(thumbnailFile);
    PngHeader header;
    if (!picture.readHead() || !readPngHeader(&picture, &header) || header.width == 0 || header.height == 0
        || header.width > quint32(LargeSize) || header.height > quint32(LargeSize))
        return QString();
    if (header.texts.value(QLatin1String(kUriKey)) != uriForFile(path))
        return QString();
    const QString mtime = header.texts.value(QLatin1String(kMTimeKey));
    if (mtime.isEmpty() || !matchesNumber(mtime, file.lastModified().toSecsSinceEpoch()))
        return QString();
    const QString size = header.texts.value(QLatin1String(kSizeKey));
    if (!size.isEmpty() && !matchesNumber(size, file.size()))
        return QString();
    if (!endsWhole(picture))
        return QString();
    if (png && picture.size() <= maxPngBytes) {
        *png = picture.whole();
        if (png->isEmpty()) {
            QByteArray bytes(int(picture.size()), Qt::Uninitialized);
            if (picture.read(bytes.data(), bytes.size(), 0))
                *png = bytes;
        }
    }
    return thumbnail;
}

QString KxThumbnail::write(const QString& path, const QImage& image, QString* error)
{
    const QString original = absolutePath(path);
    const QFileInfo file(original);
    if (!file.isFile()) {
        setError(error, tr("%1 is not a file.").arg(QDir::toNativeSeparators(original)));
        return QString();
    }
    if (image.isNull()) {
        setError(error, tr("There is no picture of %1.").arg(file.fileName()));
        return QString();
    }
    // Thumbnails of thumbnails would only fill the cache.
    const QString root = thumbnailRoot();
    if (original.startsWith(root + QLatin1Char('/'))) {
        setError(error, tr("Files in the thumbnail folder get no thumbnails."));
        return QString();
    }
    const QString thumbnail = largeThumbnailPath(original);
    if (thumbnail.isEmpty()) {
        setError(error, tr("%1 has no address the desktop understands.").arg(QDir::toNativeSeparators(original)));
        return QString();
    }
    QString failed, why;
    KxPrivateFolder folder;
    if (!openLargeFolder(&folder, true, &failed, &why)) {
        setError(error, tr("The thumbnail folder %1 is not used: %2").arg(QDir::toNativeSeparators(failed), why));
        return QString();
    }

    QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    if (picture.width() > LargeSize || picture.height() > LargeSize)
        picture = picture.scaled(LargeSize, LargeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.setText(QLatin1String(kUriKey), uriForFile(original));
    picture.setText(QLatin1String(kMTimeKey), QString::number(file.lastModified().toSecsSinceEpoch()));
    picture.setText(QLatin1String(kSizeKey), QString::number(file.size()));
    const QString mime = QMimeDatabase().mimeTypeForFile(original).name();
    if (!mime.isEmpty())
        picture.setText(QLatin1String(kMimeKey), mime);
    picture.setText(QLatin1String(kSoftwareKey),
                    QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion());

    const auto cannotWrite = [&](const QString& why) {
        setError(error, tr("The thumbnail %1 cannot be written: %2").arg(QDir::toNativeSeparators(thumbnail), why));
        return QString();
    };
    // Encoded in memory first: a failing disk never reaches the PNG writer,
    // which loses memory on a write error.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture))
        return cannotWrite(writer.errorString());
    // Written beside and renamed into place, so that no reader sees half a
    // picture; a link planted at the path is replaced, never followed, and
    // the folder is the one just checked, whatever its path leads to now.
    KxSaveFile out(thumbnail);
    out.setFolderDescriptor(folder.descriptor());
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!out.save(png))
        return cannotWrite(out.errorString());
    return thumbnail;
}

void KxThumbnail::writeInBackground(const QString& path, const QImage& image)
{
    if (KxRecentRecorder* recorder = KxRecentRecorder::instance()) {
        recorder->writeThumbnail(path, image);
        return;
    }
    QString error;
    if (write(path, image, &error).isEmpty())
        qCWarning(lcTavShell).noquote() << "thumbnail:" << error;
}
