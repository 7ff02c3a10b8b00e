#include "storage/cppsqlite3statement.h"

#include "storage/cppsqlite3exception.h"
#include "storage/cppsqlite3query.h"

#include <QStringView>

#include <sqlite3.h>

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement, bool* lent)
    : m_db(db)
    , m_statement(statement)
    , m_lent(lent)
{
}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : m_db(other.m_db)
    , m_statement(other.m_statement)
    , m_lent(other.m_lent)
{
    other.m_statement = nullptr;
    other.m_lent = nullptr;
}

CppSQLite3Statement::~CppSQLite3Statement()
{
    release();
}

void CppSQLite3Statement::release() noexcept
{
    if (m_lent) {
        // Reset at once: a statement left standing on a row would hold the
        // read lock, and another process's writer would wait on it.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        *m_lent = false;
    } else {
        sqlite3_finalize(m_statement);
    }
    m_statement = nullptr;
    m_lent = nullptr;
}

void CppSQLite3Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db), false);
}

int CppSQLite3Statement::parameterCount() const
{
    return m_statement ? sqlite3_bind_parameter_count(m_statement) : 0;
}

void CppSQLite3Statement::requireParameterCount(int count) const
{
    // Run with a value missing, a statement would quietly use NULL.
    if (count != parameterCount())
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Wrong number of values", false);
}

void CppSQLite3Statement::bindText16(int index, const char16_t* text, int units)
{
    if (!QStringView(text, units).isValidUtf16())
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Text is not valid UTF-16", false);
    // A null pointer would bind NULL, not an empty text.
    static const char16_t empty[1] = {0};
    check(sqlite3_bind_text16(m_statement, index, units ? text : empty, units * 2, SQLITE_TRANSIENT));
}

void CppSQLite3Statement::bindText(int index, const char* utf8, int bytes)
{
    check(sqlite3_bind_text(m_statement, index, bytes ? utf8 : "", bytes, SQLITE_TRANSIENT));
}

void CppSQLite3Statement::bindInt64(int index, long long value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
}

void CppSQLite3Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement, index));
}

int CppSQLite3Statement::execDML()
{
    if (!m_statement)
        return 0;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(m_statement);
    if (rc != SQLITE_DONE)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db), false);
    return sqlite3_changes(m_db);
}

CppSQLite3Query CppSQLite3Statement::query()
{
    if (!m_statement)
        return CppSQLite3Query(nullptr);
    int rc = sqlite3_step(m_statement);
    // The columns are read after the first step, which prepares the
    // statement again when another connection has changed the schema.
    CppSQLite3Query result(m_statement);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(m_statement))
        result.appendRow(m_statement);
    if (rc != SQLITE_DONE)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db), false);
    return result;
}
