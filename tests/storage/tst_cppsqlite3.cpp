/*
 * Checks the SQLite wrapper on a real database file, and asks SQLite itself, through the raw
 * handle, what the wrapper left behind. For each test init() makes a folder with a database whose
 * table t holds the single row ('1', 'one', NULL), and the row counts expected below start from
 * that. The database object hands out statements and queries and keeps prepared statements for
 * later use, so several tests look at whether a kept statement is reset, unbound, limited in
 * number and finalized on close. Failures arrive as CppSQLite3Exception, with a code and a message
 * built from it.
 */
#include "hptest.h"

#include "storage/cppsqlite3db.h"
#include "storage/cppsqlite3exception.h"
#include "storage/cppsqlite3query.h"
#include "storage/cppsqlite3statement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <memory>

using DbOperation = std::function<void(CppSQLite3DB&)>;
// Needed for a std::function to travel through a QtTest data column and come back out of QFETCH.
Q_DECLARE_METATYPE(DbOperation)

namespace {
// Statements the connection has prepared and not yet finalized.
int pendingStatements(sqlite3* db)
{
    // A null second argument starts the walk at the connection's first statement. Statements the
    // wrapper keeps for reuse are counted too, as they are prepared and not finalized.
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        ++n;
    return n;
}

// Statements that stand inside a run (and so hold a lock on the file), as
// their texts.
QStringList runningStatements(sqlite3* db)
{
    // Busy means stepped, but neither run to its end nor reset. The texts are returned instead of
    // a count so that a failed comparison can name the culprit.
    QStringList texts;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        if (sqlite3_stmt_busy(s))
            texts << QString::fromUtf8(sqlite3_sql(s));
    }
    return texts;
}

// Open descriptors of this process on the file.
int openDescriptors(const QString& path)
{
    int n = 0;
    // The links under /proc/self/fd point at resolved paths, so the path must be resolved too or a
    // symbolic link on the way would hide a match.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo& fd : fds)
        n += fd.symLinkTarget() == canonical;
    return n;
}
} // namespace

// QtTest runs a slot once for each row that the slot of the same name with _data added, and init()
// and cleanup() run around each of these rows, so no row sees the changes of another.
class tst_CppSQLite3 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void codeNames_data();
    void codeNames();
    void message_data();
    void message();
    void copyOwnsItsMessage();

    void errors_data();
    void errors();
    void rows();
    void stringValueOfNull();
    void scalarAndTable();
    void queryMoveHandsOverRows();
    void boundTextIsTakenWhole_data();
    void boundTextIsTakenWhole();
    void statementsAreKept();
    void sameTextInsideItsOwnRun();
    void keptStatementsAreBounded();
    void keptStatementSeesSchemaChanges();
    void closeReleasesTheFile();
    void reopenPreparesAgain();

private:
    // Declared before m_owner, so that the connection is destroyed before the folder if cleanup()
    // has not run.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A plain view of m_owner's object, usable only between init() and cleanup().
    CppSQLite3DB* m_db = nullptr;
    std::unique_ptr<CppSQLite3DB> m_owner;
};

void tst_CppSQLite3::init()
{
    m_dir.reset(new QTemporaryDir(hptest::rootDir() + QStringLiteral("/wrapper-XXXXXX")));
    QVERIFY(m_dir->isValid());
    m_owner.reset(new CppSQLite3DB);
    m_db = m_owner.get();
    // The temporary string lives until the end of the statement, which keeps the pointer from
    // utf16() good for the call.
    m_db->open(m_dir->filePath(QStringLiteral("t.db")).utf16());
    m_db->execDML("CREATE TABLE t (a TEXT PRIMARY KEY, b TEXT, c TEXT)");
    // The NULL in the third column serves the tests of null fields.
    m_db->execDML("INSERT INTO t VALUES ('1', 'one', NULL)");
}

void tst_CppSQLite3::cleanup()
{
    // The connection is closed before the folder with its file is deleted.
    m_owner.reset();
    m_dir.reset();
}

void tst_CppSQLite3::codeNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("name");
    // The names are those of SQLite's own header.
