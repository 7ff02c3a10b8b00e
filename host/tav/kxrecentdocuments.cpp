#include "tav/kxrecentdocuments.h"

#include "tav/kxsavefile.h"
#include "tav/kxsuiteapplications.h"
#include "tav/kxthumbnail.h"
#include "tav/tav.h"
#include "tavlog.h"

#include <glib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
// Rounds of reading, changing and writing before giving up on a list that
// others keep changing under our hands; between rounds, a short random wait.
const int kAttempts = 10;
const int kMaxPauseMs = 20;

struct BookmarkFileFree
{
    void operator()(GBookmarkFile* b) const { g_bookmark_file_free(b); }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

struct GFree
{
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

struct GTextListFree
{
    void operator()(gchar** p) const { g_strfreev(p); }
};
using GTextList = std::unique_ptr<gchar*, GTextListFree>;

QString takeMessage(GError*& error)
{
    const QString message = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return message;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Missing is a list nobody has written yet.
enum class ReadResult { Missing, Read, Failed };

ReadResult readList(const QString& path, QByteArray* data, QString* why)
{
    QFile file(path);
    if (!file.exists()) {
        data->clear();
        return ReadResult::Missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return ReadResult::Failed;
    }
    *data = file.readAll();
    return ReadResult::Read;
}

bool loadList(GBookmarkFile* list, const QByteArray& data, QString* why)
{
    // An empty file holds no entry to lose.
    if (data.trimmed().isEmpty())
        return true;
    GError* gerror = nullptr;
    if (!g_bookmark_file_load_from_data(list, data.constData(), gsize(data.size()), &gerror)) {
        *why = takeMessage(gerror);
        return false;
    }
    return true;
}

QString pathForUri(const char* uri)
{
    GText file(g_filename_from_uri(uri, nullptr, nullptr));
    return file ? QDir::cleanPath(QFile::decodeName(file.get())) : QString();
}

// The entries naming the file: ours, and any another program spelled otherwise.
QList<QByteArray> urisForPath(GBookmarkFile* list, const QString& path)
{
    QList<QByteArray> found;
    gsize count = 0;
    GTextList uris(g_bookmark_file_get_uris(list, &count));
    for (gsize i = 0; i < count; ++i) {
        if (pathForUri(uris.get()[i]) == path)
            found << QByteArray(uris.get()[i]);
    }
    return found;
}

QDateTime fromGlib(GDateTime* time)
{
    if (!time)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(g_date_time_to_unix(time) * 1000 + g_date_time_get_microsecond(time) / 1000,
                                          Qt::UTC);
}

// The command line the desktop offers for reopening: the program as started
// (the sq and prz links, not what they point to).
QByteArray execLine()
{
    const QString app = QCoreApplication::applicationName();
    QString program = tav::applicationDirPath() + QLatin1Char('/') + app;
    if (app.isEmpty() || !QFileInfo(program).isExecutable())
        program = QCoreApplication::applicationFilePath();
    GText quoted(g_shell_quote(QFile::encodeName(program).constData()));
    return QByteArray(quoted.get()) + " %u";
}

QByteArray applicationName()
{
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QByteArrayLiteral("tav") : app.toUtf8();
}

bool isPrivateTo(GBookmarkFile* list, const char* uri, const QByteArray& app)
{
    GError* gerror = nullptr;
    const bool isPrivate = g_bookmark_file_get_is_private(list, uri, &gerror);
    g_clear_error(&gerror);
    return isPrivate && !g_bookmark_file_has_application(list, uri, app.constData(), nullptr);
}

// The application with the latest stamp.
QString lastApplication(GBookmarkFile* list, const char* uri)
{
    gsize count = 0;
    GTextList apps(g_bookmark_file_get_applications(list, uri, &count, nullptr));
    QString latest;
    QDateTime latestTime;
    for (gsize i = 0; i < count; ++i) {
        GDateTime* stamp = nullptr;
        if (!g_bookmark_file_get_application_info(list, uri, apps.get()[i], nullptr, nullptr, &stamp, nullptr))
            continue;
        const QDateTime when = fromGlib(stamp);
        if (latest.isEmpty() || when > latestTime) {
            latest = QString::fromUtf8(apps.get()[i]);
            latestTime = when;
        }
    }
    return latest;
}

// Reads the list, lets edit change it and writes it back in one piece. The
// list is read again just before the new one takes its place: when another
// program changed it meanwhile, the round starts over on its version. edit
// returns false when nothing needs writing.
bool changeList(const QString& path, const std::function<bool(GBookmarkFile*)>& edit, QString* error)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        setError(error, KxRecentDocuments::tr("The folder of %1 cannot be made.").arg(shown));
        return false;
    }
    // The suite's own programs take turns; the others are caught by the second read.
    const QString lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(3000))
        qCWarning(lcTavShell) << "recent files: going on without the lock" << lockPath << lock.error();

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(1 + QRandomGenerator::global()->bounded(kMaxPauseMs));
        QByteArray before;
        QString why;
        const ReadResult read = readList(path, &before, &why);
        if (read == ReadResult::Failed) {
            setError(error, KxRecentDocuments::tr("The list of recent files %1 cannot be read: %2").arg(shown, why));
            return false;
        }
        BookmarkFile list(g_bookmark_file_new());
        if (!loadList(list.get(), before, &why)) {
            setError(error, KxRecentDocuments::tr("The list of recent files %1 is not in a form this program reads (%2); "
                                                  "it is left as it is.")
                                .arg(shown, why));
            return false;
        }
        if (!edit(list.get()))
            return true;
        gsize length = 0;
        GError* gerror = nullptr;
        GText data(g_bookmark_file_to_data(list.get(), &length, &gerror));
        if (!data) {
            setError(error, KxRecentDocuments::tr("The list of recent files cannot be written: %1").arg(takeMessage(gerror)));
            return false;
        }

