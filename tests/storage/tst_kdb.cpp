/*
 * Drives the KDB singleton against real SQLite files and compares its answers, the file's contents
 * and the exact log lines with what is expected. Before a test runs, init closes the store and
 * points m_path into a new temporary folder; openFresh then fills table t with two rows where a
 * test wants them. Calls go through KDB::instance(), while Peek, a separate SQLite connection,
 * reads the file back or holds a lock against the store. Since the singleton outlives a test, its
 * state and its sleeper have to be put back before the next one. Waiting is observed through the
 * store's replaceable sleeper, so lock and retry times are checked as numbers.
 */
#include "hptest.h"

#include "klogcapture.h"
#include "kstorewaits.h"
#include "ksqlitefilehooks.h"
#include "kstorelocker.h"
#include "storage/kdb.h"
#include "storage/kdbquery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono;

namespace {
// A second connection of the test's own, to look at the file independently.
class Peek
{
public:
    // Without SQLITE_OPEN_CREATE a missing file stays missing, so looking at a path cannot make a
    // database there. No busy timeout is set either: a statement that meets a lock fails at once
    // instead of waiting.
    explicit Peek(const QString& path) { sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr); }
    // SQLite refuses to close a connection that still has statements, so text() must finalize its
    // own before this runs.
    ~Peek() { sqlite3_close(m_db); }
    Q_DISABLE_COPY(Peek)

    QByteArray text(const char* sql)
    {
        // Stays null when the preparation fails, and sqlite3_finalize does nothing on null, so one
        // call below serves both outcomes.
        sqlite3_stmt* s = nullptr;
        QByteArray result = "<error>";
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(s);
            // The column's text belongs to the statement and is copied before sqlite3_finalize
            // frees it. The copy ends at the first NUL character, so values with a NUL inside
            // cannot be compared in full through this method.
            if (rc == SQLITE_ROW)
                result = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            else if (rc == SQLITE_DONE)
                result = "<none>";
        }
        // Also ends the read, so that the shared lock of this connection does not stand in the
        // store's way afterwards.
        sqlite3_finalize(s);
        return result;
    }
    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
};

// Makes a database with plain SQLite, without KDB, so it has SQLite's default encoding and a table
// "old" that can be recognised later. Row i holds i and the same number padded with zeros to 200
// digits: for i = 7, '7' and 199 zeros followed by a 7. With 500 rows that is over 100,000
// characters, spread over many pages.
bool makeDatabase(const QString& path, int rows)
{
    sqlite3* db = nullptr;
    // The BEGIN puts all the rows into one commit; a commit for each row would make 500 rows slow.
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, "CREATE TABLE old (a TEXT, b TEXT); BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < rows; ++i) {
        // The string comes from SQLite's allocator and has to go back through sqlite3_free,
        // whether or not the insert worked.
        char* sql = sqlite3_mprintf("INSERT INTO old VALUES ('%d', '%0200d')", i, i);
        ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_free(sql);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Reached after a failure too; closing then rolls back the rows that were not committed.
    sqlite3_close(db);
    return ok;
}

bool truncateFile(const QString& path, qint64 size)
{
    QFile f(path);
    return f.resize(size);
}

// Whether someone holds the store's turn: a look with a lock of its own,
// which goes again at once.
class TurnProbe
{
public:
    // Opened without O_CREAT, so the probe cannot bring the turn file into being. A flock lock
    // belongs to the open file, not to the process, so this descriptor also sees a lock that the
    // store holds in this same process.
    explicit TurnProbe(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~TurnProbe()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY(TurnProbe)

    bool isValid() const { return m_fd >= 0; }
    // A shared lock is refused while another descriptor holds an exclusive one, and LOCK_NB makes
    // that refusal immediate. An error other than EWOULDBLOCK, such as a bad descriptor, counts as
    // not held, so isValid() has to be checked first.
    bool held() const
    {
        if (::flock(m_fd, LOCK_SH | LOCK_NB) != 0)
            return errno == EWOULDBLOCK;
        ::flock(m_fd, LOCK_UN);
        return false;
    }

private:
    const int m_fd;
};

// Lets this process be refused files as any user is: a superuser reads a
// file of mode 000 otherwise. False when the capabilities cannot be changed.
bool dropFileAccessOverride()
{
    // Version 3 of the interface spreads each capability set over two 32-bit words, hence the
    // array below. The 0 stands for the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // The number of a capability is split into a word and a bit: CAP_DAC_OVERRIDE is 1 and
    // CAP_DAC_READ_SEARCH is 2, so both are in word 0 and the mask clears bits 1 and 2. Only the
    // effective set is changed.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Stands in the captured log between two attempts, so comparing the whole list checks the order
// and the length of the pause as well as the lines.
const QString retryPause = QStringLiteral("<pause 50 ms>");
// A query is tried once, so a locked store gives this line a single time for a call.
const QString busyQueryLine =
    QStringLiteral("KDB::execQuery failed!, errCode=5, errMsg=SQLITE_BUSY[5]: database is locked");
// Written for each attempt at a change. A change that fails twice on a lock gives this line, the
// pause, and this line again.
const QString busyDmlLine =
    QStringLiteral("KDB::_tryExecDML failed!, errCode=5, errMsg=SQLITE_BUSY[5]: database is locked");
const QString syntaxErrorLine =
    QStringLiteral("KDB::_tryExecDML failed!, errCode=1, errMsg=SQLITE_ERROR[1]: near \"TABL\": syntax error");
const QString notOpenQueryLine =
    QStringLiteral("KDB::execQuery failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Database not open");
// Comes from the result object and not from the store: it is what eof() says when no query has
// ever filled the result.
const QString emptyQueryLine =
    QStringLiteral("KDBQuery::eof() failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
const QString notOpenDmlLine =
    QStringLiteral("KDB::_tryExecDML failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Database not open");
} // namespace

// Qt Test calls the private slots as tests, with init before and cleanup after each data row; a
// slot whose name ends in _data supplies the rows of the test it is named after.
class tst_KDB : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void open_data();
    void open();
    void unopenable_data();
    void unopenable();
    void lockHeldElsewhere();
    void openWhileLocked_data();
    void openWhileLocked();
    void changesAreFlushed_data();
    void changesAreFlushed();
    void changeFailureIsRetriedOnce();
    void changesMatchingNoRow_data();
    void changesMatchingNoRow();
    void valuesAreBound_data();
    void valuesAreBound();
    void valueTypes();
    void valuesNotFittingTheStatement_data();
    void valuesNotFittingTheStatement();
    void queryReadsEveryRow();
    void failedQuery();
    void closedDatabase();
    void emptyQueryIsAtEnd();
    void getStringField_data();
    void getStringField();
    void longMessageIsOneLine();
    void transactionCommitsOrRollsBack_data();
    void transactionCommitsOrRollsBack();
    void transactionRetriedOnce_data();
    void transactionRetriedOnce();
    void transactionInsideCallersTransaction();
    void turnClaimedWhileWaiting_data();
    void turnClaimedWhileWaiting();
    void unusableTurnFile_data();
    void unusableTurnFile();

private:
    bool openFresh();
    QByteArray rows();

    // Owns the folder on disk: resetting the pointer deletes the folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies inside m_dir. init sets the name but makes no file, so a test decides for itself what
    // the store finds there.
    QString m_path;
};

void tst_KDB::init()
{
    // The store is shared by all tests of the process, so it must let go of the previous path
    // before a new one is set.
    KDB::instance()->close();
    m_dir.reset(new QTemporaryDir(hptest::rootDir() + QStringLiteral("/kdb-XXXXXX")));
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("homepage.db"));
}

