// The key/value store against plain SQLite C API loops doing the same
// statements with prepared statements kept for the whole run, so the
// baseline is the best the C API offers. Both sides run in interleaved
// rounds; each round gives a rate per side and their ratio, printed as
// min/median/max. Run it from the build folder:
//   ./bench/bench_storage
#include "hpbench.h"
#include "hptest.h"

#include "storage/kdb.h"
#include "storage/klocalstorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {
constexpr int Entries = 10000;
const int Rounds = hpbench::rounds(7);
constexpr int GetsPerRound = 2000;
constexpr int SetsPerRound = 200;

QString keyAt(int i)
{
    return QStringLiteral("key%1").arg(i);
}

// A fixed order that touches the whole table.
int spread(int i)
{
    // 7919 shares no factor with 10000, so any 10000 successive i reach each index once; i = 2
    // gives 5838. The product is taken in 64 bits because it leaves the range of a 32-bit int from
    // i = 271182 on.
    return int((qint64(i) * 7919) % Entries);
}

// 2000 calls in 50 ms give 40000 per second; a time of zero gives 0 instead of a division by zero.
double perSecond(int count, qint64 nanoseconds)
{
    return nanoseconds > 0 ? count * 1e9 / double(nanoseconds) : 0.0;
}

// One side of a comparison: runs count calls starting at first, answers the
// time taken and counts wrong answers.
using Side = std::function<qint64(int first, int count, int* misses)>;

// Each side has its own round counter, so whichever runs first in a round, both start at the same
// index: the fourth round of gets starts at 6000 for each. The sides answer nanoseconds, which
// interleave carries as doubles. Wrong answers add up in misses for main to judge.
void compare(const char* id, const char* what, int perRound, const Side& store, const Side& baseline, double target,
             int* misses)
{
    // Both sides of a round work on the same keys.
    int storeRound = 0, baseRound = 0;
    const hpbench::Rounds r = hpbench::interleave(
        Rounds, [&] { return double(store(storeRound++ * perRound, perRound, misses)); },
        [&] { return double(baseline(baseRound++ * perRound, perRound, misses)); });
    std::vector<double> storeRates, baseRates;
    for (size_t i = 0; i < r.ours.size(); ++i) {
        storeRates.push_back(perSecond(perRound, qint64(r.ours[i])));
        baseRates.push_back(perSecond(perRound, qint64(r.base[i])));
    }
    std::printf("%s, %d rounds of %d calls, calls/s (min/median/max):\n", what, Rounds, perRound);
    hpbench::printSide("store", storeRates, "calls/s");
    hpbench::printSide("C API", baseRates, "calls/s");
    hpbench::Row row;
    row.id = id;
    row.measure = std::string(what) + " rate, store";
    row.baseline = "C API, statements prepared once";
    row.value = hpbench::spreadOf(hpbench::rateRatios(r));
    row.comparison = ">=";
    row.target = target;
    hpbench::print(row);
}

// Each entry's stamp is its own index, which lets the gets later prove that they read the right
// row. The single transaction spares a commit per entry.
bool fill(KLocalStorage* store)
{
    if (!KDB::instance()->execDML(QStringLiteral("BEGIN")))
        return false;
    bool ok = true;
    for (int i = 0; ok && i < Entries; ++i)
        ok = store->add(keyAt(i), QStringLiteral("value of entry %1").arg(i), QString::number(i));
    // COMMIT also runs after a failed add, so the transaction doesn't stay open; the trailing ok
    // still reports the failure.
    return KDB::instance()->execDML(QStringLiteral("COMMIT")) && ok;
}

// The baseline's statements, prepared once.
class Baseline
{
public:
    // Borrows db and has to be destroyed before it is closed. A failed prepare leaves a null
    // statement for ready() to report.
    explicit Baseline(sqlite3* db)
    {
        sqlite3_prepare_v2(db, "SELECT * FROM localstorage_hex WHERE key=? LIMIT 1", -1, &m_select, nullptr);
        sqlite3_prepare_v2(db, "UPDATE localstorage_hex SET value=?,stamp=? WHERE key=?", -1, &m_update, nullptr);
    }
    ~Baseline()
    {
        sqlite3_finalize(m_select);
        sqlite3_finalize(m_update);
    }
    // A copy would finalize the same statements a second time.
    Q_DISABLE_COPY(Baseline)

    bool ready() const { return m_select && m_update; }

