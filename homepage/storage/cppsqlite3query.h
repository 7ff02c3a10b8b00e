#pragma once

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement standing on its first result row, or at the end.
// Only the first row is ever read. Moving hands the statement over; the
// source is left without one. Failures raise CppSQLite3Exception.
class CppSQLite3Query
{
public:
    CppSQLite3Query();
    // Takes ownership of statement; db is used for error texts only.
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    void requireStatement() const;
    void finalize();

    int columnCount() const { return m_columnCount; }
    // Exact, case-sensitive match of the column name.
    int columnIndex(const char* name) const;
    int columnType(int index) const;
    // UTF-8 text of the column, or nullValue for SQL NULL.
    const char* stringValue(int index, const char* nullValue) const;
    bool eof() const;

private:
    void finalizeQuietly() noexcept;

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    bool m_eof;
    int m_columnCount;
    bool m_ownsStatement;
};
