#include "storage/klocalstorage.h"

#include "storage/kdb.h"
#include "storage/kdbquery.h"

namespace {
const QString tableName()
{
    return QStringLiteral("localstorage_hex");
}

// Keys, values and stamps enter SQL only inside escaped literals. A NUL
// character ends the SQL text inside its literal, so such a statement fails
// as a whole and cannot reach another entry.
QString keyCondition(const QString& key)
{
    return QStringLiteral("key='%1'").arg(KDB::escapeText(key));
}

QString toHex(const QString& value)
{
    return QString::fromLatin1(value.toUtf8().toHex());
}
} // namespace

KLocalStorage* KLocalStorage::instance()
{
    static KLocalStorage storage;
    return &storage;
}

bool KLocalStorage::ensureTable()
{
    bool exists = false;
    if (!KDB::instance()->isTableExist(tableName(), exists))
        return false;
    if (exists)
        return true;
    return KDB::instance()->createTable(
        tableName(), QStringLiteral("key TEXT PRIMARY KEY COLLATE NOCASE NOT NULL, value TEXT NOT NULL , stamp TEXT NOT NULL"));
}

bool KLocalStorage::add(const QString& key, const QString& value, const QString& stamp)
{
    if (key.isEmpty())
        return false;
    KDBQuery query;
    if (!KDB::instance()->queryOne(tableName(), query, keyCondition(key), QString()))
        return false;
    if (!query.eof())
        return set(key, value, stamp);
    const QString values = QStringLiteral("'%1','%2','%3'")
                               .arg(KDB::escapeText(key), KDB::escapeText(toHex(value)), KDB::escapeText(stamp));
    return KDB::instance()->insert(tableName(), QStringLiteral("key,value,stamp"), values);
}

bool KLocalStorage::set(const QString& key, const QString& value, const QString& stamp)
{
    if (key.isEmpty())
        return false;
    const QString assignments =
        QStringLiteral("value='%1',stamp='%2'").arg(KDB::escapeText(toHex(value)), KDB::escapeText(stamp));
    return KDB::instance()->update(tableName(), assignments, keyCondition(key));
}

bool KLocalStorage::get(const QString& key, QString& value, QString& stamp)
{
    if (key.isEmpty())
        return false;
    KDBQuery query;
    if (!KDB::instance()->queryOne(tableName(), query, keyCondition(key), QString()))
        return false;
    if (query.eof()) {
        value.clear();
        stamp.clear();
        return true;
    }
    stamp = query.getStringField(QStringLiteral("stamp"), QString());
    QByteArray bytes = QByteArray::fromHex(query.getStringField(QStringLiteral("value"), QString()).toUtf8());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    value = QString::fromUtf8(bytes);
    return true;
}

bool KLocalStorage::remove(const QString& key)
{
    if (key.isEmpty())
        return false;
    return KDB::instance()->remove(tableName(), keyCondition(key));
}