#define HP_CODE(c) QTest::newRow(#c) << int(c) << QByteArray(#c)
    // The macro takes the row's name and the expected name from the spelling of its argument and
    // the number from its value: SQLITE_BUSY gives code 5 and the text "SQLITE_BUSY". Name and
    // number cannot drift apart by a typing slip.
    HP_CODE(SQLITE_OK);
    HP_CODE(SQLITE_ERROR);
    HP_CODE(SQLITE_INTERNAL);
    HP_CODE(SQLITE_PERM);
    HP_CODE(SQLITE_ABORT);
    HP_CODE(SQLITE_BUSY);
    HP_CODE(SQLITE_LOCKED);
    HP_CODE(SQLITE_NOMEM);
    HP_CODE(SQLITE_READONLY);
    HP_CODE(SQLITE_INTERRUPT);
    HP_CODE(SQLITE_IOERR);
    HP_CODE(SQLITE_CORRUPT);
    HP_CODE(SQLITE_NOTFOUND);
    HP_CODE(SQLITE_FULL);
    HP_CODE(SQLITE_CANTOPEN);
    HP_CODE(SQLITE_PROTOCOL);
    HP_CODE(SQLITE_EMPTY);
    HP_CODE(SQLITE_SCHEMA);
    HP_CODE(SQLITE_TOOBIG);
    HP_CODE(SQLITE_CONSTRAINT);
    HP_CODE(SQLITE_MISMATCH);
    HP_CODE(SQLITE_MISUSE);
    HP_CODE(SQLITE_NOLFS);
    HP_CODE(SQLITE_AUTH);
    HP_CODE(SQLITE_FORMAT);
    HP_CODE(SQLITE_RANGE);
    HP_CODE(SQLITE_ROW);
    HP_CODE(SQLITE_DONE);
#undef HP_CODE
    // The wrapper's own code, for errors that SQLite did not report.
    QTest::newRow("wrapper") << 1000 << QByteArray("CPPSQLITE_ERROR");
    // From here on come numbers the wrapper has no name for, some of them real SQLite codes. They
    // must give the common fallback name and not a null pointer.
    QTest::newRow("not-a-database") << int(SQLITE_NOTADB) << QByteArray("UNKNOWN_ERROR");
    QTest::newRow("notice") << int(SQLITE_NOTICE) << QByteArray("UNKNOWN_ERROR");
    // An extended code carries its primary code in the low byte: 1555 is 6 * 256 + 19. The name
    // lookup does not cut it down to 19, so it finds nothing.
    QTest::newRow("extended-constraint") << int(SQLITE_CONSTRAINT_PRIMARYKEY) << QByteArray("UNKNOWN_ERROR");
    QTest::newRow("negative") << -1 << QByteArray("UNKNOWN_ERROR");
}

void tst_CppSQLite3::codeNames()
{
    QFETCH(int, code);
    QFETCH(QByteArray, name);
    QCOMPARE(QByteArray(CppSQLite3Exception::errorCodeName(code)), name);
}

void tst_CppSQLite3::message_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("detail");
    QTest::addColumn<bool>("nullDetail");
    QTest::addColumn<bool>("sqliteAllocated");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("detail") << 5 << QByteArray("database is locked") << false << false
                            << QByteArray("SQLITE_BUSY[5]: database is locked");
    // The name, the number and the colon stay even when there is no detail to follow.
    QTest::newRow("null-detail") << 1 << QByteArray() << true << false << QByteArray("SQLITE_ERROR[1]: ");
    QTest::newRow("sqlite-allocated") << 19 << QByteArray("UNIQUE constraint failed") << false << true
                                      << QByteArray("SQLITE_CONSTRAINT[19]: UNIQUE constraint failed");
    QTest::newRow("unknown-code") << 26 << QByteArray("file is not a database") << false << false
                                  << QByteArray("UNKNOWN_ERROR[26]: file is not a database");
    // The detail must be copied as text; used as a format string it would make the percent marks
    // read arguments that do not exist.
    QTest::newRow("percent-in-detail") << 1 << QByteArray("near \"%s%d\"") << false << false
                                       << QByteArray("SQLITE_ERROR[1]: near \"%s%d\"");
}