// Qt Test runs this after a failed test too, so a check that returns early does not leave the
// store open for the next one.
void tst_KDB::cleanup()
{
    // Closed before the folder goes, so that the store is not left working on deleted files.
    KDB::instance()->close();
    m_dir.reset();
}

// Leaves the store open with the rows 1=one and 2=two, the state that many expectations below
// start from. The chain stops at the first call that fails. It also makes the first changes, after
// which the turn file exists.
bool tst_KDB::openFresh()
{
    return KDB::instance()->open(m_path)
           && KDB::instance()->createTable(QStringLiteral("t"), QStringLiteral("a TEXT, b TEXT"))
           && KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"1", "one"})
           && KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"2", "two"});
}

// The table t as a separate connection sees it: "a=b,a=b" in order of a.
QByteArray tst_KDB::rows()
{
    // A new connection for each call, which sees committed rows only: a change still inside the
    // store's transaction does not show here.
    Peek peek(m_path);
    return peek.text("SELECT group_concat(a || '=' || b, ',') FROM (SELECT * FROM t ORDER BY a) HAVING count(*) > 0");
}

void tst_KDB::open_data()
{
    QTest::addColumn<QString>("damage");
    // True where table "old" must survive the opening; false where the store has to begin with a
    // new database, because there was none or the file is damaged.
    QTest::addColumn<bool>("keepsOld");

    QTest::newRow("missing-file") << "missing" << false;
    QTest::newRow("intact-database") << "none" << true;
    QTest::newRow("empty-file") << "empty" << false;
    QTest::newRow("text-file") << "text" << false;
    // Cut to 10 bytes, the file is shorter than the 16-byte text that starts an SQLite database.
    QTest::newRow("truncated-header") << "truncated-header" << false;
    QTest::newRow("truncated-half") << "truncated-half" << false;
}

// Puts a file of the given kind in place, opens it, and then looks at the old table, at a table
// made afterwards and at the raw header.
void tst_KDB::open()
{
    QFETCH(QString, damage);
    QFETCH(bool, keepsOld);

    if (damage == QLatin1String("text")) {
        QVERIFY(hptest::writeFile(m_path, "these are notes, not a database\n"));
    } else if (damage == QLatin1String("empty")) {
        QVERIFY(hptest::writeFile(m_path, QByteArray()));
    } else if (damage != QLatin1String("missing")) {
        // The row "missing" takes none of these branches and leaves the path empty. The intact and
        // the truncated rows start from the same database, which the intact one keeps as it is.
        QVERIFY(makeDatabase(m_path, 500));
        if (damage == QLatin1String("truncated-header"))
            QVERIFY(truncateFile(m_path, 10));
        else if (damage == QLatin1String("truncated-half"))
            QVERIFY(truncateFile(m_path, QFileInfo(m_path).size() / 2));
    }

    // Must exist before the store is opened, or the lines of the opening itself would be missed.
    KLogCapture log("homepage.db");
    QVERIFY2(KDB::instance()->open(m_path), qPrintable(log.text()));
    QVERIFY(QFile::exists(m_path));
    // Recognising a damaged file is not a failure worth a line.
    QCOMPARE(log.takeLines(), QStringList());

    // Starts as the opposite of what is expected, so a call that returned true without setting it
    // would fail the comparison.
    bool exists = !keepsOld;
    QVERIFY2(KDB::instance()->isTableExist(QStringLiteral("old"), exists), qPrintable(log.text()));
    QCOMPARE(exists, keepsOld);
    // Shows that the store can be written to. It also has to come before the header is read, since
    // SQLite may leave a new database file empty until its first change.
    QVERIFY2(KDB::instance()->createTable(QStringLiteral("fresh"), QStringLiteral("a TEXT")),
             qPrintable(log.text()));
    const QByteArray header = hptest::readFile(m_path).left(16);
    // The text has 15 characters; the length of 16 takes in the closing NUL, which is part of the
    // header.
    QCOMPARE(header, QByteArray("SQLite format 3", 16));
    // makeDatabase leaves SQLite's default, UTF-8. Finding UTF-16le therefore shows that the store
    // made this database itself.
    if (!keepsOld) {
        Peek peek(m_path);
        QCOMPARE(peek.text("PRAGMA encoding"), QByteArray("UTF-16le"));
    }
}

void tst_KDB::unopenable_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("why");
    // True where the attempt reaches SQLite, whose own failure line then comes before the line of
    // KDB::open.
    QTest::addColumn<bool>("triedBySQLite");

    QTest::newRow("folder-in-place") << "folder" << "a folder is in its place" << true;
    // SQLite would make the missing target through the link.
    QTest::newRow("dangling-link") << "dangling-link" << "a link to a missing file is in its place" << false;
    // The reason is built with strerror here as well, so the comparison does not depend on the
    // language of the system's messages.
    QTest::newRow("unreadable-file") << "unreadable" << QString::fromLocal8Bit(std::strerror(EACCES)) << true;
    QTest::newRow("folder-missing") << "no-folder" << QString::fromLocal8Bit(std::strerror(ENOENT)) << true;
}

