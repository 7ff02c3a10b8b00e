/*
 * Keeps a set of paths as the rows of a table with a single column, reached through KDB.
 * ensureTable() has to run before the other operations can succeed.
 */
#include "storage/krecentpins.h"

#include "storage/kdb.h"
#include "storage/kdbquery.h"

#include <QDir>

namespace {
const QString tableName()
{
    return QStringLiteral("recent_pins");
}

bool isUsablePath(const QString& path)
{
    return path.isValidUtf16() && !path.contains(QChar(0)) && QDir::isAbsolutePath(path);
}
} // namespace

KRecentPins* KRecentPins::instance()
{
    static KRecentPins pins;
    return &pins;
}

bool KRecentPins::ensureTable()
{
    return KDB::instance()->ensureTable(tableName(), QStringLiteral("path TEXT PRIMARY KEY COLLATE BINARY NOT NULL"));
}

bool KRecentPins::pin(const QString& path)
{
    if (!isUsablePath(path))
        return false;
    // OR IGNORE skips a path that is there already without an error, and KDB counts a change of no
    // rows as success.
    return KDB::instance()->execDML(QStringLiteral("INSERT OR IGNORE INTO %1 (path) VALUES (?)").arg(tableName()),
                                    {path});
}

bool KRecentPins::unpin(const QString& path)
{
    if (!isUsablePath(path))
        return false;
    return KDB::instance()->remove(tableName(), QStringLiteral("path=?"), {path});
}

std::optional<QSet<QString>> KRecentPins::pinned()
{
    KDBQuery query;
    // A store that cannot be read answers nullopt, which callers can tell from the empty set of a
    // store without pins.
    if (!KDB::instance()->query(tableName(), query, QString(), QString()))
        return std::nullopt;
    QSet<QString> paths;
    for (; !query.eof(); query.nextRow())
        paths.insert(query.getStringField(QStringLiteral("path")));
    return paths;
}
