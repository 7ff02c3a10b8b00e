#include "tav/kxthumbnail.h"

#include "tav/kxsavefile.h"

#include "tavlog.h"

#include <glib.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <sys/stat.h>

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
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The thumbnail folders are the user's alone, like the thumbnails in them.
bool makePrivateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || QFileInfo(folder).isDir();
}

bool matchesNumber(const QString& text, qint64 expected)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (ok)
        return n == expected;
    // Some writers give fractions of a second.
    const double d = text.trimmed().toDouble(&ok);
    return ok && qint64(d) == expected;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
} // namespace

QString KxThumbnail::uriForFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // GLib's escaping, as the other desktop programs name the same file.
    GError* gerror = nullptr;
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

QString KxThumbnail::largeThumbnailPath(const QString& path)
{
    const QString uri = uriForFile(path);
    if (uri.isEmpty())
        return QString();
    const QByteArray md5 = QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex();
    return thumbnailRoot() + QStringLiteral("/large/") + QString::fromLatin1(md5) + QStringLiteral(".png");
}

QString KxThumbnail::validThumbnail(const QString& path)
{
    const QFileInfo file(path);
    // A file the user cannot read shows nothing of itself, not even through its thumbnail.
    if (!file.isFile() || !file.isReadable())
        return QString();
    const QString thumbnail = largeThumbnailPath(path);
    if (thumbnail.isEmpty() || !QFileInfo(thumbnail).isFile())
        return QString();
    // The keys as the picture holds them: QImageReader::text() cuts keys at their first colon.
    QImageReader reader(thumbnail, "png");
    const QImage picture = reader.read();
    if (picture.isNull() || picture.text(QLatin1String(kUriKey)) != uriForFile(path))
        return QString();
    const QString mtime = picture.text(QLatin1String(kMTimeKey));
    if (mtime.isEmpty() || !matchesNumber(mtime, file.lastModified().toSecsSinceEpoch()))
        return QString();
    const QString size = picture.text(QLatin1String(kSizeKey));
    if (!size.isEmpty() && !matchesNumber(size, file.size()))
        return QString();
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
    const QString folder = QFileInfo(thumbnail).absolutePath();
    if (thumbnail.isEmpty() || !QDir().mkpath(QFileInfo(root).absolutePath()) || !makePrivateFolder(root)
        || !makePrivateFolder(folder)) {
        setError(error, tr("The thumbnail folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder)));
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
    // picture; a link planted at the path is replaced, never followed.
    KxSaveFile out(thumbnail);
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!out.save(png))
        return cannotWrite(out.errorString());
    return thumbnail;
}
