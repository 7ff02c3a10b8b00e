// The key/value store against plain SQLite C API loops doing the same
// statements. Prints the ratio of rates; run it from the build folder:
//   ./bench/storage/bench_storage
#include "hptest.h"

#include "storage/kdb.h"
#include "storage/klocalstorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {
constexpr int Entries = 10000;
constexpr int Gets = 10000;
constexpr int Sets = 1000;
// Both sides run in alternating chunks, so that drift of the machine
// (other load, disk flushes) falls on both alike.
constexpr int Chunks = 10;

QString keyAt(int i)
{
    return QStringLiteral("key%1").arg(i);
}

// A fixed order that touches the whole table.
int spread(int i)
{
    return int((qint64(i) * 7919) % Entries);
}

double perSecond(int count, qint64 nanoseconds)
{
    return nanoseconds > 0 ? count * 1e9 / double(nanoseconds) : 0.0;
}

void report(const char* what, double rate, double baseline, double target)
{
    std::printf("%s: %.0f/s vs baseline %.0f/s ratio %.2f (target >= %.1f)\n", what, rate, baseline,
                baseline > 0 ? rate / baseline : 0.0, target);
}

bool fill(KLocalStorage* store)
{
    if (!KDB::instance()->execDML(QStringLiteral("BEGIN")))
        return false;
    bool ok = true;
    for (int i = 0; ok && i < Entries; ++i)
        ok = store->add(keyAt(i), QStringLiteral("value of entry %1").arg(i), QString::number(i));
    return KDB::instance()->execDML(QStringLiteral("COMMIT")) && ok;
}

qint64 timeStoreGets(KLocalStorage* store, int first, int count, int* misses)
{
    QString value, stamp;
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i) {
        const int n = spread(i);
        if (!store->get(keyAt(n), value, stamp) || stamp.toInt() != n)
            ++*misses;
    }
    return timer.nsecsElapsed();
}

qint64 timeBaselineGets(sqlite3* db, int first, int count, int* misses)
{
    char sql[128];
    std::string value, stamp;
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i) {
        const int n = spread(i);
        std::snprintf(sql, sizeof sql, "SELECT * FROM localstorage_hex WHERE key='key%d'   LIMIT 1", n);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            stamp = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
            if (std::atoi(stamp.c_str()) != n)
                ++*misses;
        } else {
            ++*misses;
        }
        sqlite3_finalize(statement);
    }
    return timer.nsecsElapsed();
}

qint64 timeStoreSets(KLocalStorage* store, int first, int count, int* misses)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i) {
        const QString value = QStringLiteral("store value %1").arg(i);
        if (!store->set(keyAt(spread(i)), value, QString::number(spread(i))))
            ++*misses;
    }
    return timer.nsecsElapsed();
}

qint64 timeBaselineSets(sqlite3* db, int first, int count, int* misses)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = first; i < first + count; ++i) {
        const int n = spread(i);
        const QByteArray hex = QByteArray("baseline value ") + QByteArray::number(i);
        char* sql = sqlite3_mprintf("UPDATE localstorage_hex SET value='%q',stamp='%d' WHERE key='key%d'",
                                    hex.toHex().constData(), n, n);
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            ++*misses;
        sqlite3_free(sql);
    }
    return timer.nsecsElapsed();
}
} // namespace

int main(int argc, char** argv)
{
    hptest::setupEnvironment(argv[0]);
    QCoreApplication app(argc, argv);

    const QString folder = hptest::rootDir() + QStringLiteral("/bench-storage");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/homepage.db");
    KLocalStorage* store = KLocalStorage::instance();
    if (!KDB::instance()->open(path) || !store->ensureTable() || !fill(store)) {
        std::fprintf(stderr, "bench_storage: cannot prepare the store at %s\n", qPrintable(path));
        return 1;
    }
    sqlite3* baseline = nullptr;
    if (sqlite3_open16(path.utf16(), &baseline) != SQLITE_OK) {
        std::fprintf(stderr, "bench_storage: cannot open %s\n", qPrintable(path));
        return 1;
    }
    sqlite3_busy_timeout(baseline, 60000);

    int misses = 0;
    // Warm both paths (page cache, allocator) before timing.
    timeBaselineGets(baseline, 0, 1000, &misses);
    timeStoreGets(store, 0, 1000, &misses);

    qint64 baseNs = 0, storeNs = 0;
    for (int c = 0; c < Chunks; ++c) {
        const int first = c * (Gets / Chunks);
        if (c % 2) {
            storeNs += timeStoreGets(store, first, Gets / Chunks, &misses);
            baseNs += timeBaselineGets(baseline, first, Gets / Chunks, &misses);
        } else {
            baseNs += timeBaselineGets(baseline, first, Gets / Chunks, &misses);
            storeNs += timeStoreGets(store, first, Gets / Chunks, &misses);
        }
    }
    report("localstorage get", perSecond(Gets, storeNs), perSecond(Gets, baseNs), 0.5);

    baseNs = storeNs = 0;
    for (int c = 0; c < Chunks; ++c) {
        const int first = c * (Sets / Chunks);
        if (c % 2) {
            storeNs += timeStoreSets(store, first, Sets / Chunks, &misses);
            baseNs += timeBaselineSets(baseline, first, Sets / Chunks, &misses);
        } else {
            baseNs += timeBaselineSets(baseline, first, Sets / Chunks, &misses);
            storeNs += timeStoreSets(store, first, Sets / Chunks, &misses);
        }
    }
    report("localstorage set", perSecond(Sets, storeNs), perSecond(Sets, baseNs), 0.8);

    sqlite3_close(baseline);
    KDB::instance()->close();
    if (misses) {
        std::fprintf(stderr, "bench_storage: %d calls gave a wrong answer\n", misses);
        return 1;
    }
    return 0;
}