void tst_CppSQLite3::message()
{
    QFETCH(int, code);
    QFETCH(QByteArray, detail);
    QFETCH(bool, nullDetail);
    QFETCH(bool, sqliteAllocated);
    QFETCH(QByteArray, message);

    // A separate flag is needed because constData() of a null QByteArray points to an empty string
    // and is not a null pointer.
    const char* d = nullDetail ? nullptr : detail.constData();
    // This text comes from SQLite's allocator. The test does not free it: the flag passed to the
    // constructor tells the exception that it was allocated there.
    if (sqliteAllocated)
        d = sqlite3_mprintf("%s", detail.constData());
    const CppSQLite3Exception e(code, d, sqliteAllocated);
    QCOMPARE(e.errorCode(), code);
    QCOMPARE(QByteArray(e.errorMessage()), message);
}

void tst_CppSQLite3::copyOwnsItsMessage()
{
    std::unique_ptr<CppSQLite3Exception> original(new CppSQLite3Exception(7, "out of memory", false));
    const CppSQLite3Exception copy(*original);
    QVERIFY2(copy.errorMessage() != original->errorMessage(), "the copy shares the original's message");
    // The original goes before the copy is read, so the copy's text has to stand in memory of its
    // own.
    original.reset();
    QCOMPARE(copy.errorCode(), 7);
    QCOMPARE(QByteArray(copy.errorMessage()), QByteArray("SQLITE_NOMEM[7]: out of memory"));
}

