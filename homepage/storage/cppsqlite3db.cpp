#include "storage/cppsqlite3db.h"

#include "storage/cppsqlite3exception.h"
#include "storage/cppsqlite3query.h"
#include "storage/cppsqlite3statement.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>

CppSQLite3DB::CppSQLite3DB()
    : m_handle(nullptr)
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
    sqlite3_busy_handler(m_handle, &CppSQLite3DB::onBusy, this);
}

void CppSQLite3DB::setBusyWait(BusyWait wait)
{
    m_busyWait = std::move(wait);
}

int CppSQLite3DB::onBusy(void* db, int count)
{
    const CppSQLite3DB* self = static_cast<const CppSQLite3DB*>(db);
    return self->m_busyWait && self->m_busyWait(count) ? 1 : 0;
}

void CppSQLite3DB::close()
{
    for (auto& kept : m_statements)
        sqlite3_finalize(kept.second.statement);
    m_statements.clear();
    if (m_handle) {
        // A statement still held elsewhere keeps the connection alive until
        // it is finalized, instead of leaking it.
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
}

bool CppSQLite3DB::inTransaction() const
{
    return m_handle && !sqlite3_get_autocommit(m_handle);
}

int CppSQLite3DB::systemErrno() const
{
    return m_handle ? sqlite3_system_errno(m_handle) : 0;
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
    const char* tail = nullptr;
    // The v2 interface prepares again by itself after another connection
    // changed the schema, which a kept statement needs.
    const int rc = sqlite3_prepare_v2(m_handle, sql, -1, &statement, &tail);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_handle), false);
    while (tail && std::isspace(static_cast<unsigned char>(*tail)))
        ++tail;
    if (tail && *tail) {
        sqlite3_finalize(statement);
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "More than one statement", false);
    }
    return statement;
}

CppSQLite3Statement CppSQLite3DB::statement(const char* sql)
{
    requireOpen();
    const auto found = m_statements.find(sql);
    if (found != m_statements.end() && !found->second.lent) {
        found->second.lent = true;
        return CppSQLite3Statement(m_handle, found->second.statement, &found->second.lent);
    }
    sqlite3_stmt* prepared = prepare(sql);
    // One already lent out (the same text run inside its own run), a text
    // without a statement, or too many kept: this one is for a single run.
    if (found != m_statements.end() || !prepared || m_statements.size() >= MaxKeptStatements)
        return CppSQLite3Statement(m_handle, prepared, nullptr);
    Kept& kept = m_statements[sql];
    kept = {prepared, true};
    return CppSQLite3Statement(m_handle, prepared, &kept.lent);
}

CppSQLite3Query CppSQLite3DB::query(const char* sql)
{
    return statement(sql).query();
}

int CppSQLite3DB::execDML(const char* sql)
{
    return statement(sql).execDML();
}

int CppSQLite3DB::scalarInt(const char* sql)
{
    CppSQLite3Query q = query(sql);
    if (q.eof() || q.columnCount() < 1)
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Invalid scalar query", false);
    return std::atoi(q.stringValue(0, ""));
}

bool CppSQLite3DB::hasTable(const char* name)
{
    CppSQLite3Statement s = statement("select count(*) from sqlite_master where type='table' and name=?");
    s.bindText(1, name, -1);
    CppSQLite3Query q = s.query();
    return !q.eof() && std::atoi(q.stringValue(0, "")) > 0;
}