// A store that cannot be opened keeps no handle and costs its calls nothing:
// they fail at once, without a line or a pause each. Once the file is put
// right, the next call opens and prepares it.
void tst_KDB::unopenable()
{
    QFETCH(QString, place);
    QFETCH(QString, why);
    QFETCH(bool, triedBySQLite);
    // Giving up capabilities is not undone further down, so this runs in a child process and later
    // tests keep theirs.
    HP_RUN_IN_CHILD(QProcessEnvironment());

    QString path = m_path;
    const QString target = m_dir->filePath(QStringLiteral("elsewhere.db"));
    if (place == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (place == QLatin1String("dangling-link")) {
        QVERIFY(QFile::link(target, path));
    } else if (place == QLatin1String("unreadable")) {
        QVERIFY(makeDatabase(path, 3));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        const bool dropped = dropFileAccessOverride();
        // Tries the file directly before the store does. Where mode 000 does not keep this process
        // out, the store could open the file and the row would prove nothing, so it is skipped.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd >= 0) {
            ::close(fd);
            QSKIP(dropped ? "this process reads a file of mode 000 all the same"
                          : "this process reads a file of mode 000 and cannot give that up");
        }
    } else {
        // The other rows use m_path itself; here the folder of the path is what is missing.
        path = m_dir->filePath(QStringLiteral("no-such-folder/homepage.db"));
    }

    KLogCapture log("homepage.db");
    KStoreWaits pauses(&log);
    // Makes table p, whose presence later tells that the store was prepared as well as opened.
    const auto prepare = [] { return KDB::instance()->ensureTable(QStringLiteral("p"), QStringLiteral("a TEXT")); };
    QVERIFY(!KDB::instance()->open(path, prepare));
    QStringList expected;
    if (triedBySQLite)
        expected << QStringLiteral("KDB::init failed!, errCode=14, errMsg=SQLITE_CANTOPEN[14]: unable to open database file");
    expected << QStringLiteral("KDB::open: %1 cannot be opened (%2); every call fails until the file changes").arg(path, why);
    QCOMPARE(log.takeLines(), expected);
    QCOMPARE(KDB::instance()->state(), KDB::State::Unavailable);

    KDBQuery result;
    // Starts as true so that the check below shows the failing call setting it to false.
    bool exists = true;
    QVERIFY(!KDB::instance()->queryOne(QStringLiteral("t"), result, QString(), QString()));
    QVERIFY(!KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", "three"}));
    // The work would succeed if it were run, so the false result can only come from the store
    // being unavailable.
    QVERIFY(!KDB::instance()->execTransaction([] { return true; }));
    QVERIFY(!KDB::instance()->isTableExist(QStringLiteral("t"), exists));
    QVERIFY(!exists);
    QVERIFY(!KDB::instance()->ensureTable(QStringLiteral("t"), QStringLiteral("a TEXT")));
    // Opening it again as it is says nothing new either.
    QVERIFY(!KDB::instance()->open(path, prepare));
    QCOMPARE(log.takeLines(), QStringList());
    // Together with the empty log this shows that no call waited, either for a lock or before a
    // second attempt.
    QCOMPARE(pauses.takeLockWaitMs(), qint64(0));
    QVERIFY2(!QFile::exists(target), "the link's target was made");

    if (place == QLatin1String("no-folder")) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    } else {
        // Built under another name and then renamed into place, so the path goes from unusable to
        // complete in one step.
        const QString good = m_dir->filePath(QStringLiteral("good.db"));
        QVERIFY(makeDatabase(good, 3));
        // A file cannot be renamed over a folder, so the folder goes first. The unreadable file
        // needs no such step: renaming over it asks for rights on the folder that holds it, not on
        // the file.
        if (place == QLatin1String("folder"))
            QVERIFY(QDir().rmdir(path));
        else if (place == QLatin1String("dangling-link"))
            QVERIFY(QFile::remove(path));
        QVERIFY(::rename(QFile::encodeName(good).constData(), QFile::encodeName(path).constData()) == 0);
    }
    exists = false;
    // open() is not called again. This ordinary call has to notice that the path has changed, open
    // the store and run the preparation given earlier.
    QVERIFY2(KDB::instance()->isTableExist(QStringLiteral("p"), exists), qPrintable(log.text()));
    QVERIFY2(exists, "the store was not prepared when it opened");
    QCOMPARE(KDB::instance()->state(), KDB::State::Open);
    // In the no-folder row just the folder was made, so the store starts a new database and there
    // is no table "old" to read.
    if (place != QLatin1String("no-folder")) {
        QVERIFY2(KDB::instance()->query(QStringLiteral("old"), result, QString(), QString()), qPrintable(log.text()));
        QVERIFY2(!result.eof(), "the good file's rows are gone");
    }
    QCOMPARE(log.takeLines(), QStringList());
}