void tst_CppSQLite3::errors_data()
{
    QTest::addColumn<DbOperation>("operation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("message");

    const QByteArray wrapper("CPPSQLITE_ERROR[1000]: ");
    // Each row is an operation that must throw, with the code and the full message expected from
    // it. errors() also counts the rows of t afterwards, so none of the operations may change the
    // table unless it closes the database.
    QTest::newRow("not-open") << DbOperation([](CppSQLite3DB& db) {
        db.close();
        db.query("SELECT * FROM t");
    }) << 1000 << wrapper + "Database not open";
    QTest::newRow("exec-not-open") << DbOperation([](CppSQLite3DB& db) {
        db.close();
        db.execDML("DELETE FROM t");
    }) << 1000 << wrapper + "Database not open";
    QTest::newRow("prepare-error") << DbOperation([](CppSQLite3DB& db) { db.query("SELEC 1"); })
                                   << 1 << QByteArray("SQLITE_ERROR[1]: near \"SELEC\": syntax error");
    QTest::newRow("prepare-missing-table") << DbOperation([](CppSQLite3DB& db) { db.query("SELECT * FROM missing"); })
                                           << 1 << QByteArray("SQLITE_ERROR[1]: no such table: missing");
    // The statement prepares well and fails only when it runs, since key '1' is already there. The
    // error therefore shows that query() runs the statement itself. The code is the primary one,
    // 19, not the extended one.
    QTest::newRow("step-error") << DbOperation([](CppSQLite3DB& db) {
        db.query("INSERT INTO t VALUES ('1', 'again', NULL)");
    }) << 19 << QByteArray("SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.a");
    QTest::newRow("exec-detail") << DbOperation([](CppSQLite3DB& db) { db.execDML("DELET FROM t"); }) << 1
                                 << QByteArray("SQLITE_ERROR[1]: near \"DELET\": syntax error");
    // The text after the first statement would otherwise be dropped unseen.
    QTest::newRow("second-statement") << DbOperation([](CppSQLite3DB& db) {
        // The first statement matches nothing and the second would empty the table, so the row
        // count in errors() shows whether the second was run.
        db.execDML("DELETE FROM t WHERE a = 'x'; DELETE FROM t");
    }) << 1000 << wrapper + "More than one statement";
    QTest::newRow("too-few-values") << DbOperation([](CppSQLite3DB& db) {
        // The statement has two parameters and one is announced.
        db.statement("UPDATE t SET b = ? WHERE a = ?").requireParameterCount(1);
    }) << 1000 << wrapper + "Wrong number of values";
    QTest::newRow("bind-past-last") << DbOperation([](CppSQLite3DB& db) {
        // Parameters count from 1 and there is only one here, so 2 is the first number out of
        // range.
        db.statement("SELECT * FROM t WHERE a = ?").bindText(2, "1", 1);
    }) << 25 << QByteArray("SQLITE_RANGE[25]: column index out of range");
    QTest::newRow("bind-lone-high-surrogate") << DbOperation([](CppSQLite3DB& db) {
        // The array has no terminator, so the length of 3 units is what ends the text. The high
        // surrogate is followed by a plain letter instead of its low half.
        const char16_t text[] = {u'a', 0xD800, u'b'};
        db.statement("SELECT * FROM t WHERE a = ?").bindText16(1, text, 3);
    }) << 1000 << wrapper + "Text is not valid UTF-16";
    QTest::newRow("bind-lone-low-surrogate-at-end") << DbOperation([](CppSQLite3DB& db) {
        // The other half of the check: a low surrogate with no high one before it, placed last.
        const char16_t text[] = {u'a', 0xDC00};
        db.statement("SELECT * FROM t WHERE a = ?").bindText16(1, text, 2);
    }) << 1000 << wrapper + "Text is not valid UTF-16";
    QTest::newRow("field-name-missing") << DbOperation([](CppSQLite3DB& db) {
        db.query("SELECT * FROM t").columnIndex("d");
    }) << 1000 << wrapper + "Invalid field name requested";
    QTest::newRow("field-name-case") << DbOperation([](CppSQLite3DB& db) {
        // The lookup tells capitals from small letters, unlike column names within SQL.
        db.query("SELECT * FROM t").columnIndex("A");
    }) << 1000 << wrapper + "Invalid field name requested";
    QTest::newRow("field-name-null") << DbOperation([](CppSQLite3DB& db) {
        db.query("SELECT * FROM t").columnIndex(nullptr);
    }) << 1000 << wrapper + "Invalid field name requested";
    QTest::newRow("field-index-negative") << DbOperation([](CppSQLite3DB& db) {
        db.query("SELECT * FROM t").stringValue(-1, "");
    }) << 1000 << wrapper + "Invalid field index requested";
    QTest::newRow("field-index-past-end") << DbOperation([](CppSQLite3DB& db) {
        // Fields count from 0, so with three columns 3 is the first index past the end.
        db.query("SELECT * FROM t").columnType(3);
    }) << 1000 << wrapper + "Invalid field index requested";
    // A default-constructed query holds no result at all, which differs from a result without
    // rows: eof() throws here, while for no rows it answers true.
    QTest::newRow("no-result") << DbOperation([](CppSQLite3DB&) { CppSQLite3Query().eof(); }) << 1000
                               << wrapper + "Null Virtual Machine pointer";
    QTest::newRow("no-result-column") << DbOperation([](CppSQLite3DB&) {
        CppSQLite3Query().columnIndex("a");
    }) << 1000 << wrapper + "Null Virtual Machine pointer";
    QTest::newRow("no-result-next-row") << DbOperation([](CppSQLite3DB&) { CppSQLite3Query().nextRow(); })
                                        << 1000 << wrapper + "Null Virtual Machine pointer";
    QTest::newRow("scalar-no-row") << DbOperation([](CppSQLite3DB& db) {
        // A scalar needs a row to read from; a missing one is an error and not a 0.
        db.scalarInt("SELECT a FROM t WHERE 0");
    }) << 1000 << wrapper + "Invalid scalar query";
    QTest::newRow("scalar-no-column") << DbOperation([](CppSQLite3DB& db) {
        // A DELETE yields no columns. The condition 0 makes sure that it takes no row away either.
        db.scalarInt("DELETE FROM t WHERE 0");
    }) << 1000 << wrapper + "Invalid scalar query";
}

void tst_CppSQLite3::errors()
{
    QFETCH(DbOperation, operation);
    QFETCH(int, code);
    QFETCH(QByteArray, message);

    sqlite3* handle = m_db->handle();
    // QFAIL returns from the function, so the checks below run only after the expected exception.
    // A close() inside the operation is allowed, hence the isOpen() conditions further down.
    try {
        operation(*m_db);
        QFAIL("no exception");
    } catch (const CppSQLite3Exception& e) {
        QCOMPARE(e.errorCode(), code);
        QCOMPARE(QByteArray(e.errorMessage()), message);
    }
    // Nothing is left standing in a run, holding a lock.
    if (m_db->isOpen())
        QCOMPARE(runningStatements(handle), QStringList());
    // The table is as it was.
    if (m_db->isOpen())
        QCOMPARE(m_db->scalarInt("SELECT count(*) FROM t"), 1);
}

void tst_CppSQLite3::rows()
{
    m_db->execDML("INSERT INTO t VALUES ('2', 'two', 'deux')");
    CppSQLite3Query q = m_db->query("SELECT * FROM t ORDER BY a");
    // The query has not been walked yet, but its statement is no longer running: the rows were all
    // fetched by query(), and no read lock stays while the caller goes through them.
    QCOMPARE(runningStatements(m_db->handle()), QStringList());
    QCOMPARE(q.columnCount(), 3);
    QCOMPARE(q.columnIndex("b"), 1);
    QStringList seen;
    // A new query already stands on its first row, so eof() is asked first and nextRow() only
    // after a row has been used. Starting with nextRow() would skip 'one'.
    for (bool more = !q.eof(); more; more = q.nextRow())
        seen << QString::fromUtf8(q.stringValue(1, "")) + QLatin1Char('/') + QString::fromUtf8(q.stringValue(2, "<null>"));
    QCOMPARE(seen, (QStringList{"one/<null>", "two/deux"}));
    QCOMPARE(q.eof(), true);
    // Past the last row every field reads as NULL, and it stays there.
    QCOMPARE(q.columnType(1), SQLITE_NULL);
    QCOMPARE(q.nextRow(), false);

    CppSQLite3Query none = m_db->query("SELECT * FROM t WHERE a = 'x'");
    QCOMPARE(none.eof(), true);
    // The columns are known even when no row was found.
    QCOMPARE(none.columnCount(), 3);

    // A change statement run as a query stands at the end.
    CppSQLite3Query change = m_db->query("UPDATE t SET b = 'uno' WHERE a = '1'");
    // The update was carried out by query() itself; nobody has to step through the result for it
    // to happen.
    QCOMPARE(change.eof(), true);
    QCOMPARE(m_db->scalarInt("SELECT count(*) FROM t WHERE b = 'uno'"), 1);
}

void tst_CppSQLite3::stringValueOfNull()
{
    CppSQLite3Query row = m_db->query("SELECT * FROM t");
    const char* fallback = "<null>";
    QCOMPARE(row.columnType(2), SQLITE_NULL);
    // The fallback is given back for a NULL field, so a caller can tell it from an empty text.
    QCOMPARE(row.stringValue(2, fallback), fallback);
    // A null fallback is allowed and comes back as null.
    QCOMPARE(row.stringValue(2, nullptr), static_cast<const char*>(nullptr));
    QCOMPARE(row.stringLength(2), 0);
}

void tst_CppSQLite3::scalarAndTable()
{
    QCOMPARE(m_db->scalarInt("SELECT 42"), 42);
    QVERIFY(m_db->hasTable("t"));
    // The name must match as a whole; "t" is only the beginning of "test".
    QVERIFY(!m_db->hasTable("test"));
    // The name is a value, not part of the statement.
    QVERIFY(!m_db->hasTable("x' OR '1'='1"));
    // The return value is the number of rows changed, and changing none is a success with 0.
    QCOMPARE(m_db->execDML("INSERT INTO t VALUES ('2', 'two', NULL), ('3', 'three', NULL)"), 2);
    QCOMPARE(m_db->execDML("DELETE FROM t WHERE a = 'none'"), 0);
    QCOMPARE(runningStatements(m_db->handle()), QStringList());
}

void tst_CppSQLite3::queryMoveHandsOverRows()
{
    CppSQLite3Query source = m_db->query("SELECT * FROM t");
    CppSQLite3Query target(std::move(source));
    QVERIFY(!target.eof());
    // After the move the source is like a default-constructed query, so using it throws instead of
    // showing rows that now belong to the target.
    QVERIFY_EXCEPTION_THROWN(source.eof(), CppSQLite3Exception);

    CppSQLite3Query other = m_db->query("SELECT b FROM t");
    // The target already holds a result with three columns, which the assignment has to replace;
    // the single column checked below comes from the new one.
    target = std::move(other);
    QVERIFY_EXCEPTION_THROWN(other.eof(), CppSQLite3Exception);
    QCOMPARE(target.columnCount(), 1);
    QCOMPARE(QByteArray(target.stringValue(target.columnIndex("b"), "")), QByteArray("one"));

    // clear() leads back to the state without a result, not to an empty result at its end.
    target.clear();
    QVERIFY_EXCEPTION_THROWN(target.eof(), CppSQLite3Exception);
}

void tst_CppSQLite3::boundTextIsTakenWhole_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("quote") << "x' OR '1'='1";
    // Three units with a zero in the middle; code that stops at a terminator would store just "a".
    QTest::newRow("nul-inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("nul-only") << QString(QChar(0));
    // Must arrive as an empty text. Bound as NULL it would not be found, since b = NULL is true
    // for no row.
    QTest::newRow("empty") << "";
    // One character, but two UTF-16 units going in and four UTF-8 bytes coming out, so a mix-up of
    // the length units shows here.
    QTest::newRow("surrogate-pair") << QString::fromUtf8("\xf0\x9f\x93\x84");
    QTest::newRow("question-mark") << "?";
}

// A bound value is data: it reaches the table whole, whatever it holds.
void tst_CppSQLite3::boundTextIsTakenWhole()
{
    QFETCH(QString, text);

    {
        CppSQLite3Statement insert = m_db->statement("INSERT INTO t VALUES ('2', ?, 'c')");
        // Written as UTF-16 with the length in units and looked up below as UTF-8 with the length
        // in bytes. The row is found only if both ways of binding give the same value.
        insert.bindText16(1, reinterpret_cast<const char16_t*>(text.utf16()), text.size());
        QCOMPARE(insert.execDML(), 1);
    }
    CppSQLite3Statement select = m_db->statement("SELECT b FROM t WHERE b = ?");
    const QByteArray utf8 = text.toUtf8();
    select.bindText(1, utf8.constData(), utf8.size());
    CppSQLite3Query q = select.query();
    QVERIFY2(!q.eof(), "the value is not found as it was bound");
    // Built with the stored length, because the pointer alone would end the value at its first
    // zero byte.
    QCOMPARE(QByteArray(q.stringValue(0, "<null>"), q.stringLength(0)), utf8);
    QCOMPARE(m_db->scalarInt("SELECT count(*) FROM t"), 2);
}

void tst_CppSQLite3::statementsAreKept()
{
    sqlite3* handle = m_db->handle();
    const int before = pendingStatements(handle);
    // Three runs of one text, the last repeating the first value. Statement and query end with
    // each turn of the loop, which frees the statement for the next turn.
    for (const char* a : {"1", "2", "1"}) {
        CppSQLite3Statement s = m_db->statement("SELECT b FROM t WHERE a = ?");
        // A length of -1 means up to the terminator.
        s.bindText(1, a, -1);
        const CppSQLite3Query q = s.query();
        QCOMPARE(q.eof(), QByteArray(a) != "1");
    }
    // Three runs added one prepared statement, not three.
    QCOMPARE(pendingStatements(handle), before + 1);

    sqlite3_stmt* kept = nullptr;
    for (sqlite3_stmt* s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s)) {
        if (QByteArray(sqlite3_sql(s)) == "SELECT b FROM t WHERE a = ?")
            kept = s;
    }
    QVERIFY2(kept, "the statement is not among the connection's statements");
    QVERIFY2(!sqlite3_stmt_busy(kept), "the kept statement was not reset");
    // SQLite writes the bound values into this text, so it shows whether the last value, '1',
    // still hangs on the kept statement. An unbound parameter is written as NULL.
    char* expanded = sqlite3_expanded_sql(kept);
    const QByteArray unbound(expanded);
    // The text belongs to SQLite's allocator and is released there, after it has been copied.
    sqlite3_free(expanded);
    QCOMPARE(unbound, QByteArray("SELECT b FROM t WHERE a = NULL"));
}

