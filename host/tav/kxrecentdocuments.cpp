#include "tav/kxrecentdocuments.h"

#include "tav/kxfilelock.h"
#include "tav/kxsavefile.h"
#include "tav/kxsuiteapplications.h"

#include "kxrecentlistnotifier.h"
#include "kxrecentrecorder.h"
#include "kxregularfile.h"
#include "tav/kxthumbnail.h"
#include "tav/tav.h"
#include "tavlog.h"

#include <glib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>


namespace {
// Rounds of reading, changing and writing before giving up on a list that
// others keep changing under our hands; between rounds, a short random wait.
const int kAttempts = 10;
const int kMaxPauseMs = 20;
// The suite's other processes hold the lock only while they change the list.
const int kLockWaitMs = 1000;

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

// Frees the error and leaves the pointer null, as GLib requires before it is passed to another
// call. A null error gives an empty text.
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

// Missing hands back empty data and is no error: callers go on with an empty list. Failed fills
// *why and leaves *data as it was.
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
    // GLib's parser reports an error for a blank document, which is why blank data returned before
    // this call and left the new list empty.
    GError* gerror = nullptr;
    if (!g_bookmark_file_load_from_data(list, data.constData(), gsize(data.size()), &gerror)) {
        *why = takeMessage(gerror);
        return false;
    }
    return true;
}

// The local path of a file: URI; empty for anything else, a file on
// another machine (file://host/…) included.
QString pathForUri(const char* uri)
{
    gchar* host = nullptr;
    GText file(g_filename_from_uri(uri, &host, nullptr));
    const GText hostName(host);
    if (!file || (hostName && *hostName && g_ascii_strcasecmp(hostName.get(), "localhost") != 0))
        return QString();
    return QDir::cleanPath(QFile::decodeName(file.get()));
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

// Joins whole seconds and the microsecond part: 5 s and 250000 µs become 5250 ms. Null gives an
// invalid QDateTime. The GDateTime belongs to the bookmark list, so it is not released here.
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
    // Without an executable of the application's name in that folder, the entry names the running
    // binary instead.
    if (app.isEmpty() || !QFileInfo(program).isExecutable())
        program = QCoreApplication::applicationFilePath();
    // Quoting keeps a path with spaces one word of the command. The %u is added after it,
    // unquoted, so that it remains a placeholder for the document's URI.
    GText quoted(g_shell_quote(QFile::encodeName(program).constData()));
    return QByteArray(quoted.get()) + " %u";
}

QByteArray applicationName()
{
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QByteArrayLiteral("tav") : app.toUtf8();
}

// True when the entry has to stay hidden from app: it is marked private and app is not among the
// programs registered on it. A failed lookup counts as not private.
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
        // The isEmpty() test lets in the first application that can be read, even with an invalid
        // stamp. On equal stamps the earlier one in the list stays.
        if (latest.isEmpty() || when > latestTime) {
            latest = QString::fromUtf8(apps.get()[i]);
            latestTime = when;
        }
    }
    return latest;
}

// Reads the list again on a worker when this process keeps a reading of it.
void refreshKeptList(const QString& path);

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
    // A lock its holder left by ending, however it ended, is free at once.
    KxFileLock lock(path + QStringLiteral(".lock"));
    // Nothing of ours stays beside the desktop's list.
    lock.setRemoveOnUnlock(true);
    if (!lock.tryLock(kLockWaitMs))
        qCWarning(lcTavShell).noquote() << "recent files: going on without the lock:" << lock.errorString();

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
        refreshKeptList(path);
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

// What changeList would refuse before writing anything, told before a
// change is handed to the worker: a list the user made read-only (through a
// link too), one that is no file, a folder this user cannot write.
bool mayBeWritten(const QString& path, QString* why)
{
    const QFileInfo list(path);
    QString folder = list.absolutePath();
    if (list.exists()) {
        if (!list.isFile()) {
            *why = KxSaveFile::reasonText(KxSaveFile::NotAFile);
            return false;
        }
        if (!list.permission(QFileDevice::WriteOwner)) {
            *why = KxSaveFile::reasonText(KxSaveFile::ReadOnlyFile);
            return false;
        }
        // A link's file is written beside the file.
        folder = QFileInfo(list.canonicalFilePath()).absolutePath();
    }
    const QFileInfo place(folder);
    if (place.exists() && !place.isWritable()) {
        *why = KxSaveFile::reasonText(KxSaveFile::NotAllowed);
        return false;
    }
    return true;
}

