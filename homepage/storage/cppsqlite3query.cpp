#include "storage/cppsqlite3query.h"

#include "storage/cppsqlite3exception.h"

#include <sqlite3.h>


CppSQLite3Query::CppSQLite3Query()
    : m_hasResult(false)
    , m_row(0)
{
}

CppSQLite3Query::CppSQLite3Query(sqlite3_stmt* statement)
    : m_hasResult(true)
    , m_row(0)
{
    const int count = statement ? sqlite3_column_count(statement) : 0;
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        m_columns.append(QByteArray(name ? name : ""));
    }
}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_hasResult(other.m_hasResult)
    , m_columns(std::move(other.m_columns))
    , m_rows(std::move(other.m_rows))
    , m_row(other.m_row)
{
    other.clear();
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    if (this != &other) {
        m_hasResult = other.m_hasResult;
        m_columns = std::move(other.m_columns);
        m_rows = std::move(other.m_rows);
        m_row = other.m_row;
        other.clear();
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() = default;

void CppSQLite3Query::appendRow(sqlite3_stmt* statement)
{
    QVector<Field> row;
    row.reserve(columnCount());
    for (int i = 0; i < columnCount(); ++i) {
        const int type = sqlite3_column_type(statement, i);
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        const int bytes = sqlite3_column_bytes(statement, i);
        row.append({type, type == SQLITE_NULL || !text ? QByteArray("") : QByteArray(text, bytes)});
    }
    m_rows.append(row);
}

void CppSQLite3Query::requireResult() const
{
    if (!m_hasResult)
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Null Virtual Machine pointer", false);
}

void CppSQLite3Query::clear()
{
    m_hasResult = false;
    m_columns.clear();
    m_rows.clear();
    m_row = 0;
}

int CppSQLite3Query::columnIndex(const char* name) const
{
    requireResult();
    if (name) {
        for (int i = 0; i < columnCount(); ++i) {
            if (m_columns.at(i) == name)
                return i;
        }
    }
    throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Invalid field name requested", false);
}

const CppSQLite3Query::Field* CppSQLite3Query::field(int index) const
{
    requireResult();
    if (index < 0 || index > columnCount() - 1)
        throw CppSQLite3Exception(CppSQLite3Exception::WrapperError, "Invalid field index requested", false);
    return m_row < m_rows.size() ? &m_rows.at(m_row).at(index) : nullptr;
}

int CppSQLite3Query::columnType(int index) const
{
    const Field* f = field(index);
    return f ? f->type : SQLITE_NULL;
}

const char* CppSQLite3Query::stringValue(int index, const char* nullValue) const
{
    const Field* f = field(index);
    return f && f->type != SQLITE_NULL ? f->text.constData() : nullValue;
}

int CppSQLite3Query::stringLength(int index) const
{
    const Field* f = field(index);
    return f && f->type != SQLITE_NULL ? f->text.size() : 0;
}

bool CppSQLite3Query::eof() const
{
    requireResult();
    return m_row >= m_rows.size();
}

bool CppSQLite3Query::nextRow()
{
    requireResult();
    if (m_row < m_rows.size())
        ++m_row;
    return m_row < m_rows.size();
}