// A lock that another process holds: a call waits for it a bounded time,
// then fails and says so; while the lock stays, later calls wait only
// briefly; once it is gone, calls get through, and the next lock met is
// waited for in full again.
void tst_KDB::lockHeldElsewhere()
{
    QVERIFY(openFresh());
    KStoreLocker locker;
    QVERIFY2(locker.lock(m_path), qPrintable(locker.errorString()));
    KLogCapture log("homepage.db");
    KStoreWaits pauses(&log);
    // Two limits are told apart: the full wait of a call that meets a lock, and the shorter one of
    // calls made while that lock is known to stay.
    const qint64 callWait = KDB::CallLockWait.count();
    const qint64 heldWait = KDB::HeldLockWait.count();

    KDBQuery result;
    QVERIFY(!KDB::instance()->queryOne(QStringLiteral("t"), result, QStringLiteral("a=?"), QString(), {"1"}));
    QCOMPARE(log.takeLines(), QStringList{busyQueryLine});
    qint64 waited = pauses.takeLockWaitMs();
    // The lower bound matters as much as the upper one: a first call that gave up within the short
    // limit would fail here.
    QVERIFY2(waited > heldWait && waited <= callWait, qPrintable(QStringLiteral("waited %1 ms").arg(waited)));

    QVERIFY(!KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", "three"}));
    QCOMPARE(log.takeLines(), (QStringList{busyDmlLine, retryPause, busyDmlLine}));
    waited = pauses.takeLockWaitMs();
    // Two attempts were made, and their waits for the lock together must stay within the short
    // limit.
    QVERIFY2(waited <= heldWait, qPrintable(QStringLiteral("waited %1 ms").arg(waited)));
    int runs = 0;
    QVERIFY(!KDB::instance()->execTransaction([&] {
        ++runs;
        return true;
    }));
    // The lock already stops the start of the transaction, so the work is never reached, and the
    // log looks like that of a single failed change.
    QCOMPARE(runs, 0);
    QCOMPARE(log.takeLines(), (QStringList{busyDmlLine, retryPause, busyDmlLine}));
    waited = pauses.takeLockWaitMs();
    QVERIFY2(waited <= heldWait, qPrintable(QStringLiteral("waited %1 ms").arg(waited)));

    QVERIFY(locker.unlock());
    QVERIFY2(KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", "three"}), qPrintable(log.text()));
    // The row 3=three appears once, so the insert that failed under the lock left nothing behind
    // to be written later.
    QCOMPARE(rows(), QByteArray("1=one,2=two,3=three"));
    QCOMPARE(log.takeLines(), QStringList());

    QVERIFY2(locker.lock(m_path), qPrintable(locker.errorString()));
    QVERIFY(!KDB::instance()->queryOne(QStringLiteral("t"), result, QString(), QString()));
    QCOMPARE(log.takeLines(), QStringList{busyQueryLine});
    waited = pauses.takeLockWaitMs();
    // The successful calls in between must have ended the short limit; otherwise this wait would
    // not exceed heldWait.
    QVERIFY2(waited > heldWait && waited <= callWait, qPrintable(QStringLiteral("waited %1 ms").arg(waited)));
}

void tst_KDB::openWhileLocked_data()
{
    QTest::addColumn<bool>("exclusive");

    // Nothing can be read: the damage check meets the lock.
    QTest::newRow("read-and-write-lock") << true;
    // The file reads, but its table cannot be made.
    QTest::newRow("write-lock") << false;
}

// A store that another process holds locked while it opens is taken neither
// for damaged nor for sound: it is left as it is, and the first call after
// the lock is gone opens and prepares it.
void tst_KDB::openWhileLocked()
{
    QFETCH(bool, exclusive);

    QVERIFY(makeDatabase(m_path, 3));
    // Kept for a byte-by-byte comparison, which would show even a change that left the rows alone.
    const QByteArray before = hptest::readFile(m_path);
    KStoreLocker locker;
    QVERIFY2(locker.lock(m_path, exclusive ? KStoreLocker::ReadsAndWrites : KStoreLocker::Writes),
             qPrintable(locker.errorString()));
    KLogCapture log("homepage.db");
    KStoreWaits pauses(&log);
    const QString lockedLine =
        QStringLiteral("KDB::open: %1 is locked by another process; it is opened at a later call").arg(m_path);
    // Counts the runs of the preparation, so that one run too many is seen as well as a missing
    // one.
    int prepared = 0;
    const auto prepare = [&prepared] {
        ++prepared;
        return KDB::instance()->ensureTable(QStringLiteral("p"), QStringLiteral("a TEXT"));
    };
    // A locked store counts as opened: the answer is true and the state is Deferred, unlike the
    // false and Unavailable of a store that cannot be opened.
    QVERIFY(KDB::instance()->open(m_path, prepare));
    QCOMPARE(KDB::instance()->state(), KDB::State::Deferred);
    QStringList lines = log.takeLines();
    // Just the last line is compared, since other lines may come before it. The size is asked
    // first because last() must not be called on an empty list.
    QCOMPARE(lines.size() ? lines.last() : QString(), lockedLine);
    qint64 waited = pauses.takeLockWaitMs();
    QVERIFY2(waited <= KDB::OpenLockWait.count(), qPrintable(QStringLiteral("waited %1 ms").arg(waited)));

    // A call meanwhile waits for the lock as any call does, then fails.
    KDBQuery result;
    QVERIFY(!KDB::instance()->queryOne(QStringLiteral("old"), result, QString(), QString()));
    lines = log.takeLines();
    QCOMPARE(lines.size() ? lines.last() : QString(), lockedLine);
    waited = pauses.takeLockWaitMs();
    // More than the limit of the opening, so the call must have used the longer limit of its own.
    QVERIFY2(waited > KDB::OpenLockWait.count() && waited <= KDB::CallLockWait.count(),
             qPrintable(QStringLiteral("waited %1 ms").arg(waited)));

    QVERIFY(locker.unlock());
    QCOMPARE(hptest::readFile(m_path), before);
    // Attempts made under the lock may have run the preparation in vain. Counting starts again
    // here, so the 1 below belongs to the opening that succeeds.
    prepared = 0;
    // makeDatabase with 3 rows writes 0, 1 and 2, so the condition matches the last of them.
    QVERIFY2(KDB::instance()->queryOne(QStringLiteral("old"), result, QStringLiteral("a=?"), QString(), {"2"}),
             qPrintable(log.text()));
    QVERIFY(!result.eof());
    QCOMPARE(KDB::instance()->state(), KDB::State::Open);
    QCOMPARE(prepared, 1);
    bool exists = false;
    QVERIFY(KDB::instance()->isTableExist(QStringLiteral("p"), exists));
    QVERIFY(exists);
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KDB::changesAreFlushed_data()
{
    QTest::addColumn<bool>("newStore");

    QTest::newRow("new-store") << true;
    QTest::newRow("existing-store") << false;
}

// A new store's tables are made without waiting for the disk (they are made
// again when lost); the changes after them, the user's data, are flushed.
void tst_KDB::changesAreFlushed()
{
    QFETCH(bool, newStore);

    if (!newStore)
        QVERIFY(makeDatabase(m_path, 3));
    KSqliteFileHooks files;
    KLogCapture log("homepage.db");
    QVERIFY2(KDB::instance()->open(m_path,
                                   [] { return KDB::instance()->ensureTable(QStringLiteral("t"), QStringLiteral("a TEXT, b TEXT")); }),
             qPrintable(log.text()));
    // Sets the count back after the tables are made, so what is counted below belongs to the
    // insert alone.
    files.resetFlushes();
    QVERIFY2(KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"1", "one"}), qPrintable(log.text()));
    QVERIFY2(files.flushes() > 0, "a change was not flushed to the disk");
    // Closes the store while the file hooks still exist; the close in cleanup would come after
    // they are destroyed.
    KDB::instance()->close();
}

void tst_KDB::changeFailureIsRetriedOnce()
{
    QVERIFY(openFresh());
    KLogCapture log("homepage.db");
    KStoreWaits pauses(&log);
    // execDML makes both attempts, whereas _tryExecDML further down is a single one and gives a
    // single line.
    QVERIFY(!KDB::instance()->execDML(QStringLiteral("CREATE TABL x (a)")));
    // The second attempt comes at once (no lock stood in the way), and there
    // is no third.
    QCOMPARE(log.takeLines(), (QStringList{syntaxErrorLine, syntaxErrorLine}));

    QVERIFY(!KDB::instance()->_tryExecDML(QStringLiteral("CREATE TABL x (a)")));
    QCOMPARE(log.takeLines(), QStringList{syntaxErrorLine});

    // A change that succeeds at once has no pause.
    QVERIFY2(KDB::instance()->execDML(QStringLiteral("DELETE FROM t WHERE a=?"), {"2"}),
             qPrintable(log.text()));
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KDB::changesMatchingNoRow_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("where");
    // In the order of the marks in the statement: for an update the new value of b comes first,
    // then the values of the condition.
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QByteArray>("rowsAfter");

    QTest::newRow("update-no-match") << "update" << "a=?" << QVariantList{"new", "3"} << QByteArray("1=one,2=two");
    QTest::newRow("delete-no-match") << "delete" << "a=?" << QVariantList{"3"} << QByteArray("1=one,2=two");
    QTest::newRow("update-one") << "update" << "a=?" << QVariantList{"new", "2"} << QByteArray("1=one,2=new");
    QTest::newRow("delete-one") << "delete" << "a=?" << QVariantList{"2"} << QByteArray("1=one");
    // An empty condition means the whole table, so both rows change here and both go in the row
    // below.
    QTest::newRow("update-empty-condition") << "update" << "" << QVariantList{"new"} << QByteArray("1=new,2=new");
    QTest::newRow("delete-empty-condition") << "delete" << "" << QVariantList() << QByteArray("<none>");
}

void tst_KDB::changesMatchingNoRow()
{
    QFETCH(QString, operation);
    QFETCH(QString, where);
    QFETCH(QVariantList, values);
    QFETCH(QByteArray, rowsAfter);

    QVERIFY(openFresh());
    KLogCapture log("homepage.db");
    const bool ok = operation == QLatin1String("update")
                        ? KDB::instance()->update(QStringLiteral("t"), QStringLiteral("b=?"), where, values)
                        : KDB::instance()->remove(QStringLiteral("t"), where, values);
    // Compared before the result, so that a failure shows the store's message and not just a
    // false.
    QCOMPARE(log.takeLines(), QStringList());
    // Matching no row is a success: the answer says that the statement ran, not that something
    // changed.
    QVERIFY(ok);
    QCOMPARE(rows(), rowsAfter);
}

// Texts that would do harm if they were pasted into the statement or filled in with QString::arg,
// and texts that would be cut if their length were taken from a closing NUL.
void tst_KDB::valuesAreBound_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("placeholder-first") << "%1";
    QTest::newRow("placeholder-second") << "%2";
    QTest::newRow("placeholders") << "%3 %2 %1 %4";
    QTest::newRow("percent") << "100% %";
    QTest::newRow("quote") << "it's";
    // Pasted between quotes this would make the condition true for each row, and a delete would
    // empty the table.
    QTest::newRow("or-true") << "x' OR '1'='1";
    QTest::newRow("statement-after") << "'; DELETE FROM t; --";
    QTest::newRow("mark") << "?";
    QTest::newRow("nul-inside") << QStringLiteral("x") + QChar(0) + QStringLiteral("' OR 1 --");
    QTest::newRow("nul-first") << QString(QChar(0));
    QTest::newRow("non-ascii") << QString::fromUtf8("шаблон «模板»");
}

