/*
 * Opens the homepage's SQLite store in the states a start can find it in: missing, empty, short of
 * tables, blocked by a folder, locked by another process or cut off by a kill. Each test enters a
 * child process, sets up what stands at homepageDbPath(), and then opens the store directly or by
 * showing the homepage. The result is checked from two sides: through KLocalStorage, as the page
 * uses it, and through a separate read-only SQLite connection. Setting up has to come before the
 * first open, because that is when the tables are made.
 */
#include "hptest.h"
#include "klogcapture.h"
#include "ksqlitefilehooks.h"
#include "kstorelocker.h"
#include "kstorewaits.h"

#include "config/khomepagesettings.h"
#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"
#include "storage/kdb.h"
#include "storage/klocalstorage.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QDir>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono;

namespace {
// In the order of tablesOf(), which sorts by name; a further table has to go in at its
// alphabetical place.
const QStringList storeTables{QStringLiteral("localstorage_hex"), QStringLiteral("recent_pins"),
                              QStringLiteral("written_files")};

// The tables of the store at path, read beside the plugin's connection.
QStringList tablesOf(const QString& path)
{
    QStringList names;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // Opened read-only so that looking cannot create the file: a missing or unreadable store gives
    // an empty list.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &stmt,
                              nullptr)
               == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    // Finalized before closing, since sqlite3_close() refuses a connection that still has
    // statements. Both calls accept null, and a failed open can still leave a handle to close, so
    // this serves the failure paths too.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return names;
}

// Creates the file if it is missing, but not its folder. False if the open or one of the
// statements in sql fails.
bool runSql(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK
                    && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QByteArray integrityOf(const QString& path)
{
    // Stays when the file cannot be opened or checked, so a comparison with "ok" fails with a
    // readable text.
    QByteArray answer = "<cannot check>";
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return answer;
}

// Commit hook: SQLite calls it when a transaction is about to be committed. SIGKILL cannot be
// caught, so the process gets no chance to roll back or tidy its files.
int killAtCommit(void*)
{
    std::raise(SIGKILL);
    return 0;
}

// SQLite runs this for each connection opened after it is registered, which puts the hook on the
// connection the plugin opens for itself and the test has no handle to.
int hookCommits(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_commit_hook(db, &killAtCommit, nullptr);
    return SQLITE_OK;
}

} // namespace

// openLocalStore makes the page store ready once per process, so every row
// runs in a process of its own, on a profile of its own.
class tst_LocalStore : public QObject
{
    Q_OBJECT

private slots:
    void opens_data();
    void opens();
    void storePathTaken();
    void lockedAtStart();
    void killedFirstStart_data();
    void killedFirstStart();
};

void tst_LocalStore::opens_data()
{
    QTest::addColumn<QByteArray>("earlier"); // SQL of a store an earlier run left; empty: no store yet
    QTest::addColumn<QString>("keptKey");

    QTest::newRow("new-profile") << QByteArray() << QString();
    // The table holds values as hex: 6b 65 70 74 are the bytes of "kept", the text get() must give
    // back.
    QTest::newRow("store-without-files-table")
        << QByteArray("CREATE TABLE localstorage_hex (key TEXT PRIMARY KEY COLLATE NOCASE NOT NULL,"
                      " value TEXT NOT NULL , stamp TEXT NOT NULL);"
                      "INSERT INTO localstorage_hex VALUES ('kept','6b657074','20240101');")
        << QStringLiteral("kept");
    // A lone semicolon is a statement that does nothing, so runSql() just creates the file; an
    // empty string would make opens() skip that step.
    QTest::newRow("empty-file") << QByteArray(";") << QString();
}

void tst_LocalStore::opens()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QString, keptKey);
    HP_RUN_IN_CHILD(QProcessEnvironment());

    const QString path = homepageDbPath();
    if (!earlier.isEmpty())
        QVERIFY2(runSql(path, earlier), qPrintable(path));

    QVERIFY2(openLocalStore(), qPrintable(QStringLiteral("the store at %1 did not open").arg(path)));
    const QStringList tables = tablesOf(path);
    QVERIFY2(tables.contains(QStringLiteral("localstorage_hex")) && tables.contains(QStringLiteral("written_files")),
             qPrintable(QStringLiteral("tables: %1").arg(tables.join(QLatin1Char(' ')))));

    QString value, stamp;
    if (!keptKey.isEmpty()) {
        QVERIFY2(KLocalStorage::instance()->get(keptKey, value, stamp), "the earlier entry is gone");
        QCOMPARE(value, QStringLiteral("kept"));
    }
    // Reading can work on a store that cannot be written, so an entry is added and read back as
    // well.
    QVERIFY2(KLocalStorage::instance()->add(QStringLiteral("new"), QStringLiteral("entry"), QStringLiteral("1")),
             "the opened store takes no entry");
    QVERIFY(KLocalStorage::instance()->get(QStringLiteral("new"), value, stamp));
    QCOMPARE(value, QStringLiteral("entry"));
}

void tst_LocalStore::storePathTaken()
{
    HP_RUN_IN_CHILD(QProcessEnvironment());
    // A folder where the store's file belongs.
    const QString path = homepageDbPath();
    QVERIFY(QDir().mkpath(path));
    KLogCapture log("homepage.db");
    QVERIFY2(!openLocalStore(), "a store opened where a folder stands");
    const QStringList lines = log.takeLines();
    QVERIFY2(lines.size() == 2 && lines.last().contains(QStringLiteral("a folder is in its place")),
             qPrintable(lines.join('\n')));

    // The page's calls fail at once, and so does the next show, without a
    // word more while the folder stays.
    QString value, stamp;
    QVERIFY(!KLocalStorage::instance()->get(QStringLiteral("k"), value, stamp));
    QVERIFY(!KLocalStorage::instance()->add(QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("1")));
    QVERIFY(!openLocalStore());
    // The earlier lines were taken above, so an empty list means that the three failed calls
    // logged nothing.
    QCOMPARE(log.takeLines(), QStringList());

    // The failure is not final: once the folder is gone, the same process opens the store. rmdir()
    // takes empty folders alone, so it also shows that nothing was put inside.
    QVERIFY(QDir().rmdir(path));
    QVERIFY2(openLocalStore(), qPrintable(log.takeLines().join('\n')));
    QCOMPARE(tablesOf(path), storeTables);
}