        // Written in full beside the list, then renamed over it: a reader
        // sees the old list or the new one, never a part. A list that is a
        // link stays one; a list the user made read-only is left alone.
        KxSaveFile out(path, KxSaveFile::FollowLinks | KxSaveFile::RefuseReadOnly);
        // A new list is the user's alone; an existing one keeps its mode.
        out.setNewFilePermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const auto cannotWrite = [&](const QString& why) {
            setError(error, KxRecentDocuments::tr("The list of recent files %1 cannot be written: %2").arg(shown, why));
            return false;
        };
        if (!out.open(QIODevice::WriteOnly) || out.write(data.get(), qint64(length)) != qint64(length))
            return cannotWrite(out.errorString());

        // Whatever another program wrote since our read is not overwritten: start over from it.
        QByteArray now;
        if (readList(path, &now, &why) != read || now != before)
            continue;
        if (!out.commit())
            return cannotWrite(out.errorString());
        return true;
    }
    setError(error, KxRecentDocuments::tr("The list of recent files %1 kept changing while it was written; try again.")
                        .arg(shown));
    return false;
}

QString absolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

KxRecentDocuments::KxRecentDocuments() : m_path(defaultFilePath()) {}

KxRecentDocuments::KxRecentDocuments(const QString& filePath) : m_path(filePath) {}

QString KxRecentDocuments::defaultFilePath()
{
    // Qt's reading of XDG_DATA_HOME: GLib keeps the first value it saw.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/recently-used.xbel");
}

QString KxRecentDocuments::filePath() const
{
    return m_path;
}

QStringList KxRecentDocuments::suiteFamilies()
{
    return KxSuiteApplications::families();
}