void tst_CppSQLite3::sameTextInsideItsOwnRun()
{
    const char* sql = "SELECT b FROM t WHERE a = ?";
    // Holds the kept statement of this text while the same text is asked for again. If both shared
    // one, the inner value "2" would replace the outer "1" and the outer query would find no row.
    CppSQLite3Statement outer = m_db->statement(sql);
    outer.bindText(1, "1", 1);
    {
        // The kept one is taken: this run gets one of its own.
        CppSQLite3Statement inner = m_db->statement(sql);
        inner.bindText(1, "2", 1);
        QVERIFY(inner.query().eof());
    }
    const CppSQLite3Query q = outer.query();
    QVERIFY(!q.eof());
    QCOMPARE(QByteArray(q.stringValue(0, "")), QByteArray("one"));
}

void tst_CppSQLite3::keptStatementsAreBounded()
{
    sqlite3* handle = m_db->handle();
    // Ten texts over the limit, all different because each selects another number, so none can
    // reuse the statement of an earlier one.
    const int texts = int(CppSQLite3DB::MaxKeptStatements) + 10;
    for (int i = 0; i < texts; ++i)
        QCOMPARE(m_db->scalarInt(QByteArray("SELECT ").append(QByteArray::number(i)).constData()), i);
    // Exactly the limit: the statements left by init() count as well, and the ones pushed out were
    // finalized, not just forgotten.
    QCOMPARE(pendingStatements(handle), int(CppSQLite3DB::MaxKeptStatements));
}

