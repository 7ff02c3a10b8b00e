/*
 * Composes SQL text from table names and conditions, binds the values, runs it on the one
 * connection m_db and turns exceptions into an answer of false. A change goes from execDML()
 * through _tryExecDML() to change(), with m_mutex held during an attempt; a select goes through
 * execQuery(), which takes no mutex. execTransaction() holds m_mutex for a whole attempt and sets
 * m_inTransaction, which tells the changes made by its work to skip both the mutex and their own
 * retry. The connection has to be opened with open() or init() before statements can run.
 */
#include "storage/kdb.h"

#include "storage/cppsqlite3exception.h"
#include "storage/cppsqlite3query.h"
#include "storage/cppsqlite3statement.h"
#include "storage/kdbquery.h"

#include <QDir>
#include <QMutexLocker>
#include <QThread>

Q_LOGGING_CATEGORY(lcHomepageDb, "homepage.db")

namespace {
constexpr int CorruptCode = 11;   // SQLITE_CORRUPT
constexpr int NotADatabase = 26;  // SQLITE_NOTADB
constexpr int RetryPauseMs = 1000;

// The condition 1 holds for every row, so callers can write WHERE without a special case: an empty
// condition on table t gives "DELETE FROM t WHERE 1".
QString orAll(const QString& where)
{
    return where.isEmpty() ? QStringLiteral("1") : where;
}

// A count of 3 gives "?,?,?", and 0 gives an empty text.
QString marks(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    return text;
}

void bind(CppSQLite3Statement& statement, const QVariantList& values)
{
    // Checked before the first bind, because SQLite runs a statement with an unbound parameter as
    // if it were NULL instead of failing.
    statement.requireParameterCount(values.size());
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        // Types not listed here, a double or an unsigned 64-bit number among them, go in as their
        // text. A null QString still has the type of a string, so it becomes empty text and not
        // NULL.
        switch (int(value.type())) {
        case QMetaType::UnknownType:
            statement.bindNull(i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            statement.bindInt64(i + 1, value.toLongLong());
            break;
        default: {
            const QString text = value.toString();
            statement.bindText16(i + 1, reinterpret_cast<const char16_t*>(text.utf16()), text.size());
        }
        }
    }
}
} // namespace

KDB::KDB()
    : m_sleeper([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); })
{
}

KDB::~KDB() = default;

KDB* KDB::instance()
{
    static KDB db;
    return &db;
}

KDB::Sleeper KDB::setSleeper(Sleeper sleeper)
{
    Sleeper previous = std::move(m_sleeper);
    m_sleeper = std::move(sleeper);
    return previous;
}

int KDB::init(const QString& path)
{
    try {
        m_db.open(path.utf16());
        return 0;
    } catch (const CppSQLite3Exception& e) {
        qCWarning(lcHomepageDb, "KDB::init failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
        return e.errorCode();
    } catch (...) {
        // open() takes 1 for neither kind of damage, so the file stays in place.
        return 1;
    }
}

bool KDB::isCorrupt()
{
    try {
        // SQLite reads the file only when a statement needs it, so a damaged file can open without
        // an error. The lookup forces that read; its answer does not matter, only the error code
        // does.
        m_db.hasTable("test");
    } catch (const CppSQLite3Exception& e) {
        return e.errorCode() == CorruptCode || e.errorCode() == NotADatabase;
    } catch (...) {
    }
    return false;
}

bool KDB::recreate(const QString& path)
{
    // Closed first, because Windows does not delete a file that is held open. When the deletion
    // fails, the connection stays closed.
    close();
    if (!QDir().remove(path))
        return false;
    return init(path) == 0;
}

bool KDB::open(const QString& path)
{
    // Damage can show in init() itself or only at the first read, so both are checked. Any other
    // error, such as a locked file, must not cost the user the data and just answers false.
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
        qCWarning(lcHomepageDb, "KDB::isTableExist failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

// Statements are composed in one pass (QString::arg with several
// arguments), so a table name or condition is never read for a placeholder.
bool KDB::createTable(const QString& name, const QString& columns)
{
    return execDML(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns));
}

bool KDB::ensureTable(const QString& name, const QString& columns)
{
    bool exists = false;
    // A check that failed says nothing about the table, so nothing is created on the strength of
    // it.
    if (!isTableExist(name, exists))
        return false;
    return exists || createTable(name, columns);
}

bool KDB::insert(const QString& table, const QString& columns, const QVariantList& values)
{
    // The marks are counted from the values: columns "a,b" with two values give "(a,b) VALUES
    // (?,?)". SQLite refuses the statement when the two counts differ.
    return execDML(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns, marks(values.size())), values);
}

bool KDB::update(const QString& table, const QString& assignments, const QString& where, const QVariantList& values)
{
    return execDML(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, assignments, orAll(where)), values);
}

