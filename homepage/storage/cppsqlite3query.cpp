#include "storage/cppsqlite3query.h"

#include "storage/cppsqlite3exception.h"

#include <sqlite3.h>

#include <cstring>

CppSQLite3Query::CppSQLite3Query()
    : m_db(nullptr)
    , m_statement(nullptr)
    , m_eof(true)
    , m_columnCount(0)
    , m_ownsStatement(false)
{
}

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof)
    : m_db(db)
    , m_statement(statement)
    , m_eof(eof)
    , m_columnCount(sqlite3_column_count(statement))
    , m_ownsStatement(true)
{
}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_db(other.m_db)
    , m_statement(other.m_statement)
    , m_eof(other.m_eof)
    , m_columnCount(other.m_columnCount)
    , m_ownsStatement(other.m_ownsStatement)
{
    other.m_statement = nullptr;
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    if (this != &other) {
        finalizeQuietly();
        m_db = other.m_db;
        m_statement = other.m_statement;
        m_eof = other.m_eof;
        m_columnCount = other.m_columnCount;
        m_ownsStatement = other.m_ownsStatement;
        other.m_statement = nullptr;
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query()
{
    finalizeQuietly();
}

void CppSQLite3Query::finalizeQuietly() noexcept
{
    try {
        finalize();
    } catch (...) {
    }
}

void CppSQLite3Query::requireStatement() const
{
    if (!m_statement)
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Null Virtual Machine pointer", false);
}

void CppSQLite3Query::finalize()
{
    if (!m_statement || !m_ownsStatement)
        return;
    const int rc = sqlite3_finalize(m_statement);
    m_statement = nullptr;
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db), false);
}

int CppSQLite3Query::columnIndex(const char* name) const
{
    requireStatement();
    if (name) {
        for (int i = 0; i < m_columnCount; ++i) {
            const char* column = sqlite3_column_name(m_statement, i);
            if (column && std::strcmp(name, column) == 0)
                return i;
        }
    }
    throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Invalid field name requested", false);
}

int CppSQLite3Query::columnType(int index) const
{
    requireStatement();
    if (index < 0 || index > m_columnCount - 1)
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Invalid field index requested", false);
    return sqlite3_column_type(m_statement, index);
}

const char* CppSQLite3Query::stringValue(int index, const char* nullValue) const
{
    if (columnType(index) == SQLITE_NULL)
        return nullValue;
    return reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
}

bool CppSQLite3Query::eof() const
{
    requireStatement();
    return m_eof;
}