// A list up to this size is read on the thread that asks (GLib takes about
// 10 ms a MiB); a larger one on a worker, so that no window waits for it.
const qint64 kReadHereBytes = 512 * 1024;
// Far above any list the desktop keeps (about 500 bytes an entry).
const qint64 kMaxListBytes = 256 * 1024 * 1024;

// How the list file was when it was read; any other state means it changed.
using FileState = KxFileStamp;

// One entry of a local file, as the list had it.
struct Entry
{
    QByteArray uri;
    QString path;
    QString title;
    QString suffix;
    QString mimeType;
    QString application;
    qint64 modifiedMs = std::numeric_limits<qint64>::min();
};

// The entries of some families, one per file (the newest of its spellings), newest first.
struct Selection
{
    QVector<int> order;
    // Path to its place in order.
    QHash<QString, int> byPath;
};

QString familiesKey(const QStringList& families, QSet<QString>* suffixes)
{
    for (const QString& family : families) {
        for (const QString& suffix : family.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            suffixes->insert(suffix.trimmed().toLower());
    }
    QStringList sorted(suffixes->begin(), suffixes->end());
    sorted.sort();
    return sorted.join(QLatin1Char('|'));
}

// One reading of the list: what it held, newest first, and how the file was.
class Snapshot
{
public:
    FileState state;
    // The file did not change while it was read.
    bool steady = true;
    quint64 sequence = 0;
    QByteArray application;
    // Set when the list cannot be read; it then holds nothing.
    QString error;
    QVector<Entry> entries;

    std::shared_ptr<const Selection> select(const QStringList& families) const
    {
        QSet<QString> suffixes;
        const QString key = familiesKey(families, &suffixes);
        QMutexLocker lock(&m_mutex);
        std::shared_ptr<const Selection>& chosen = m_selections[key];
        if (!chosen) {
            auto made = std::make_shared<Selection>();
            for (int i = 0; i < entries.size(); ++i) {
                const Entry& e = entries.at(i);
                if (suffixes.contains(e.suffix) && !made->byPath.contains(e.path)) {
                    made->byPath.insert(e.path, made->order.size());
                    made->order << i;
                }
            }
            chosen = std::move(made);
        }
        return chosen;
    }

    enum class Look { None, Exists, ExistsAndThumbnail };

    // The entry as callers see it; whether the file exists and its thumbnail only when asked.
    KxRecentDocument document(int index, Look look) const
    {
        const Entry& e = entries.at(index);
        KxRecentDocument doc;
        doc.uri = QString::fromUtf8(e.uri);
        doc.path = e.path;
        doc.name = e.title.isEmpty() ? QFileInfo(e.path).fileName() : e.title;
        doc.mimeType = e.mimeType;
        doc.application = e.application;
        if (e.modifiedMs != std::numeric_limits<qint64>::min())
            doc.modified = QDateTime::fromMSecsSinceEpoch(e.modifiedMs, Qt::UTC);
        if (look != Look::None)
            doc.exists = QFileInfo(e.path).isFile();
        if (look == Look::ExistsAndThumbnail && doc.exists)
            doc.thumbnail = KxThumbnail::validThumbnail(e.path);
        return doc;
    }

private:
    mutable QMutex m_mutex;
    mutable QHash<QString, std::shared_ptr<const Selection>> m_selections;
};

// Many entries share a few MIME types, programs and suffixes: one copy of each.
class Interned
{
public:
    QString operator()(const QString& text)
    {
        const auto it = m_texts.constFind(text);
        if (it != m_texts.constEnd())
            return *it;
        m_texts.insert(text);
        return text;
    }

private:
    QSet<QString> m_texts;
};

qint64 msecsOf(GDateTime* time)
{
    if (!time)
        return std::numeric_limits<qint64>::min();
    return g_date_time_to_unix(time) * 1000 + g_date_time_get_microsecond(time) / 1000;
}

void readEntries(GBookmarkFile* list, const QByteArray& app, QVector<Entry>* entries)
{
    Interned interned;
    gsize count = 0;
    GTextList uris(g_bookmark_file_get_uris(list, &count));
    entries->reserve(int(count));
    for (gsize i = 0; i < count; ++i) {
        const char* uri = uris.get()[i];
        Entry e;
        e.path = pathForUri(uri);
        if (e.path.isEmpty() || isPrivateTo(list, uri, app))
            continue;
        e.uri = QByteArray(uri);
        e.suffix = interned(QFileInfo(e.path).suffix().toLower());
        GText title(g_bookmark_file_get_title(list, uri, nullptr));
        if (title && *title)
            e.title = QString::fromUtf8(title.get());
        GText mime(g_bookmark_file_get_mime_type(list, uri, nullptr));
        if (mime)
            e.mimeType = interned(QString::fromUtf8(mime.get()));
        e.application = interned(lastApplication(list, uri));
        e.modifiedMs = msecsOf(g_bookmark_file_get_modified_date_time(list, uri, nullptr));
        entries->append(std::move(e));
    }
    std::stable_sort(entries->begin(), entries->end(),
                     [](const Entry& a, const Entry& b) { return a.modifiedMs > b.modifiedMs; });
}

std::shared_ptr<Snapshot> readSnapshot(const QString& path, quint64 sequence)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->sequence = sequence;
    snapshot->application = applicationName();
    const QString shown = QDir::toNativeSeparators(path);
    const auto cannotRead = [&](const QString& why) {
        snapshot->error = KxRecentDocuments::tr("The list of recent files %1 cannot be read: %2").arg(shown, why);
        return snapshot;
    };
    // Never blocks: a FIFO in the list's place must not hold the reader.
    KxRegularFile file;
    QString why;
    switch (file.open(path, &why)) {
    case KxRegularFile::Read:
        break;
    case KxRegularFile::Missing:
        snapshot->state = KxFileStamp::of(path);
        return snapshot;
    case KxRegularFile::NotRegular:
        snapshot->state = file.stamp();
        snapshot->error = KxRecentDocuments::tr("The list of recent files %1 is not a file.").arg(shown);
        return snapshot;
    default:
        return cannotRead(why);
    }
    snapshot->state = file.stamp();
    const qint64 size = file.stamp().size();
    if (size > kMaxListBytes) {
        snapshot->error = KxRecentDocuments::tr("The list of recent files %1 is larger than %2 MiB; it is not read.")
                              .arg(shown)
                              .arg(kMaxListBytes / (1024 * 1024));
        return snapshot;
    }
    // As long as it was: a list still being written is read again when it is done.
    QByteArray data(int(size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < data.size()) {
        const qint64 n = file.read(data.data() + got, data.size() - got, &why);
        if (n < 0)
            return cannotRead(why);
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(int(got));
    snapshot->steady = got == size && file.currentStamp() == snapshot->state;

    BookmarkFile list(g_bookmark_file_new());
    if (!loadList(list.get(), data, &why)) {
        snapshot->error =
            KxRecentDocuments::tr("The list of recent files %1 is not in a form this program reads (%2).").arg(shown, why);
        return snapshot;
    }
    readEntries(list.get(), snapshot->application, &snapshot->entries);
    // Made here, on the reading thread, for the families the suite asks for.
    snapshot->select(KxRecentDocuments::suiteFamilies());
    return snapshot;
}

// A reading, and the files of it that callers are not shown: their removal
// is on its way to the list.
struct Kept
{
    std::shared_ptr<const Snapshot> list;
    QSet<QString> hidden;
};

// The lists as last read, one per file, for every caller in the process.
// A list that changed is read again: on the caller's thread when it waits
// or the list is small, otherwise on a worker, whose reading replaces the
// kept one and is announced through KxRecentListNotifier.
class ListCache
{
public:
    static ListCache& instance()
    {
        static ListCache cache;
        return cache;
    }

    Kept get(const QString& path, bool wait)
    {
        const FileState now = KxFileStamp::of(path);
        QMutexLocker lock(&m_mutex);
        Slot& slot = m_slots[path];
        if (isCurrent(slot, now))
            return kept(slot, slot.current);
        if (!wait && now.exists() && now.size() > kReadHereBytes) {
            slot.answeredOld = true;
            startReading(path, slot);
            return kept(slot, slot.current);
        }
        const quint64 sequence = ++m_sequence;
        lock.unlock();
        std::shared_ptr<const Snapshot> read = readSnapshot(path, sequence);
        lock.relock();
        Slot& after = m_slots[path];
        if (!after.current || after.current->sequence < read->sequence)
            after.current = read;
        return kept(after, read);
    }

    // A removal handed to the worker: the file is left out until it is written.
    void hide(const QString& path, const QString& file)
    {
        QMutexLocker lock(&m_mutex);
        ++m_slots[path].hidden[file].pending;
    }

    // A record handed over after a removal: the file is listed again.
    void show(const QString& path, const QString& file)
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_slots.find(path);
        if (it != m_slots.end())
            it->hidden.remove(file);
    }

    // The worker's write of these removals ended; true when one of them was
    // hidden. Once written, a file stays hidden from readings begun before,
    // which may still hold it; when the write failed, it is shown again.
    bool removalsWritten(const QString& path, const QStringList& files, bool written)
    {
        QMutexLocker lock(&m_mutex);
        const auto slot = m_slots.find(path);
        if (slot == m_slots.end())
            return false;
        bool wasHidden = false;
        for (const QString& file : files) {
            const auto it = slot->hidden.find(file);
            if (it == slot->hidden.end())
                continue;
            wasHidden = true;
            if (--it->pending > 0)
                continue;
            if (written) {
                it->pending = 0;
                it->until = m_sequence;
            } else {
                slot->hidden.erase(it);
            }
        }
        return wasHidden;
    }

    void readLater(const QString& path)
    {
        const FileState now = KxFileStamp::of(path);
        QMutexLocker lock(&m_mutex);
        Slot& slot = m_slots[path];
        if (!isCurrent(slot, now))
            startReading(path, slot);
    }

    // readLater for a list somebody read before; nobody waits for the others.
    void refreshKept(const QString& path)
    {
        const FileState now = KxFileStamp::of(path);
        QMutexLocker lock(&m_mutex);
        const auto it = m_slots.find(path);
        if (it != m_slots.end() && !isCurrent(*it, now))
            startReading(path, *it);
    }

    ~ListCache()
    {
        // Workers still reading finish before what they report to goes.
        m_pool.waitForDone();
    }

private:
    struct Hidden
    {
        // Removals of the file not written yet.
        int pending = 0;
        // Readings up to this one may predate the write.
        quint64 until = 0;
    };

    struct Slot
    {
        std::shared_ptr<const Snapshot> current;
        bool reading = false;
        // Asked again while a reading ran: it may have begun before the last change.
        bool askedAgain = false;
        // Somebody was answered with an older list (or none) meanwhile.
        bool answeredOld = false;
        QHash<QString, Hidden> hidden;
    };

    ListCache() : m_notifier(KxRecentListNotifier::instance()) { m_pool.setMaxThreadCount(1); }

    bool isCurrent(const Slot& slot, const FileState& now) const
    {
        return slot.current && slot.current->steady && slot.current->state == now
               && slot.current->application == applicationName();
    }

    // With m_mutex held. A mark that no reading needs any more goes.
    Kept kept(Slot& slot, const std::shared_ptr<const Snapshot>& list)
    {
        Kept k {list, {}};
        for (auto it = slot.hidden.begin(); it != slot.hidden.end();) {
            if (it->pending > 0 || (list && list->sequence <= it->until)) {
                k.hidden.insert(it.key());
                ++it;
            } else if (slot.current && slot.current->sequence > it->until) {
                it = slot.hidden.erase(it);
            } else {
                ++it;
            }
        }
        return k;
    }

    // With m_mutex held.
    void startReading(const QString& path, Slot& slot)
    {
        if (slot.reading) {
            slot.askedAgain = true;
            return;
        }
        slot.reading = true;
        const quint64 sequence = ++m_sequence;
        m_pool.start(QRunnable::create([this, path, sequence] { readOnWorker(path, sequence); }));
    }

    void readOnWorker(const QString& path, quint64 sequence)
    {
        const std::shared_ptr<const Snapshot> read = readSnapshot(path, sequence);
        QMutexLocker lock(&m_mutex);
        Slot& slot = m_slots[path];
        slot.reading = false;
        const bool changed = !slot.current || slot.current->state != read->state || slot.current->error != read->error;
        const bool announce = changed && (slot.current || slot.answeredOld);
        if (!slot.current || slot.current->sequence < read->sequence) {
            slot.current = read;
            slot.answeredOld = false;
        }
        if (slot.askedAgain) {
            slot.askedAgain = false;
            if (!isCurrent(slot, KxFileStamp::of(path)))
                startReading(path, slot);
        }
        lock.unlock();
        if (announce)
            emit m_notifier->listRead(path);
    }

    QMutex m_mutex;
    QHash<QString, Slot> m_slots;
    quint64 m_sequence = 0;
    KxRecentListNotifier* m_notifier;
    QThreadPool m_pool;
};

// After a write: the watchers hear of it once the new list is read, also
// where the system's notice of the change does not come.
void refreshKeptList(const QString& path)
{
    ListCache::instance().refreshKept(path);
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
    QList<KxRecentDocument> found = newest(std::numeric_limits<int>::max(), {}, families, Reading::Wait, error);
    for (KxRecentDocument& doc : found) {
        if (doc.exists)
            doc.thumbnail = KxThumbnail::validThumbnail(doc.path);
    }
    return found;
}

QList<KxRecentDocument> KxRecentDocuments::newest(int count, const QSet<QString>& first, const QStringList& families,
                                                  Reading reading, QString* error) const
{
    const Kept kept = ListCache::instance().get(m_path, reading == Reading::Wait);
    const std::shared_ptr<const Snapshot>& list = kept.list;
    if (!list)
        return {};
    if (!list->error.isEmpty()) {
        setError(error, list->error);
        return {};
    }
    const std::shared_ptr<const Selection> chosen = list->select(families);
    QList<KxRecentDocument> found;
    if (count <= 0)
        return found;
    // The first ones in the list's order, newest first, wherever they are in it.
    QVector<int> ahead;
    for (const QString& path : first) {
        if (kept.hidden.contains(path))
            continue;
        const auto it = chosen->byPath.constFind(path);
        if (it != chosen->byPath.constEnd())
            ahead << it.value();
    }
    std::sort(ahead.begin(), ahead.end());
    for (int i = 0; i < ahead.size() && found.size() < count; ++i)
        found << list->document(chosen->order.at(ahead.at(i)), Snapshot::Look::Exists);
    for (int i = 0; i < chosen->order.size() && found.size() < count; ++i) {
        const Entry& entry = list->entries.at(chosen->order.at(i));
        if (!first.contains(entry.path) && !kept.hidden.contains(entry.path))
            found << list->document(chosen->order.at(i), Snapshot::Look::Exists);
    }
    return found;
}

std::optional<KxRecentDocument> KxRecentDocuments::find(const QString& path, const QStringList& families,
                                                        Reading reading, QString* error) const
{
    const Kept kept = ListCache::instance().get(m_path, reading == Reading::Wait);
    const std::shared_ptr<const Snapshot>& list = kept.list;
    if (!list)
        return std::nullopt;
    if (!list->error.isEmpty()) {
        setError(error, list->error);
        return std::nullopt;
    }
    if (kept.hidden.contains(path))
        return std::nullopt;
    const std::shared_ptr<const Selection> chosen = list->select(families);
    const auto it = chosen->byPath.constFind(path);
    if (it == chosen->byPath.constEnd())
        return std::nullopt;
    return list->document(chosen->order.at(it.value()), Snapshot::Look::None);
}

void KxRecentDocuments::readInBackground() const
{
    ListCache::instance().readLater(m_path);
}

bool KxRecentDocuments::record(const QString& path, QString* error) const
{
    const QString file = absolutePath(path);
    if (!QFileInfo(file).isFile()) {
        setError(error, tr("%1 is not a file.").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    if (KxThumbnail::uriForFile(file).isEmpty()) {
        setError(error, tr("%1 has no address the desktop understands.").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    return record(QVector<KxRecentRecord> {{file, QDateTime::currentDateTimeUtc()}}, error);
}

bool KxRecentDocuments::record(const QVector<KxRecentRecord>& records, QString* error) const
{
    // What this process handed to the worker before comes first: a removal
    // waiting there would otherwise take the entry out again.
    KxRecentRecorder::flushExisting(KxRecentRecorder::QuitWaitMs);
    QVector<KxRecentChange> changes;
    changes.reserve(records.size());
    for (const KxRecentRecord& r : records) {
        changes << KxRecentChange {KxRecentChange::Record, r.path, r.when};
        ListCache::instance().show(m_path, absolutePath(r.path));
    }
    return apply(changes, error);
}

bool KxRecentDocuments::apply(const QVector<KxRecentChange>& changes, QString* error) const
{
    struct Change
    {
        bool remove = false;
        QString file;
        QByteArray ownUri;
        QByteArray mime;
        QDateTime when;
    };
    QVector<Change> edits;
    QStringList removed;
    QMimeDatabase mimeTypes;
    for (const KxRecentChange& r : changes) {
        Change c;
        c.file = absolutePath(r.path);
        if (r.kind == KxRecentChange::Remove) {
            c.remove = true;
            removed << c.file;
            edits << c;
            continue;
        }
        c.ownUri = KxThumbnail::uriForFile(c.file).toUtf8();
        if (c.ownUri.isEmpty())
            continue;
        c.mime = mimeTypes.mimeTypeForFile(c.file).name().toUtf8();
        // Without a MIME database on the system, the type of any file.
        if (c.mime.isEmpty())
            c.mime = QByteArrayLiteral("application/octet-stream");
        c.when = r.when.isValid() ? r.when.toUTC() : QDateTime::currentDateTimeUtc();
        edits << c;
    }
    if (edits.isEmpty())
        return true;
    const QByteArray app = applicationName();
    const QByteArray exec = execLine();
    const bool written = changeList(
        m_path,
        [&](GBookmarkFile* list) {
            // The entries naming each file: ours, and any another program spelled otherwise.
            QHash<QString, QList<QByteArray>> byPath;
            for (const Change& c : qAsConst(edits))
                byPath.insert(c.file, {});
            gsize count = 0;
            GTextList listed(g_bookmark_file_get_uris(list, &count));
            for (gsize i = 0; i < count; ++i) {
                const auto it = byPath.find(pathForUri(listed.get()[i]));
                if (it != byPath.end())
                    *it << QByteArray(listed.get()[i]);
            }
            bool changed = false;
            for (const Change& c : qAsConst(edits)) {
                QList<QByteArray>& uris = byPath[c.file];
                if (c.remove) {
                    for (const QByteArray& uri : qAsConst(uris))
                        g_bookmark_file_remove_item(list, uri.constData(), nullptr);
                    changed = changed || !uris.isEmpty();
                    uris.clear();
                    continue;
                }
                if (uris.isEmpty())
                    uris << c.ownUri;
                GDateTime* when = g_date_time_new_from_unix_utc(c.when.toSecsSinceEpoch());
                GDateTime* exact = g_date_time_add(when, GTimeSpan(c.when.time().msec()) * 1000);
                g_date_time_unref(when);
                for (const QByteArray& uri : qAsConst(uris)) {
                    g_bookmark_file_set_mime_type(list, uri.constData(), c.mime.constData());
                    g_bookmark_file_add_application(list, uri.constData(), app.constData(), exec.constData());
                    g_bookmark_file_set_visited_date_time(list, uri.constData(), exact);
                    g_bookmark_file_set_modified_date_time(list, uri.constData(), exact);
                }
                g_date_time_unref(exact);
                changed = true;
            }
            return changed;
        },
        error);
    // Whoever was shown the list without these entries reads it again: it still holds them.
    if (!removed.isEmpty() && ListCache::instance().removalsWritten(m_path, removed, written) && !written)
        emit KxRecentListNotifier::instance()->listRead(m_path);
    return written;
}

void KxRecentDocuments::recordInBackground(const QString& path) const
{
    const QString file = absolutePath(path);
    KxRecentRecorder* recorder = KxRecentRecorder::instance();
    QString error;
    if (!QFileInfo(file).isFile())
        error = tr("%1 is not a file.").arg(QDir::toNativeSeparators(file));
    else if (recorder) {
        ListCache::instance().show(m_path, file);
        recorder->record(m_path, file);
    } else {
        record(file, &error);
    }
    if (!error.isEmpty())
        qCWarning(lcTavShell).noquote() << "recent files:" << error;
}

bool KxRecentDocuments::writePending(int timeoutMs)
{
    return KxRecentRecorder::flushExisting(timeoutMs);
}

bool KxRecentDocuments::remove(const QString& path, QString* error) const
{
    const QString file = absolutePath(path);
    // In turn with what this process handed to the worker before.
    KxRecentRecorder::flushExisting(KxRecentRecorder::QuitWaitMs);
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

bool KxRecentDocuments::removeInBackground(const QString& path, QString* error) const
{
    const QString file = absolutePath(path);
    KxRecentRecorder* recorder = KxRecentRecorder::instance();
    if (!recorder)
        return remove(file, error);
    QString why;
    if (!mayBeWritten(m_path, &why)) {
        setError(error, tr("The list of recent files %1 cannot be written: %2").arg(QDir::toNativeSeparators(m_path), why));
        return false;
    }
    // Before the worker can be done with it.
    ListCache::instance().hide(m_path, file);
    recorder->remove(m_path, file);
    return true;
}
