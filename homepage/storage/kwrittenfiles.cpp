/*
 * Remembers which files were written, with the checksum of their content, and tells from that
 * whether a file on disk is still the one written. record() checks and normalizes an entry before
 * storing it; find() and list() turn rows back into entries through entryAt().
 * isUnchangedOwnFile() joins the two sides: it looks up the record and hashes the file again.
 * ensureTable() has to run first.
 */
#include "storage/kwrittenfiles.h"

#include "storage/kdb.h"
#include "storage/kdbquery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString tableName()
{
    return QStringLiteral("written_files");
}

const QString columns()
{
    // record() lists its values in this same order; a change here needs the same change there.
    return QStringLiteral("path,md5,kind,wdid,name,category,time");
}

QString kindText(KWrittenFiles::Kind kind)
{
    // These words are stored in the table and read back by kindOf(), so both functions must agree,
    // and rows already written depend on them.
    return kind == KWrittenFiles::Kind::Shortcut ? QStringLiteral("shortcut") : QStringLiteral("template");
}

std::optional<KWrittenFiles::Kind> kindOf(const QString& text)
{
    if (text == QLatin1String("template"))
        return KWrittenFiles::Kind::Template;
    if (text == QLatin1String("shortcut"))
        return KWrittenFiles::Kind::Shortcut;
    return std::nullopt;
}

bool isKeptExactly(const QString& text)
{
    return text.isValidUtf16() && !text.contains(QChar(0));
}

bool isUsablePath(const QString& path)
{
    return isKeptExactly(path) && QDir::isAbsolutePath(path);
}

bool isMd5Hex(const QString& md5)
{
    // \A and \z hold the match to the whole text; $ would also accept a line break after the last
    // digit.
    static const QRegularExpression hex(QStringLiteral("\\A[0-9a-fA-F]{32}\\z"));
    return hex.match(md5).hasMatch();
}

// The current row; none for a kind this version does not know, which is then
// treated as not recorded.
std::optional<KWrittenFiles::Entry> entryAt(KDBQuery& query)
{
    const std::optional<KWrittenFiles::Kind> kind = kindOf(query.getStringField(QStringLiteral("kind")));
    if (!kind)
        return std::nullopt;
    KWrittenFiles::Entry entry;
    entry.path = query.getStringField(QStringLiteral("path"));
    entry.md5 = query.getStringField(QStringLiteral("md5"));
    entry.kind = *kind;
    entry.wdid = query.getStringField(QStringLiteral("wdid"));
    entry.name = query.getStringField(QStringLiteral("name"));
    entry.category = query.getStringField(QStringLiteral("category"));
    // The column holds milliseconds since 1970 in UTC: 1500 becomes one and a half seconds past
    // midnight on 1 January 1970.
    entry.time = QDateTime::fromMSecsSinceEpoch(query.getStringField(QStringLiteral("time")).toLongLong(), Qt::UTC);
    return entry;
}
} // namespace

KWrittenFiles* KWrittenFiles::instance()
{
    static KWrittenFiles files;
    return &files;
}

bool KWrittenFiles::ensureTable()
{
    return KDB::instance()->ensureTable(
        tableName(), QStringLiteral("path TEXT PRIMARY KEY COLLATE BINARY NOT NULL, md5 TEXT NOT NULL, kind TEXT NOT NULL, "
                                    "wdid TEXT NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL, time INTEGER NOT NULL"));
}

bool KWrittenFiles::record(const Entry& entry)
{
    // Checked before the transaction begins, so a refused entry leaves an earlier record of the
    // path in place.
    if (!isUsablePath(entry.path) || !isMd5Hex(entry.md5) || !isKeptExactly(entry.wdid) || !isKeptExactly(entry.name)
        || !isKeptExactly(entry.category))
        return false;
    if (entry.kind == Kind::Template && entry.wdid.isEmpty())
        return false;
    const qint64 time = entry.time.isValid() ? entry.time.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    // The checksum is stored in lowercase because isUnchangedOwnFile() compares it letter by
    // letter with the lowercase text that fileMd5Hex() makes.
    const QVariantList values{entry.path, entry.md5.toLower(), kindText(entry.kind), entry.wdid,
                              entry.name, entry.category,      time};
    KDB* db = KDB::instance();
    // Deleted and inserted again, so the record also counts as the newest
    // among records of the same time.
    return db->execTransaction([&] {
        // The insert runs only after the delete succeeded. When the insert fails, the false answer
        // rolls the delete back, so the old record is not lost.
        return db->remove(tableName(), QStringLiteral("path=?"), {entry.path})
               && db->insert(tableName(), columns(), values);
    });
}

std::optional<KWrittenFiles::Entry> KWrittenFiles::find(const QString& path)
{
    if (!isUsablePath(path))
        return std::nullopt;
    KDBQuery query;
    // A failed query and a path without a row give the same answer.
    if (!KDB::instance()->queryOne(tableName(), query, QStringLiteral("path=?"), QString(), {path}) || query.eof())
        return std::nullopt;
    return entryAt(query);
}

bool KWrittenFiles::forget(const QString& path)
{
    if (!isUsablePath(path))
        return false;
    return KDB::instance()->remove(tableName(), QStringLiteral("path=?"), {path});
}

QList<KWrittenFiles::Entry> KWrittenFiles::list(Kind kind, int limit)
{
    QList<Entry> entries;
    // SQLite reads a negative LIMIT as no limit at all, so such a value must not reach the query.
    if (limit <= 0)
        return entries;
    KDBQuery query;
    // The marks are filled in the order of the text: the kind for the condition, then the limit
    // for the suffix. Among records of the same time the higher rowid, the one inserted later,
    // comes first.
    if (!KDB::instance()->query(tableName(), query, QStringLiteral("kind=?"),
                                QStringLiteral("ORDER BY time DESC, rowid DESC LIMIT ?"), {kindText(kind), limit}))
        return entries;
    for (; !query.eof(); query.nextRow()) {
        if (const std::optional<Entry> entry = entryAt(query))
            entries.append(*entry);
    }
    return entries;
}

bool KWrittenFiles::isUnchangedOwnFile(const QString& path)
{
    const std::optional<Entry> entry = find(path);
    if (!entry)
        return false;
    const QFileInfo info(path);
    // isFile() follows a link to its target, so the link has to be asked about separately. Both
    // tests come before the hashing, which reads the whole file.
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString md5 = fileMd5Hex(path);
    // An empty checksum means that the file could not be read, which counts as doubt.
    return !md5.isEmpty() && md5 == entry->md5;
}

QString KWrittenFiles::md5Hex(const QByteArray& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

QString KWrittenFiles::fileMd5Hex(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The device is read piece by piece, so a large file is not held in memory. A file without
    // content still gives a checksum of 32 digits; only a failure gives an empty text.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