    // Key in, value and stamp out: what a get does.
    bool get(const QByteArray& key, QString* value, QString* stamp)
    {
        sqlite3_bind_text(m_select, 1, key.constData(), key.size(), SQLITE_STATIC);
        const bool found = sqlite3_step(m_select) == SQLITE_ROW;
        // Without a row, value and stamp keep what the caller had in them.
        if (found) {
            const QByteArray hex(reinterpret_cast<const char*>(sqlite3_column_text(m_select, 1)),
                                 sqlite3_column_bytes(m_select, 1));
            *value = QString::fromUtf8(QByteArray::fromHex(hex));
            *stamp = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_select, 2)),
                                       sqlite3_column_bytes(m_select, 2));
        }
        // The reset ends the read and readies the statement for the next key. Clearing the
        // bindings then drops the pointer into the caller's buffer, which SQLITE_STATIC left
        // uncopied.
        sqlite3_reset(m_select);
        sqlite3_clear_bindings(m_select);
        return found;
    }

    // hexValue has to be hex already, since get decodes it. The answer tells that the statement
    // completed, not that a row had the key, so only keys from fill make a meaningful update.
    bool set(const QByteArray& key, const QByteArray& hexValue, const QByteArray& stamp)
    {
        sqlite3_bind_text(m_update, 1, hexValue.constData(), hexValue.size(), SQLITE_STATIC);
        sqlite3_bind_text(m_update, 2, stamp.constData(), stamp.size(), SQLITE_STATIC);
        sqlite3_bind_text(m_update, 3, key.constData(), key.size(), SQLITE_STATIC);
        const bool done = sqlite3_step(m_update) == SQLITE_DONE;
        sqlite3_reset(m_update);
        sqlite3_clear_bindings(m_update);
        return done;
    }

private:
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_update = nullptr;
};
} // namespace

// Fills the table through the store, opens a second connection for the baseline, then compares
// gets before sets. The exit code is 1 for a failed setup or a wrong answer; a missed target is
// only printed.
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
    sqlite3* db = nullptr;
    if (sqlite3_open16(path.utf16(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "bench_storage: cannot open %s\n", qPrintable(path));
        return 1;
    }
    // The store writes to the same file through KDB's connection, so a baseline statement that
    // finds it locked waits up to 60 seconds before it gives up.
    sqlite3_busy_timeout(db, 60000);
    int misses = 0;
    {
        // Lives in a block of its own so that its statements are finalized before sqlite3_close
        // below.
        Baseline baseline(db);
        if (!baseline.ready()) {
            std::fprintf(stderr, "bench_storage: cannot prepare the baseline: %s\n", sqlite3_errmsg(db));
            return 1;
        }

        // A get counts as right only if the stamp equals the index asked for. Both set sides write
        // that same index back as the stamp, so the check would hold after sets too.
        const Side storeGets = [store](int first, int count, int* misses) {
            QString value, stamp;
            QElapsedTimer timer;
            timer.start();
            for (int i = first; i < first + count; ++i) {
                const int n = spread(i);
                if (!store->get(keyAt(n), value, stamp) || stamp.toInt() != n)
                    ++*misses;
            }
            return timer.nsecsElapsed();
        };
        const Side baseGets = [&baseline](int first, int count, int* misses) {
            QString value, stamp;
            QElapsedTimer timer;
            timer.start();
            for (int i = first; i < first + count; ++i) {
                const int n = spread(i);
                if (!baseline.get(keyAt(n).toUtf8(), &value, &stamp) || stamp.toInt() != n)
                    ++*misses;
            }
            return timer.nsecsElapsed();
        };
        const Side storeSets = [store](int first, int count, int* misses) {
            QElapsedTimer timer;
            timer.start();
            for (int i = first; i < first + count; ++i) {
                const int n = spread(i);
                if (!store->set(keyAt(n), QStringLiteral("store value %1").arg(i), QString::number(n)))
                    ++*misses;
            }
            return timer.nsecsElapsed();
        };
        const Side baseSets = [&baseline](int first, int count, int* misses) {
            QElapsedTimer timer;
            timer.start();
            for (int i = first; i < first + count; ++i) {
                const int n = spread(i);
                // Encoded inside the timed loop, so the baseline pays for the conversion to hex as
                // well.
                const QByteArray hex = QStringLiteral("base value %1").arg(i).toUtf8().toHex();
                if (!baseline.set(keyAt(n).toUtf8(), hex, QByteArray::number(n)))
                    ++*misses;
            }
            return timer.nsecsElapsed();
        };

        // Warm both paths (page cache, allocator) before timing.
        storeGets(0, 1000, &misses);
        baseGets(0, 1000, &misses);

        // Seven rounds of 2000 gets pass 10000, so later rounds meet keys again; seven rounds of
        // 200 sets touch 1400 different keys.
        compare("store-get", "localstorage get", GetsPerRound, storeGets, baseGets, 0.5, &misses);
        compare("store-set", "localstorage set", SetsPerRound, storeSets, baseSets, 0.8, &misses);
    }
    sqlite3_close(db);
    KDB::instance()->close();
    if (misses) {
        std::fprintf(stderr, "bench_storage: %d calls gave a wrong answer\n", misses);
        return 1;
    }
    return 0;
}