// A value reaches the table as it is and selects, changes or deletes only
// the row that holds it.
void tst_KDB::valuesAreBound()
{
    QFETCH(QString, value);

    QVERIFY(openFresh());
    KLogCapture log("homepage.db");
    QVERIFY2(KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", value}),
             qPrintable(log.text()));
    KDBQuery inserted;
    QVERIFY2(KDB::instance()->queryOne(QStringLiteral("t"), inserted, QStringLiteral("b=?"), QString(), {value}),
             qPrintable(log.text()));
    QVERIFY2(!inserted.eof(), "the value is not found as it was inserted");
    QCOMPARE(inserted.getStringField(QStringLiteral("a")), QStringLiteral("3"));
    QCOMPARE(inserted.getStringField(QStringLiteral("b")), value);

    // The new value and the condition's value are bound in this order. Were they swapped, row 1
    // would not match and would keep "one".
    QVERIFY2(KDB::instance()->update(QStringLiteral("t"), QStringLiteral("b=?"), QStringLiteral("a=?"), {value, "1"}),
             qPrintable(log.text()));
    KDBQuery updated;
    QVERIFY2(KDB::instance()->queryOne(QStringLiteral("t"), updated, QStringLiteral("a=?"), QString(), {"1"}),
             qPrintable(log.text()));
    QCOMPARE(updated.getStringField(QStringLiteral("b")), value);
    // Row 2 was not named by any change so far, so its "two" must still be there exactly once.
    QCOMPARE(Peek(m_path).text("SELECT count(*) FROM t WHERE b = 'two'"), QByteArray("1"));

    QVERIFY2(KDB::instance()->remove(QStringLiteral("t"), QStringLiteral("b=?"), {value}),
             qPrintable(log.text()));
    // Rows 1 and 3 both held the value by now, so the delete takes the two of them and leaves row
    // 2.
    QCOMPARE(rows(), QByteArray("2=two"));
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KDB::valueTypes()
{
    QVERIFY(KDB::instance()->open(m_path));
    // Columns without a declared type keep what they are given.
    QVERIFY(KDB::instance()->createTable(QStringLiteral("v"), QStringLiteral("x, y")));
    // 1 shifted by 40 is 1099511627776, too large for 32 bits, so a narrower binding would show in
    // the result. An invalid QVariant becomes NULL.
    QVERIFY(KDB::instance()->insert(QStringLiteral("v"), QStringLiteral("x,y"), {qint64(1) << 40, QVariant()}));
    // A null QString is stored as an empty text and not as NULL, and true is stored as the integer
    // 1.
    QVERIFY(KDB::instance()->insert(QStringLiteral("v"), QStringLiteral("x,y"), {true, QString()}));
    QVERIFY(KDB::instance()->insert(QStringLiteral("v"), QStringLiteral("x,y"), {2.5, QStringLiteral("")}));
    Peek peek(m_path);
    // One part for each insert, as type of x, x and type of y. The third shows that 2.5 is stored
    // as text and not as a floating-point number.
    QCOMPARE(peek.text("SELECT group_concat(typeof(x) || ':' || x || ':' || typeof(y), ',') FROM v"),
             QByteArray("integer:1099511627776:null,integer:1:text,text:2.5:text"));
}

void tst_KDB::valuesNotFittingTheStatement_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("logLine");

    const QString wrongCount =
        QStringLiteral("KDB::_tryExecDML failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Wrong number of values");
    const QString notUtf16 =
        QStringLiteral("KDB::_tryExecDML failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Text is not valid UTF-16");
    // The update has two marks, one for b and one for a, so one value is too few and three are too
    // many.
    QTest::newRow("update-value-missing") << "update" << QVariantList{"x"} << wrongCount;
    QTest::newRow("update-value-too-many") << "update" << QVariantList{"x", "1", "2"} << wrongCount;
    // The statement for an insert takes its number of marks from the values. The mismatch with the
    // two columns is therefore found by SQLite, and the message differs from that of an update.
    QTest::newRow("insert-value-missing") << "insert" << QVariantList{"x"}
                                          << QStringLiteral("KDB::_tryExecDML failed!, errCode=1, errMsg=SQLITE_ERROR[1]: "
                                                            "1 values for 2 columns");
    // Half of a surrogate pair: 0xD800 must be followed by a low surrogate, and 0xDC00 in the next
    // row must follow a high one. Such text is refused, not stored in an altered form.
    QTest::newRow("update-lone-surrogate") << "update" << QVariantList{QString(QChar(0xD800)), "1"} << notUtf16;
    QTest::newRow("insert-lone-surrogate")
        << "insert" << QVariantList{"3", QStringLiteral("a") + QChar(0xDC00)} << notUtf16;
}

