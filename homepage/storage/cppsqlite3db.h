#pragma once

class CppSQLite3Query;
struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection. Every failure raises CppSQLite3Exception.
class CppSQLite3DB
{
public:
    CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    // Opens (creating when missing) the file named by a zero-terminated
    // UTF-16 path and sets the busy timeout. A handle that SQLite returns
    // with a failed open is kept until close().
    void open(const void* fileNameUtf16);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    sqlite3* handle() const { return m_handle; }

    void requireOpen() const;
    sqlite3_stmt* prepare(const char* sql);
    CppSQLite3Query query(const char* sql);
    // Runs change statements; answers the number of rows changed.
    int execDML(const char* sql);
    int scalarInt(const char* sql);
    // name is inserted verbatim: only the program's own table names.
    bool hasTable(const char* name);

private:
    sqlite3* m_handle;
    int m_busyTimeoutMs;
};