// Another process holds the store locked when the homepage opens: the tab
// opens all the same, the store is left as it is, a page call fails after a
// bounded wait and says so, and once the lock is gone the first call opens
// the store with its tables.
void tst_LocalStore::lockedAtStart()
{
    HP_RUN_IN_CHILD(QProcessEnvironment());
    const QString path = homepageDbPath();
    QVERIFY(runSql(path, "CREATE TABLE localstorage_hex (key TEXT PRIMARY KEY COLLATE NOCASE NOT NULL,"
                         " value TEXT NOT NULL , stamp TEXT NOT NULL);"
                         "INSERT INTO localstorage_hex VALUES ('kept','6b657074','20240101');"));
    // Kept for a byte-by-byte comparison once the lock is gone.
    const QByteArray before = hptest::readFile(path);
    KStoreLocker locker;
    QVERIFY2(locker.lock(path), qPrintable(locker.errorString()));
    KStoreWaits waits;
    KLogCapture log("homepage.db");

    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    QVERIFY(window);
    window->show();
    KHomepage::instance()->showHomepage();
    QVERIFY2(KHomepage::instance()->mainWindow().hasWindow(), "the homepage tab did not open");
    QCOMPARE(KDB::instance()->state(), KDB::State::Deferred);
    QVERIFY2(log.takeLines().filter(QStringLiteral("is locked by another process")).size() == 1, "the lock went unsaid");

    QString value = QStringLiteral("<untouched>"), stamp;
    // Drops the waiting done while the homepage opened, so the next reading covers the get() call
    // alone.
    waits.takeLockWaitMs();
    QVERIFY(!KLocalStorage::instance()->get(QStringLiteral("kept"), value, stamp));
    QCOMPARE(value, QStringLiteral("<untouched>"));
    const qint64 waited = waits.takeLockWaitMs();
    // Above zero shows that the call did wait for the lock; the upper limit shows that it gave up
    // in time.
    QVERIFY2(waited > 0 && waited <= KDB::CallLockWait.count(), qPrintable(QStringLiteral("waited %1 ms").arg(waited)));
    QVERIFY2(!log.takeLines().isEmpty(), "the failed call went unsaid");

    QVERIFY(locker.unlock());
    // Compared before the next get(), because that call opens the store and adds recent_pins and
    // written_files, which changes the file.
    QCOMPARE(hptest::readFile(path), before);
    QVERIFY(KLocalStorage::instance()->get(QStringLiteral("kept"), value, stamp));
    QCOMPARE(value, QStringLiteral("kept"));
    QCOMPARE(tablesOf(path), storeTables);

    KHomepage::instance()->mainWindow().closeWindow();
    delete window;
}

void tst_LocalStore::killedFirstStart_data()
{
    QTest::addColumn<QString>("killed");

    QTest::newRow("before-commit") << "commit";
    // The file holds its first page (the tables' names) and nothing else.
    QTest::newRow("writing-the-file") << "second-write";
    // openLocalStore() has returned here, but the process dies without closing the database.
    QTest::newRow("after-the-start") << "after";
}

// The first start makes the store's tables without waiting for the disk; a
// first start killed at any point leaves a store that the next start makes
// whole.
void tst_LocalStore::killedFirstStart()
{
    QFETCH(QString, killed);
    HP_RUN_IN_CHILD(QProcessEnvironment());
    const QString path = homepageDbPath();
    // A file already there would turn the forked start into a later one.
    QVERIFY(!QFile::exists(path));

    // The start to be killed needs a process of its own. The parent has not opened the store yet,
    // so it can play the next start afterwards.
    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        KSqliteFileHooks files;
        if (killed == QLatin1String("commit")) {
            // Registered before openLocalStore(), since it does not reach connections that are
            // already open.
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&hookCommits));
        } else if (killed == QLatin1String("second-write")) {
            files.beforeDatabaseWrite = [](int count) {
                // Called ahead of each write: the first passes at count 1, and at count 2 the
                // process dies with that write still undone.
                if (count == 2)
                    std::raise(SIGKILL);
            };
        }
        openLocalStore();
        if (killed == QLatin1String("after"))
            std::raise(SIGKILL);
        // Reached if no kill struck. The normal exit makes WIFSIGNALED false in the parent, and
        // _exit() skips the exit handlers inherited through the fork.
        _exit(3);
    }
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
             qPrintable(QStringLiteral("the first start was not killed where it should be (status %1)").arg(status)));

    QVERIFY2(openLocalStore(), "the next start did not open the store");
    QCOMPARE(tablesOf(path), storeTables);
    // The names alone prove little: they can be read from the first page while the tables' own
    // pages are missing.
    QCOMPARE(integrityOf(path), QByteArray("ok"));
    QString value, stamp;
    QVERIFY(KLocalStorage::instance()->add(QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("1")));
    QVERIFY(KLocalStorage::instance()->get(QStringLiteral("k"), value, stamp));
    QCOMPARE(value, QStringLiteral("v"));
}

HP_TEST_MAIN(tst_LocalStore)
#include "tst_localstore.moc"
