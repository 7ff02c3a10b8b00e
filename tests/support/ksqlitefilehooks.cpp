/*
 * Registers a copy of SQLite's default VFS as the new default and swaps the method tables of the
 * files it opens, so that writes and syncs pass through counters on their way to the real methods.
 * open() picks the table by the kind of file; the static methods find the living object through
 * g_hooks. The tables are static, so files still open after the object is gone reach the real
 * methods, uncounted.
 */
#include "ksqlitefilehooks.h"

#include <sqlite3.h>

namespace {
KSqliteFileHooks* g_hooks = nullptr;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs = {};
// SQLite's methods of the files, and the same with ours in their place: one
// set for databases, one for journals.
const sqlite3_io_methods* g_realMethods = nullptr;
sqlite3_io_methods g_databaseMethods = {};
sqlite3_io_methods g_journalMethods = {};
} // namespace

KSqliteFileHooks::KSqliteFileHooks()
{
    Q_ASSERT(!g_hooks);
    g_hooks = this;
    // Looked up before registering: afterwards the default would be g_vfs itself, and open() would
    // call itself without end.
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.zName = "hooked";
    g_vfs.xOpen = &KSqliteFileHooks::open;
    sqlite3_vfs_register(&g_vfs, 1);
}

KSqliteFileHooks::~KSqliteFileHooks()
{
    sqlite3_vfs_unregister(&g_vfs);
    g_hooks = nullptr;
}

int KSqliteFileHooks::open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    const int rc = g_real->xOpen(g_real, name, file, flags, outFlags);
    // All files of the one real file system share their methods.
    if (rc != SQLITE_OK || !file->pMethods || (g_realMethods && file->pMethods != g_realMethods))
        return rc;
    if (!g_realMethods) {
        g_realMethods = file->pMethods;
        g_databaseMethods = *g_realMethods;
        g_databaseMethods.xWrite = &KSqliteFileHooks::writeDatabase;
        g_databaseMethods.xSync = &KSqliteFileHooks::sync;
        g_journalMethods = *g_realMethods;
        g_journalMethods.xWrite = &KSqliteFileHooks::write;
        g_journalMethods.xSync = &KSqliteFileHooks::sync;
    }
    // Only the main database gets the table that calls beforeDatabaseWrite. Rollback journals, WAL
    // and temporary files share the other one, which counts syncs but not writes.
    file->pMethods = (flags & SQLITE_OPEN_MAIN_DB) ? &g_databaseMethods : &g_journalMethods;
    return rc;
}

int KSqliteFileHooks::write(sqlite3_file* file, const void* data, int amount, long long offset)
{
    return g_realMethods->xWrite(file, data, amount, offset);
}

int KSqliteFileHooks::writeDatabase(sqlite3_file* file, const void* data, int amount, long long offset)
{
    if (g_hooks) {
        ++g_hooks->m_writes;
        if (g_hooks->beforeDatabaseWrite)
            g_hooks->beforeDatabaseWrite(g_hooks->m_writes);
    }
    return g_realMethods->xWrite(file, data, amount, offset);
}

int KSqliteFileHooks::sync(sqlite3_file* file, int flags)
{
    if (g_hooks)
        ++g_hooks->m_flushes;
    return g_realMethods->xSync(file, flags);
}