void tst_KDB::valuesNotFittingTheStatement()
{
    QFETCH(QString, operation);
    QFETCH(QVariantList, values);
    QFETCH(QString, logLine);

    QVERIFY(openFresh());
    KLogCapture log("homepage.db");
    KStoreWaits pauses(&log);
    const bool ok = operation == QLatin1String("update")
                        ? KDB::instance()->update(QStringLiteral("t"), QStringLiteral("b=?"), QStringLiteral("a=?"), values)
                        : KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), values);
    // The same line twice and no pause between them: a second attempt is made for these errors
    // too, but there is no lock to wait out.
    QCOMPARE(log.takeLines(), (QStringList{logLine, logLine}));
    QVERIFY(!ok);
    QCOMPARE(rows(), QByteArray("1=one,2=two"));
}

void tst_KDB::queryReadsEveryRow()
{
    QVERIFY(openFresh());
    QVERIFY(KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", "three"}));
    KDBQuery result;
    // Of the rows 1, 2 and 3 the condition leaves 2 and 3, and the descending order puts "three"
    // first.
    QVERIFY(KDB::instance()->query(QStringLiteral("t"), result, QStringLiteral("a>?"), QStringLiteral("ORDER BY a DESC"),
                                   {"1"}));
    QStringList seen;
    // A result stands on its first row at once, so eof() is asked before anything is read and
    // nextRow() comes after.
    for (; !result.eof(); result.nextRow())
        seen << result.getStringField(QStringLiteral("b"));
    QCOMPARE(seen, (QStringList{"three", "two"}));
    // Stepping on from the end is allowed and answers false.
    QVERIFY(!result.nextRow());

    // The rows are read at once: a change in between does not alter them.
    KDBQuery before;
    QVERIFY(KDB::instance()->query(QStringLiteral("t"), before, QString(), QStringLiteral("ORDER BY a")));
    QVERIFY(KDB::instance()->remove(QStringLiteral("t"), QString()));
    // Moves from row 1 to row 2 although the table is empty by now.
    QVERIFY(before.nextRow());
    QCOMPARE(before.getStringField(QStringLiteral("b")), QStringLiteral("two"));
}

void tst_KDB::failedQuery()
{
    QVERIFY(openFresh());
    KDBQuery result;
    // Fills the result with row 2 first, so that the failed query has something it could spoil.
    QVERIFY(KDB::instance()->queryOne(QStringLiteral("t"), result, QStringLiteral("a=?"), QString(), {"2"}));

    KLogCapture log("homepage.db");
    QVERIFY(!KDB::instance()->query(QStringLiteral("missing"), result, QString(), QString()));
    QCOMPARE(log.takeLines(),
             QStringList{QStringLiteral("KDB::execQuery failed!, errCode=1, errMsg=SQLITE_ERROR[1]: no such table: missing")});
    // The earlier result is left as it was.
    QVERIFY(!result.eof());
    QCOMPARE(result.getStringField(QStringLiteral("b")), QStringLiteral("two"));
}

void tst_KDB::closedDatabase()
{
    QVERIFY(openFresh());
    KDB::instance()->close();

    KLogCapture log("homepage.db");
    KStoreWaits pauses(&log);
    KDBQuery result;
    QVERIFY(!KDB::instance()->queryOne(QStringLiteral("t"), result, QString(), QString()));
    // The result still holds nothing.
    QVERIFY(result.eof());
    // Two sources in the order of the calls: the query reports the closed store, then eof()
    // reports the result that was never filled.
    QCOMPARE(log.takeLines(), (QStringList{notOpenQueryLine, emptyQueryLine}));

    bool exists = true;
    QVERIFY(!KDB::instance()->isTableExist(QStringLiteral("t"), exists));
    QVERIFY(!exists);
    QCOMPARE(log.takeLines(),
             QStringList{QStringLiteral("KDB::isTableExist failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Database not open")});

    // Nothing to try again on a store that is not open.
    QVERIFY(!KDB::instance()->remove(QStringLiteral("t"), QString()));
    QCOMPARE(log.takeLines(), QStringList{notOpenDmlLine});

    QVERIFY2(KDB::instance()->open(m_path), qPrintable(log.text()));
    // The rows written before the close are read back from the file, so closing and opening again
    // lost nothing.
    QCOMPARE(rows(), QByteArray("1=one,2=two"));
}

void tst_KDB::emptyQueryIsAtEnd()
{
    KLogCapture log("homepage.db");
    KDBQuery empty;
    QVERIFY(empty.eof());
    QCOMPARE(log.takeLines(), QStringList{emptyQueryLine});
    QVERIFY(!empty.nextRow());
    QCOMPARE(log.takeLines(),
             QStringList{QStringLiteral("KDBQuery::nextRow() failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: "
                                        "Null Virtual Machine pointer")});

    QVERIFY(openFresh());
    // Unlike the result above, this one comes from a query that ran and matched nothing: it is at
    // its end as well, but asking is no error and gives no line.
    KDBQuery none;
    QVERIFY2(KDB::instance()->queryOne(QStringLiteral("t"), none, QStringLiteral("a=?"), QString(), {"9"}),
             qPrintable(log.text()));
    QVERIFY(none.eof());
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KDB::getStringField_data()
{
    QTest::addColumn<QString>("field");
    // "<null>" is the fallback that the test passes in. A NULL column and an unknown name both
    // return it, and just the log line tells them apart.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("logLine");

    const QString missing =
        QStringLiteral("KDBQuery::getStringField failed!, fieldName=%1, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Invalid field name requested");
    QTest::newRow("text") << "b" << QString::fromUtf8("шаблон 模板") << QString();
    QTest::newRow("null") << "c" << "<null>" << QString();
    QTest::newRow("nul-inside") << "d" << QStringLiteral("x") + QChar(0) + QStringLiteral("y") << QString();
    QTest::newRow("missing") << "nosuch" << "<null>" << missing.arg(QStringLiteral("nosuch"));
    // Names are compared with their case, although SQLite itself would accept B for the column b.
    QTest::newRow("other-case") << "B" << "<null>" << missing.arg(QStringLiteral("B"));
    QTest::newRow("non-ascii-name") << QString::fromUtf8("é") << "<null>" << missing.arg(QString::fromUtf8("é"));
}

void tst_KDB::getStringField()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, logLine);

    QVERIFY(KDB::instance()->open(m_path));
    QVERIFY(KDB::instance()->createTable(QStringLiteral("t"), QStringLiteral("a TEXT, b TEXT, c TEXT, d TEXT")));
    QVERIFY(KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b,c,d"),
                                    {"1", QString::fromUtf8("шаблон 模板"), QVariant(),
                                     QStringLiteral("x") + QChar(0) + QStringLiteral("y")}));
    KDBQuery row;
    QVERIFY(KDB::instance()->queryOne(QStringLiteral("t"), row, QString(), QString()));

    // Begins after the query, so the lines compared are those of reading the field.
    KLogCapture log("homepage.db");
    QCOMPARE(row.getStringField(field, QStringLiteral("<null>")), value);
    QCOMPARE(log.takeLines(), logLine.isEmpty() ? QStringList() : QStringList{logLine});
}

