#pragma once

class CppSQLite3Query;
struct sqlite3;
struct sqlite3_stmt;

// A prepared statement taken for one run: bind its values, then run it once
// with execDML() or query(). A statement that the connection keeps goes back
// to it reset, with its bindings cleared, when this object goes; any other is
// finalized. Never kept beyond the call that took it (in particular not past
// the connection's close()). Failures raise CppSQLite3Exception.
class CppSQLite3Statement
{
public:
    // lent is the connection's in-use flag of a statement it keeps, or null
    // for a statement of this object's own.
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement, bool* lent);
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&&) = delete;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
    virtual ~CppSQLite3Statement();

    int parameterCount() const;
    // Raises an error unless the statement has exactly count parameters.
    void requireParameterCount(int count) const;
    // Parameters count from 1. Texts are taken with their length, so a NUL
    // character is part of the value; UTF-16 text that is not well formed
    // (an unpaired surrogate) is refused rather than stored changed.
    void bindText16(int index, const char16_t* text, int units);
    void bindText(int index, const char* utf8, int bytes);
    void bindInt64(int index, long long value);
    void bindNull(int index);

    // Runs the statement to its end; answers the number of rows it changed.
    int execDML();
    // Runs the statement to its end and answers all its rows.
    CppSQLite3Query query();

private:
    void check(int rc) const;
    void release() noexcept;

    sqlite3* m_db;
    sqlite3_stmt* m_statement; // null for a text without a statement
    bool* m_lent;
};