void tst_CppSQLite3::keptStatementSeesSchemaChanges()
{
    // Leaves a kept statement behind that was prepared for three columns.
    QCOMPARE(m_db->query("SELECT * FROM t").columnCount(), 3);
    sqlite3* other = nullptr;
    // The change comes from a connection the wrapper knows nothing of, so the wrapper cannot drop
    // its kept statements on its own account.
    QCOMPARE(sqlite3_open16(m_dir->filePath(QStringLiteral("t.db")).utf16(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "ALTER TABLE t ADD COLUMN d TEXT DEFAULT 'new'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // The same text, so the kept statement is used. SQLite prepares it anew when it is stepped; a
    // column count taken before that step would still be 3.
    const CppSQLite3Query q = m_db->query("SELECT * FROM t");
    QCOMPARE(q.columnCount(), 4);
    QCOMPARE(QByteArray(q.stringValue(q.columnIndex("d"), "")), QByteArray("new"));
}

void tst_CppSQLite3::closeReleasesTheFile()
{
    const QString path = m_dir->filePath(QStringLiteral("t.db"));
    // This call and the next leave kept statements, which close() has to finalize.
    m_db->query("SELECT * FROM t");
    m_db->execDML("UPDATE t SET b = 'x' WHERE a = '1'");
    // Without this check a count that cannot see the descriptor would give 0 below and prove
    // nothing.
    QVERIFY2(openDescriptors(path) > 0, "the test cannot see the connection's descriptor");
    m_db->close();
    // A statement left unfinalized would keep the connection, and the file, open.
    QCOMPARE(openDescriptors(path), 0);
}

void tst_CppSQLite3::reopenPreparesAgain()
{
    // Leaves a kept statement with the same text that is run on the other file below.
    QCOMPARE(m_db->scalarInt("SELECT count(*) FROM t"), 1);
    const QString second = m_dir->filePath(QStringLiteral("second.db"));
    // Opened without a close() in between: open() itself has to let go of the first connection and
    // its statements.
    m_db->open(second.utf16());
    m_db->execDML("CREATE TABLE t (a TEXT)");
    m_db->execDML("INSERT INTO t VALUES ('x'), ('y'), ('z')");
    // Three rows exist only in the second file; the statement kept from the first would count 1.
    QCOMPARE(m_db->scalarInt("SELECT count(*) FROM t"), 3);
    m_db->close();
    m_db->open(m_dir->filePath(QStringLiteral("t.db")).utf16());
    // Back on the first file, whose one row has stayed as it was.
    QCOMPARE(m_db->scalarInt("SELECT count(*) FROM t"), 1);
}

HP_TEST_MAIN(tst_CppSQLite3)
#include "tst_cppsqlite3.moc"
