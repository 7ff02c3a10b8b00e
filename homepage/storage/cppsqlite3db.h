#pragma once

#include <functional>
#include <string>
#include <unordered_map>

class CppSQLite3Query;
class CppSQLite3Statement;
struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection. It keeps the statements it has prepared, one per
// statement text, and hands them out again reset. Every failure raises
// CppSQLite3Exception.
class CppSQLite3DB
{
public:
    CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    // Asked each time a statement finds the file locked by another
    // connection, with the number of times it asked before for that lock:
    // true to try again, false to fail with SQLITE_BUSY. Without one a
    // statement fails at once.
    using BusyWait = std::function<bool(int count)>;
    void setBusyWait(BusyWait wait);

    // Opens (creating when missing) the file named by a zero-terminated
    // UTF-16 path. A handle that SQLite returns with a failed open is kept
    // until close().
    void open(const void* fileNameUtf16);
    // Finalizes the kept statements, then closes.
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    sqlite3* handle() const { return m_handle; }
    // Inside a transaction that BEGIN started and nothing has ended yet.
    bool inTransaction() const;
    // The system's error number of the last failed call, for telling why
    // an open failed; 0 without a handle.
    int systemErrno() const;

    void requireOpen() const;
    // A statement of the caller's own, to finalize.
    sqlite3_stmt* prepare(const char* sql);
    // The kept statement for sql (prepared on first use). sql holds one
    // statement; text after it is refused, not ignored.
    CppSQLite3Statement statement(const char* sql);
    CppSQLite3Query query(const char* sql);
    // Runs a change statement; answers the number of rows changed.
    int execDML(const char* sql);
    int scalarInt(const char* sql);
    bool hasTable(const char* name);

    // Statements kept beyond this are prepared for each run.
    static constexpr std::size_t MaxKeptStatements = 64;

private:
    struct Kept
    {
        sqlite3_stmt* statement;
        bool lent;
    };

    static int onBusy(void* db, int count);

    sqlite3* m_handle;
    BusyWait m_busyWait;
    std::unordered_map<std::string, Kept> m_statements;
};
