#include "tav/kxcommonsettings.h"

#include "tav/kxfilestamp.h"

#include <QHash>
#include <QMutex>

namespace {
struct StoredValues
{
    QMutex mutex;
    QString path;
    bool read = false;
    // Saving replaces the file, so a new inode tells a save apart even within
    // the clock's granularity; times and size catch a file written in place.
    KxFileStamp stamp;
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
        stored.path = KxCommonSettings().fileName();
    const KxFileStamp now = KxFileStamp::of(stored.path);
    if (!stored.read || now != stored.stamp) {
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