QList<KxRecentDocument> KxRecentDocuments::documents(const QStringList& families, QString* error) const
{
    QSet<QString> suffixes;
    for (const QString& family : families) {
        for (const QString& suffix : family.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            suffixes.insert(suffix.trimmed().toLower());
    }
    QByteArray data;
    QString why;
    const ReadResult read = readList(m_path, &data, &why);
    if (read == ReadResult::Failed) {
        setError(error, tr("The list of recent files %1 cannot be read: %2").arg(QDir::toNativeSeparators(m_path), why));
        return {};
    }
    BookmarkFile list(g_bookmark_file_new());
    if (!loadList(list.get(), data, &why)) {
        setError(error, tr("The list of recent files %1 is not in a form this program reads (%2).")
                            .arg(QDir::toNativeSeparators(m_path), why));
        return {};
    }

    const QByteArray app = applicationName();
    QList<KxRecentDocument> found;
    gsize count = 0;
    GTextList uris(g_bookmark_file_get_uris(list.get(), &count));
    for (gsize i = 0; i < count; ++i) {
        const char* uri = uris.get()[i];
        const QString path = pathForUri(uri);
        if (path.isEmpty() || !suffixes.contains(QFileInfo(path).suffix().toLower()) || isPrivateTo(list.get(), uri, app))
            continue;
        KxRecentDocument doc;
        doc.uri = QString::fromUtf8(uri);
        doc.path = path;
        GText title(g_bookmark_file_get_title(list.get(), uri, nullptr));
        doc.name = title && *title ? QString::fromUtf8(title.get()) : QFileInfo(path).fileName();
        GText mime(g_bookmark_file_get_mime_type(list.get(), uri, nullptr));
        doc.mimeType = mime ? QString::fromUtf8(mime.get()) : QString();
        doc.application = lastApplication(list.get(), uri);
        doc.modified = fromGlib(g_bookmark_file_get_modified_date_time(list.get(), uri, nullptr));
        doc.exists = QFileInfo(path).isFile();
        if (doc.exists)
            doc.thumbnail = KxThumbnail::validThumbnail(path);
        found << doc;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const KxRecentDocument& a, const KxRecentDocument& b) { return a.modified > b.modified; });
    return found;
}

bool KxRecentDocuments::record(const QString& path, QString* error) const
{
    const QString file = absolutePath(path);
    if (!QFileInfo(file).isFile()) {
        setError(error, tr("%1 is not a file.").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    const QByteArray ownUri = KxThumbnail::uriForFile(file).toUtf8();
    if (ownUri.isEmpty()) {
        setError(error, tr("%1 has no address the desktop understands.").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    QByteArray mime = QMimeDatabase().mimeTypeForFile(file).name().toUtf8();
    // Without a MIME database on the system, the type of any file.
    if (mime.isEmpty())
        mime = QByteArrayLiteral("application/octet-stream");
    const QByteArray app = applicationName();
    const QByteArray exec = execLine();
    return changeList(
        m_path,
        [&](GBookmarkFile* list) {
            QList<QByteArray> uris = urisForPath(list, file);
            if (uris.isEmpty())
                uris << ownUri;
            GDateTime* now = g_date_time_new_now_utc();
            for (const QByteArray& uri : qAsConst(uris)) {
                g_bookmark_file_set_mime_type(list, uri.constData(), mime.constData());
                g_bookmark_file_add_application(list, uri.constData(), app.constData(), exec.constData());
                g_bookmark_file_set_visited_date_time(list, uri.constData(), now);
                g_bookmark_file_set_modified_date_time(list, uri.constData(), now);
            }
            g_date_time_unref(now);
            return true;
        },
        error);
}

bool KxRecentDocuments::remove(const QString& path, QString* error) const
{
    const QString file = absolutePath(path);
    return changeList(
        m_path,
        [&](GBookmarkFile* list) {
            const QList<QByteArray> uris = urisForPath(list, file);
            for (const QByteArray& uri : uris)
                g_bookmark_file_remove_item(list, uri.constData(), nullptr);
            return !uris.isEmpty();
        },
        error);
}