bool KDB::remove(const QString& table, const QString& where, const QVariantList& values)
{
    return execDML(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, orAll(where)), values);
}

bool KDB::query(const QString& table, KDBQuery& result, const QString& where, const QString& suffix,
                const QVariantList& values)
{
    // The suffix stands behind the condition, so the values for its marks come last in the list.
    return execQuery(QStringLiteral("SELECT * FROM %1 WHERE %2 %3").arg(table, orAll(where), suffix), result, values);
}

bool KDB::queryOne(const QString& table, KDBQuery& result, const QString& where, const QString& extra,
                   const QVariantList& values)
{
    // extra goes before the LIMIT, so it can hold an ORDER BY but no LIMIT of its own.
    return query(table, result, where, QStringLiteral(" %1 LIMIT 1").arg(extra), values);
}

bool KDB::change(const QString& sql, const QVariantList& values)
{
    try {
        CppSQLite3Statement statement = m_db.statement(sql.toUtf8().constData());
        bind(statement, values);
        // The number of changed rows is dropped, so a change that matches no row is a success.
        statement.execDML();
        return true;
    } catch (const CppSQLite3Exception& e) {
        qCWarning(lcHomepageDb, "KDB::_tryExecDML failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

bool KDB::execDML(const QString& sql, const QVariantList& values)
{
    // Inside a transaction its own retry covers the whole.
    if (m_inTransaction)
        return change(sql, values);
    if (_tryExecDML(sql, values))
        return true;
    // The mutex is free during the pause, so other threads can make their changes meanwhile.
    m_sleeper(RetryPauseMs);
    return _tryExecDML(sql, values);
}

bool KDB::_tryExecDML(const QString& sql, const QVariantList& values)
{
    // execDML() has sorted this out for its own calls; the test here serves direct ones. m_mutex
    // is not recursive and the transaction holds it already, so locking again would deadlock.
    if (m_inTransaction)
        return change(sql, values);
    QMutexLocker locker(&m_mutex);
    return change(sql, values);
}

bool KDB::execQuery(const QString& sql, KDBQuery& result, const QVariantList& values)
{
    try {
        CppSQLite3Statement statement = m_db.statement(sql.toUtf8().constData());
        bind(statement, values);
        // Assigned only once the query has succeeded, so an exception before that leaves result
        // untouched.
        result.m_query = statement.query();
        return true;
    } catch (const CppSQLite3Exception& e) {
        qCWarning(lcHomepageDb, "KDB::execQuery failed!, errCode=%d, errMsg=%s", e.errorCode(), e.errorMessage());
    } catch (...) {
    }
    return false;
}

bool KDB::execTransaction(const std::function<bool()>& work)
{
    // A nested call joins the outer transaction. Its false undoes nothing by itself: the outer
    // work has to answer false too for a rollback.
    if (m_inTransaction)
        return work();
    if (m_db.inTransaction()) {
        // The caller's own transaction: its end is the caller's to choose.
        QMutexLocker locker(&m_mutex);
        // Makes the changes inside work skip the mutex held here, and keeps them from being
        // repeated one by one.
        m_inTransaction = true;
        const bool ok = work();
        m_inTransaction = false;
        return ok;
    }
    if (tryTransaction(work))
        return true;
    m_sleeper(RetryPauseMs);
    // work runs again from its start, so whatever it sets outside the database must bear being
    // done twice.
    return tryTransaction(work);
}

bool KDB::execUnflushedTransaction(const std::function<bool()>& work)
{
    int level = -1;
    // SQLite does not change the synchronous level inside a transaction, so level stays -1 there
    // and work runs with the usual flushing.
    if (!m_inTransaction && !m_db.inTransaction()) {
        try {
            level = m_db.scalarInt("PRAGMA synchronous");
        } catch (...) {
        }
    }
    if (level < 0 || !change(QStringLiteral("PRAGMA synchronous=OFF"), QVariantList()))
        return execTransaction(work);
    const bool ok = execTransaction(work);
    change(QStringLiteral("PRAGMA synchronous=%1").arg(level), QVariantList());
    return ok;
}

bool KDB::tryTransaction(const std::function<bool()>& work)
{
    QMutexLocker locker(&m_mutex);
    // IMMEDIATE takes the write lock at once, waiting for it as long as the
    // busy timeout allows. A read first and the write lock after would fail
    // without waiting while another connection writes.
    if (!change(QStringLiteral("BEGIN IMMEDIATE"), QVariantList()))
        return false;
    m_inTransaction = true;
    bool ok = work();
    m_inTransaction = false;
    // COMMIT can fail as well and leave the transaction open; it is then rolled back below, since
    // SQLite refuses a BEGIN inside an open transaction.
    ok = ok && change(QStringLiteral("COMMIT"), QVariantList());
    // Some failures end the transaction by themselves.
    if (!ok && m_db.inTransaction())
        change(QStringLiteral("ROLLBACK"), QVariantList());
    return ok;
}