void tst_KDB::longMessageIsOneLine()
{
    QVERIFY(openFresh());
    // Long enough to show whether a message is cut or broken up on its way to the log. SQLite
    // repeats the whole token, so the expected line has all 3000 characters.
    const QString token = QString(3000, QLatin1Char('x'));
    KLogCapture log("homepage.db");
    QVERIFY(!KDB::instance()->_tryExecDML(token));
    QCOMPARE(log.takeLines(),
             QStringList{QStringLiteral("KDB::_tryExecDML failed!, errCode=1, errMsg=SQLITE_ERROR[1]: near \"%1\": syntax error")
                             .arg(token)});
}

void tst_KDB::transactionCommitsOrRollsBack_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QByteArray>("rowsAfter");

    QTest::newRow("work-succeeds") << true << QByteArray("1=one,3=three");
    // The delete and the insert both worked, yet the false answer alone must undo them.
    QTest::newRow("work-fails") << false << QByteArray("1=one,2=two");
}

void tst_KDB::transactionCommitsOrRollsBack()
{
    QFETCH(bool, answer);
    QFETCH(QByteArray, rowsAfter);

    QVERIFY(openFresh());
    KLogCapture log("homepage.db");
    KStoreWaits pauses(&log);
    int runs = 0;
    const bool ok = KDB::instance()->execTransaction([&] {
        ++runs;
        const bool changed = KDB::instance()->remove(QStringLiteral("t"), QStringLiteral("a=?"), {"2"})
                             && KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", "three"});
        // Another connection cannot write meanwhile: the lock is taken.
        Peek other(m_path);
        // Peek does not wait for locks, so this returns at once. A success goes into the log as a
        // note, because a QVERIFY inside a function that returns bool would not compile; the
        // empty-log check then fails.
        if (other.exec("INSERT INTO t VALUES ('4', 'four')"))
            log.note(QStringLiteral("<another connection wrote inside the transaction>"));
        return changed && answer;
    });
    QCOMPARE(log.takeLines(), QStringList());
    QCOMPARE(ok, answer);
    // Work that answers false is rolled back and run a second time, so it must be able to run
    // twice: had the first delete and insert stayed, the final rows would differ.
    QCOMPARE(runs, answer ? 1 : 2);
    QCOMPARE(rows(), rowsAfter);
}

void tst_KDB::transactionRetriedOnce_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("answer");
    // How often the work itself runs, not how often the transaction is attempted: under the lock
    // the first attempt fails before the work begins.
    QTest::addColumn<int>("runs");
    QTest::addColumn<QByteArray>("rowsAfter");

    // Another connection's lock goes during the pause; the retry gets through.
    QTest::newRow("lock") << true << true << 1 << QByteArray("1=one,2=two,3=three");
    // A statement that fails is tried again at once, and the first attempt's
    // change is rolled back.
    QTest::newRow("constraint") << false << false << 2 << QByteArray("1=one,2=two");
}

void tst_KDB::transactionRetriedOnce()
{
    QFETCH(bool, locked);
    QFETCH(bool, answer);
    QFETCH(int, runs);
    QFETCH(QByteArray, rowsAfter);

    QVERIFY(openFresh());
    QVERIFY(KDB::instance()->createTable(QStringLiteral("u"), QStringLiteral("a TEXT PRIMARY KEY")));
    // With 3 already in u, the work's first insert succeeds and its second one breaks the primary
    // key, so there is a change to roll back.
    if (!locked)
        QVERIFY(KDB::instance()->insert(QStringLiteral("u"), QStringLiteral("a"), {"3"}));
    Peek other(m_path);
    if (locked)
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));

    KLogCapture log("homepage.db");
    // Takes the place of the real sleeping: waits for the lock return at once, and the pause
    // before the retry is noted in the log.
    const KDB::Sleeper previous = KDB::instance()->setSleeper([&](KDB::Wait why, microseconds length) {
        if (why != KDB::Wait::BeforeRetry)
            return;
        log.note(QStringLiteral("<pause %1 ms>").arg(duration_cast<milliseconds>(length).count()));
        // Ends the other transaction in the middle of the pause, so the lock is there for the
        // first attempt and gone for the second.
        if (locked && !other.exec("ROLLBACK"))
            log.note(QStringLiteral("<cannot end the other transaction>"));
    });
    int ran = 0;
    const bool ok = KDB::instance()->execTransaction([&] {
        ++ran;
        return KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", "three"})
               && KDB::instance()->insert(QStringLiteral("u"), QStringLiteral("a"), {"3"});
    });
    // The sleeper holds references to local variables of this test, so it must be replaced before
    // they go out of scope.
    KDB::instance()->setSleeper(previous);
    const QString constraintLine = QStringLiteral(
        "KDB::_tryExecDML failed!, errCode=19, errMsg=SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: u.a");
    QCOMPARE(log.takeLines(), locked ? (QStringList{busyDmlLine, retryPause}) : (QStringList{constraintLine, constraintLine}));
    QCOMPARE(ok, answer);
    QCOMPARE(ran, runs);
    QCOMPARE(rows(), rowsAfter);
}

