// Holds an SQLite file in a transaction until its standard input ends or
// gives a line: the other process of the store's tests and benchmarks.
// "exclusive" (the default) lets nothing through, "immediate" lets others
// read. Prints "locked" once the lock is held.
//   hp_storelocker PATH [exclusive|immediate]
#include <sqlite3.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool immediate = argc == 3 && std::strcmp(argv[2], "immediate") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && !immediate && std::strcmp(argv[2], "exclusive") != 0)) {
        std::fprintf(stderr, "usage: hp_storelocker PATH [exclusive|immediate]\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        std::fprintf(stderr, "hp_storelocker: cannot open %s: %s\n", argv[1], sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    // The file may be held briefly by the side that made it.
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    if (sqlite3_exec(db, immediate ? "BEGIN IMMEDIATE" : "BEGIN EXCLUSIVE", nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "hp_storelocker: cannot lock %s: %s\n", argv[1], error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        line[0] = '\0'; // the input ended: unlock all the same
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
