#include "storage/kdb.h"

#include "storage/cppsqlite3exception.h"
#include "storage/cppsqlite3query.h"
#include "storage/kdbquery.h"

#include <QDir>
#include <QMutexLocker>
#include <QThread>

#include <cstdarg>
#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcHomepageDb, "homepage.db")

namespace {
constexpr int CorruptCode = 11;   // SQLITE_CORRUPT
constexpr int NotADatabase = 26;  // SQLITE_NOTADB
constexpr unsigned long RetryPauseMs = 1000;

QString orAll(const QString& where)
{
    return where.isEmpty() ? QStringLiteral("1") : where;
}
} // namespace

KDB::KDB() = default;

KDB::~KDB() = default;

KDB* KDB::instance()
{
    static KDB db;
    return &db;
}

void KDB::debugLog(const char* format, ...)
{
    char buffer[1024];
    std::memset(buffer, 0, sizeof buffer);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer - 1, format, args);
    va_end(args);
    // The logging sink ends the line itself.
    const size_t length = std::strlen(buffer);
    if (length > 0 && buffer[length - 1] == '\n')
        buffer[length - 1] = '\0';
    qCWarning(lcHomepageDb, "%s", buffer);
}

int KDB::init(const QString& path)
{
    try {
        m_db.open(path.utf16());
        return 0;
    } catch (const CppSQLite3Exception& e) {
        debugLog("KDB::init failed!, errCode=%d, errMsg=%s\n", e.errorCode(), e.errorMessage());
        return e.errorCode();
    } catch (...) {
        return 1;
    }
}

bool KDB::isCorrupt()
{
    try {
        m_db.hasTable("test");
    } catch (const CppSQLite3Exception& e) {
        return e.errorCode() == CorruptCode || e.errorCode() == NotADatabase;
    } catch (...) {
    }
    return false;
}

bool KDB::recreate(const QString& path)
{
    close();
    if (!QDir().remove(path))
        return false;
    return init(path) == 0;
}

bool KDB::open(const QString& path)
{
    const int rc = init(path);
    if (rc == 0)
        return isCorrupt() ? recreate(path) : true;
    if (rc == CorruptCode || rc == NotADatabase)
        return recreate(path);
    return false;
}

void KDB::close()
{
    m_db.close();
}

bool KDB::isTableExist(const QString& name, bool& exists)
{
    exists = false;
    try {
        exists = m_db.hasTable(name.toUtf8().constData());
        return true;
    } catch (const CppSQLite3Exception& e) {
        debugLog("KDB::isTableExist failed!, errCode=%d, errMsg=%s\n", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

// Every statement is composed in one pass (QString::arg with several
// arguments): a value holding "%2" is inserted as it is.
bool KDB::createTable(const QString& name, const QString& columns)
{
    return execDML(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns));
}

bool KDB::insert(const QString& table, const QString& columns, const QString& values)
{
    return execDML(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns, values));
}

bool KDB::update(const QString& table, const QString& assignments, const QString& where)
{
    return execDML(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, assignments, orAll(where)));
}

bool KDB::remove(const QString& table, const QString& where)
{
    return execDML(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, orAll(where)));
}

bool KDB::query(const QString& table, KDBQuery& result, const QString& where, const QString& suffix)
{
    return execQuery(QStringLiteral("SELECT * FROM %1 WHERE %2 %3").arg(table, orAll(where), suffix), result);
}

bool KDB::queryOne(const QString& table, KDBQuery& result, const QString& where, const QString& extra)
{
    return query(table, result, where, QStringLiteral(" %1 LIMIT 1").arg(extra));
}

bool KDB::execDML(const QString& sql)
{
    if (_tryExecDML(sql))
        return true;
    QThread::msleep(RetryPauseMs);
    return _tryExecDML(sql);
}

bool KDB::_tryExecDML(const QString& sql)
{
    QMutexLocker locker(&m_mutex);
    try {
        m_db.execDML(sql.toUtf8().constData());
        return true;
    } catch (const CppSQLite3Exception& e) {
        debugLog("KDB::_tryExecDML failed!, errCode=%d, errMsg=%s\n", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

bool KDB::execQuery(const QString& sql, KDBQuery& result)
{
    try {
        result.m_query = m_db.query(sql.toUtf8().constData());
        return true;
    } catch (const CppSQLite3Exception& e) {
        debugLog("KDB::execQuery failed!, errCode=%d, errMsg=%s\n", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

QString KDB::escapeText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return escaped;
}
