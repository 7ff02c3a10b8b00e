#include "tav/kxcommonsettings.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace {
// Saving replaces the file, so a new inode tells a save apart even within
// the clock's granularity; times and size catch a file written in place.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const QByteArray& path)
    {
        FileStamp s;
        struct stat st;
        if (::stat(path.constData(), &st) != 0)
            return s;
        s.exists = true;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.size = st.st_size;
        s.modified = st.st_mtim;
        s.changed = st.st_ctim;
        return s;
    }
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
               && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
               && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

struct StoredValues
{
    QMutex mutex;
    QByteArray path;
    bool read = false;
    FileStamp stamp;
    QHash<QString, QVariant> values;
};
} // namespace

KxCommonSettings::KxCommonSettings(QObject* parent)
    : QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brenmoor"),
                QStringLiteral("common"), parent)
{
}

QVariant KxCommonSettings::storedValue(const QString& key)
{
    static StoredValues stored;
    QMutexLocker lock(&stored.mutex);
    // QSettings fixes its folders at first use too.
    if (stored.path.isEmpty())
        stored.path = QFile::encodeName(KxCommonSettings().fileName());
    const FileStamp now = FileStamp::of(stored.path);
    if (!stored.read || !(now == stored.stamp)) {
        // Stamped before reading: a change while reading is read again next time.
        stored.stamp = now;
        stored.read = true;
        stored.values.clear();
        const KxCommonSettings settings;
        const QStringList keys = settings.allKeys();
        for (const QString& k : keys)
            stored.values.insert(k, settings.value(k));
    }
    return stored.values.value(key);
}
