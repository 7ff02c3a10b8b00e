#include "storage/cppsqlite3db.h"

#include "storage/cppsqlite3exception.h"
#include "storage/cppsqlite3query.h"

#include <sqlite3.h>

#include <cstdlib>

CppSQLite3DB::CppSQLite3DB()
    : m_handle(nullptr)
    , m_busyTimeoutMs(60000)
{
}

CppSQLite3DB::~CppSQLite3DB()
{
    close();
}

void CppSQLite3DB::open(const void* fileNameUtf16)
{
    // A second open must not leak the connection it replaces.
    close();
    const int rc = sqlite3_open16(fileNameUtf16, &m_handle);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_handle), false);
    sqlite3_busy_timeout(m_handle, m_busyTimeoutMs);
}

void CppSQLite3DB::close()
{
    if (m_handle) {
        // A statement still held elsewhere keeps the connection alive until
        // it is finalized, instead of leaking it.
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
}

void CppSQLite3DB::requireOpen() const
{
    if (!m_handle)
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Database not open", false);
}

sqlite3_stmt* CppSQLite3DB::prepare(const char* sql)
{
    requireOpen();
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare(m_handle, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, nullptr, false);
    return statement;
}

CppSQLite3Query CppSQLite3DB::query(const char* sql)
{
    requireOpen();
    sqlite3_stmt* statement = prepare(sql);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
        return CppSQLite3Query(m_handle, statement, true);
    if (rc == SQLITE_ROW)
        return CppSQLite3Query(m_handle, statement, false);
    // The legacy prepare interface reports the specific code at finalize.
    const int finalizeRc = sqlite3_finalize(statement);
    throw CppSQLite3Exception(finalizeRc, sqlite3_errmsg(m_handle), false);
}

int CppSQLite3DB::execDML(const char* sql)
{
    requireOpen();
    char* error = nullptr;
    const int rc = sqlite3_exec(m_handle, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, error, true);
    return sqlite3_changes(m_handle);
}

int CppSQLite3DB::scalarInt(const char* sql)
{
    CppSQLite3Query q = query(sql);
    q.requireStatement();
    if (q.eof() || q.columnCount() < 1)
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Invalid scalar query", false);
    const int value = std::atoi(q.stringValue(0, ""));
    q.finalize();
    return value;
}

bool CppSQLite3DB::hasTable(const char* name)
{
    char* sql = sqlite3_mprintf("select count(*) from sqlite_master where type='table' and name='%s'", name);
    if (!sql)
        throw CppSQLite3Exception(SQLITE_NOMEM, nullptr, false);
    try {
        const bool found = scalarInt(sql) > 0;
        sqlite3_free(sql);
        return found;
    } catch (...) {
        sqlite3_free(sql);
        throw;
    }
}
