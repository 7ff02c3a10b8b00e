/*
 * Keeps key, value and stamp as rows of one table, reached through KDB. Keys and stamps are stored
 * as they are, values as hexadecimal, which get() decodes again. The operations check their texts
 * before touching the database and expect ensureTable() to have made the table.
 */
#include "storage/klocalstorage.h"

#include "storage/kdb.h"
#include "storage/kdbquery.h"

namespace {
const QString tableName()
{
    return QStringLiteral("localstorage_hex");
}

const QString keyCondition()
{
    // The comparison uses the collation of the key column, NOCASE, so "Theme" finds a row stored
    // as "theme".
    return QStringLiteral("key=?");
}

bool isKeptExactly(const QString& text)
{
    return text.isValidUtf16();
}

bool isUsableKey(const QString& key)
{
    return !key.isEmpty() && !key.contains(QChar(0)) && isKeptExactly(key);
}

QString toHex(const QString& value)
{
    // The text "Aé" has the UTF-8 bytes 41 c3 a9 and is stored as "41c3a9".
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
    return KDB::instance()->ensureTable(
        tableName(), QStringLiteral("key TEXT PRIMARY KEY COLLATE NOCASE NOT NULL, value TEXT NOT NULL , stamp TEXT NOT NULL"));
}

bool KLocalStorage::add(const QString& key, const QString& value, const QString& stamp)
{
    if (!isUsableKey(key) || !isKeptExactly(value) || !isKeptExactly(stamp))
        return false;
    KDB* db = KDB::instance();
    // The read and the change that depends on it are one transaction, so
    // that another process cannot add the key in between.
    return db->execTransaction([&] {
        KDBQuery query;
        // A failed read is not taken for a missing key; false makes the transaction roll back.
        if (!db->queryOne(tableName(), query, keyCondition(), QString(), {key}))
            return false;
        if (query.eof())
            return db->insert(tableName(), QStringLiteral("key,value,stamp"), {key, toHex(value), stamp});
        // The values follow the marks: two for the assignments, then the key for the condition.
        // The key column is not assigned, so its stored spelling stays.
        return db->update(tableName(), QStringLiteral("value=?,stamp=?"), keyCondition(), {toHex(value), stamp, key});
    });
}

bool KLocalStorage::set(const QString& key, const QString& value, const QString& stamp)
{
    if (!isUsableKey(key) || !isKeptExactly(value) || !isKeptExactly(stamp))
        return false;
    // One statement needs no transaction of its own; execDML() locks and retries it.
    return KDB::instance()->update(tableName(), QStringLiteral("value=?,stamp=?"), keyCondition(),
                                   {toHex(value), stamp, key});
}

bool KLocalStorage::get(const QString& key, QString& value, QString& stamp)
{
    if (!isUsableKey(key))
        return false;
    KDBQuery query;
    if (!KDB::instance()->queryOne(tableName(), query, keyCondition(), QString(), {key}))
        return false;
    // Reached only after the query succeeded, so a failure returns before value or stamp is
    // touched.
    if (query.eof()) {
        value.clear();
        stamp.clear();
        return true;
    }
    stamp = query.getStringField(QStringLiteral("stamp"), QString());
    const QByteArray bytes = QByteArray::fromHex(query.getStringField(QStringLiteral("value"), QString()).toLatin1());
    // With its length: the QByteArray overload would stop at a NUL.
    value = QString::fromUtf8(bytes.constData(), bytes.size());
    return true;
}

bool KLocalStorage::remove(const QString& key)
{
    if (!isUsableKey(key))
        return false;
    return KDB::instance()->remove(tableName(), keyCondition(), {key});
}