void tst_KDB::transactionInsideCallersTransaction()
{
    QVERIFY(openFresh());
    KLogCapture log("homepage.db");
    KStoreWaits pauses(&log);
    QVERIFY2(KDB::instance()->execDML(QStringLiteral("BEGIN")), qPrintable(log.text()));
    int runs = 0;
    // The first insert works and the second names a column that t lacks, so the inner work fails
    // with a change already made.
    QVERIFY(!KDB::instance()->execTransaction([&] {
        ++runs;
        return KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", "three"})
               && KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("nosuch"), {"x"});
    }));
    // Once, without a pause: the caller's transaction is the caller's to end.
    QCOMPARE(runs, 1);
    const QStringList lines = log.takeLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("no column named nosuch")), qPrintable(lines.first()));
    // SQLite rejects ROLLBACK when no transaction is open, so its success shows that
    // execTransaction left the caller's transaction running.
    QVERIFY2(KDB::instance()->execDML(QStringLiteral("ROLLBACK")), qPrintable(log.text()));
    QCOMPARE(rows(), QByteArray("1=one,2=two"));
}

void tst_KDB::turnClaimedWhileWaiting_data()
{
    QTest::addColumn<QByteArray>("otherBegins");
    QTest::addColumn<QString>("call");

    // BEGIN IMMEDIATE keeps other writers out but lets readers through, which is why the query row
    // needs BEGIN EXCLUSIVE to be made to wait.
    QTest::newRow("change") << QByteArray("BEGIN IMMEDIATE") << QStringLiteral("insert");
    QTest::newRow("transaction") << QByteArray("BEGIN IMMEDIATE") << QStringLiteral("transaction");
    // A read waits only for a commit, which shuts readers out too.
    QTest::newRow("query") << QByteArray("BEGIN EXCLUSIVE") << QStringLiteral("query");
}

// A statement that has waited a while for a lock holds the turn, so that the
// writers of other processes let it in first; it lets go once it is over.
void tst_KDB::turnClaimedWhileWaiting()
{
    QFETCH(QByteArray, otherBegins);
    QFETCH(QString, call);

    QVERIFY(openFresh());
    const QString turnPath = KDB::turnPath(m_path);
    struct stat st = {};
    QVERIFY2(::stat(QFile::encodeName(turnPath).constData(), &st) == 0, "the first change made no turn file");
    // The mask drops the bits for the file type and keeps the permissions: reading and writing for
    // the owner, nothing for others.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    TurnProbe turn(turnPath);
    QVERIFY(turn.isValid());
    Peek other(m_path);
    QVERIFY(other.exec(otherBegins.constData()));

    KLogCapture log("homepage.db");
    // Adds up the lengths the store asks for. The sleeper does not really sleep, so the 100 ms
    // below pass without delay.
    microseconds waited{0};
    bool looked = false, heldAtFirstLook = false, heldLater = false, heldInside = false, otherHolds = true;
    const KDB::Sleeper previous = KDB::instance()->setSleeper([&](KDB::Wait why, microseconds length) {
        if (why != KDB::Wait::ForLock)
            return;
        // Looks during the first wait, when the turn must not be claimed yet; later waits leave
        // this answer alone.
        if (!looked)
            heldAtFirstLook = turn.held();
        looked = true;
        waited += length;
        // After 100 ms of asked-for waiting the turn is looked at once more and the other
        // connection lets go. If its ROLLBACK fails, otherHolds stays true and the next wait tries
        // again.
        if (otherHolds && waited >= milliseconds(100)) {
            heldLater = turn.held();
            otherHolds = !other.exec("ROLLBACK");
        }
    });
    bool ok = false;
    KDBQuery result;
    if (call == QLatin1String("insert")) {
        ok = KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", "three"});
    } else if (call == QLatin1String("transaction")) {
        // Once the transaction has begun, the turn is of no more use.
        ok = KDB::instance()->execTransaction([&] {
            // Recorded here and checked at the end, since a failed check could not return from
            // inside the work.
            heldInside = turn.held();
            return KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), {"3", "three"});
        });
    } else {
        ok = KDB::instance()->queryOne(QStringLiteral("t"), result, QStringLiteral("a=?"), QString(), {"2"})
             && !result.eof();
    }
    // As the sleeper refers to the probe and the flags of this test, it is taken out before the
    // checks, each of which may return early.
    KDB::instance()->setSleeper(previous);

    QVERIFY2(ok, qPrintable(log.text()));
    // Without this, a call that never met the lock would leave the flags at their first values,
    // and the checks on them would say nothing about the store.
    QVERIFY2(looked && !otherHolds, "the call did not wait for the other connection");
    QVERIFY2(!heldAtFirstLook, "the turn was taken before any wait");
    QVERIFY2(heldLater, "the turn was not taken during a long wait");
    QVERIFY2(!heldInside, "the turn was kept inside the transaction");
    QVERIFY2(!turn.held(), "the turn was kept after the call");
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KDB::unusableTurnFile_data()
{
    QTest::addColumn<bool>("link");

    QTest::newRow("folder") << false;
    // Never followed: the file it names is not made.
    QTest::newRow("link-to-nothing") << true;
}

// Something else in the turn file's place: the store works without turns,
// says so once, and the thing is left as it is.
void tst_KDB::unusableTurnFile()
{
    QFETCH(bool, link);

    const QString turnPath = KDB::turnPath(m_path);
    const QString target = m_dir->filePath(QStringLiteral("elsewhere"));
    // Put in place before the store is opened, so even the first change already finds it.
    QVERIFY(link ? QFile::link(target, turnPath) : QDir().mkdir(turnPath));
    KLogCapture log("homepage.db");
    QVERIFY2(openFresh(), qPrintable(log.text()));
    QVERIFY2(KDB::instance()->execTransaction([] {
        return KDB::instance()->update(QStringLiteral("t"), QStringLiteral("b=?"), QStringLiteral("a=?"), {"uno", "1"});
    }),
             qPrintable(log.text()));
    QCOMPARE(rows(), QByteArray("1=uno,2=two"));
    const QStringList lines = log.takeLines();
    // The store has made a table, two inserts and a transaction by now, and all of them together
    // may give this one line.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("KDB: the store is used without turns: ")), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(turnPath), qPrintable(lines.first()));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QFileInfo(turnPath).isSymLink(), link);
    // isDir() follows links, and this link leads nowhere, so it is false for the link and true for
    // the folder.
    QCOMPARE(QFileInfo(turnPath).isDir(), !link);
}

HP_TEST_MAIN(tst_KDB)
#include "tst_kdb.moc"
