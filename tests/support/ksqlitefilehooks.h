#pragma once

#include <QtGlobal>

#include <functional>

struct sqlite3_file;
struct sqlite3_vfs;

// Stands before SQLite's own file access, as the default, while it lives:
// the files opened meanwhile report their writes and disk flushes. A test
// counts flushes, or ends the process part-way through writing a file. One
// at a time.
class KSqliteFileHooks
{
public:
    KSqliteFileHooks();
    ~KSqliteFileHooks();
    Q_DISABLE_COPY(KSqliteFileHooks)

    // Before each write into a database file (not its journal), with the
    // count of such writes so far, this one included.
    std::function<void(int count)> beforeDatabaseWrite;

    // Disk flushes of database files and journals so far.
    int flushes() const { return m_flushes; }
    void resetFlushes() { m_flushes = 0; }

private:
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags);
    static int write(sqlite3_file* file, const void* data, int amount, long long offset);
    static int writeDatabase(sqlite3_file* file, const void* data, int amount, long long offset);
    static int sync(sqlite3_file* file, int flags);

    int m_writes = 0;
    int m_flushes = 0;
};
