#include "hptest.h"

#include "storage/cppsqlite3db.h"
#include "storage/cppsqlite3exception.h"
#include "storage/cppsqlite3query.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <memory>

using DbOperation = std::function<void(CppSQLite3DB&)>;
Q_DECLARE_METATYPE(DbOperation)

namespace {
// Statements the connection has prepared and not yet finalized.
int pendingStatements(sqlite3* db)
{
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        ++n;
    return n;
}
} // namespace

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
    void firstRow();
    void stringValueOfNull();
    void scalarAndTable();
    void queryMoveHandsOverStatement();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    CppSQLite3DB* m_db = nullptr;
    std::unique_ptr<CppSQLite3DB> m_owner;
};

void tst_CppSQLite3::init()
{
    m_dir.reset(new QTemporaryDir(hptest::rootDir() + QStringLiteral("/wrapper-XXXXXX")));
    QVERIFY(m_dir->isValid());
    m_owner.reset(new CppSQLite3DB);
    m_db = m_owner.get();
    m_db->open(m_dir->filePath(QStringLiteral("t.db")).utf16());
    m_db->execDML("CREATE TABLE t (a TEXT PRIMARY KEY, b TEXT, c TEXT)");
    m_db->execDML("INSERT INTO t VALUES ('1', 'one', NULL)");
}

void tst_CppSQLite3::cleanup()
{
    m_owner.reset();
    m_dir.reset();
}

void tst_CppSQLite3::codeNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("name");
    // The names are those of SQLite's own header.
#define HP_CODE(c) QTest::newRow(#c) << int(c) << QByteArray(#c)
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
    QTest::newRow("wrapper") << 1000 << QByteArray("CPPSQLITE_ERROR");
    QTest::newRow("not-a-database") << int(SQLITE_NOTADB) << QByteArray("UNKNOWN_ERROR");
    QTest::newRow("notice") << int(SQLITE_NOTICE) << QByteArray("UNKNOWN_ERROR");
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
    QTest::newRow("null-detail") << 1 << QByteArray() << true << false << QByteArray("SQLITE_ERROR[1]: ");
    QTest::newRow("sqlite-allocated") << 19 << QByteArray("UNIQUE constraint failed") << false << true
                                      << QByteArray("SQLITE_CONSTRAINT[19]: UNIQUE constraint failed");
    QTest::newRow("unknown-code") << 26 << QByteArray("file is not a database") << false << false
                                  << QByteArray("UNKNOWN_ERROR[26]: file is not a database");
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

    const char* d = nullDetail ? nullptr : detail.constData();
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
    QVERIFY(copy.errorMessage() != original->errorMessage());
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
    QTest::newRow("not-open") << DbOperation([](CppSQLite3DB& db) {
        db.close();
        db.query("SELECT * FROM t");
    }) << 1000 << wrapper + "Database not open";
    QTest::newRow("exec-not-open") << DbOperation([](CppSQLite3DB& db) {
        db.close();
        db.execDML("DELETE FROM t");
    }) << 1000 << wrapper + "Database not open";
    QTest::newRow("prepare-has-no-detail") << DbOperation([](CppSQLite3DB& db) { db.query("SELEC 1"); })
                                           << 1 << QByteArray("SQLITE_ERROR[1]: ");
    // The legacy prepare interface: the step says "error", finalize says which.
    QTest::newRow("step-code-from-finalize")
        << DbOperation([](CppSQLite3DB& db) { db.query("INSERT INTO t VALUES ('1', 'again', NULL)"); }) << 19
        << QByteArray("SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.a");
    QTest::newRow("exec-detail") << DbOperation([](CppSQLite3DB& db) { db.execDML("DELET FROM t"); }) << 1
                                 << QByteArray("SQLITE_ERROR[1]: near \"DELET\": syntax error");
    QTest::newRow("field-name-missing") << DbOperation([](CppSQLite3DB& db) {
        db.query("SELECT * FROM t").columnIndex("d");
    }) << 1000 << wrapper + "Invalid field name requested";
    QTest::newRow("field-name-case") << DbOperation([](CppSQLite3DB& db) {
        db.query("SELECT * FROM t").columnIndex("A");
    }) << 1000 << wrapper + "Invalid field name requested";
    QTest::newRow("field-name-null") << DbOperation([](CppSQLite3DB& db) {
        db.query("SELECT * FROM t").columnIndex(nullptr);
    }) << 1000 << wrapper + "Invalid field name requested";
    QTest::newRow("field-index-negative") << DbOperation([](CppSQLite3DB& db) {
        db.query("SELECT * FROM t").stringValue(-1, "");
    }) << 1000 << wrapper + "Invalid field index requested";
    QTest::newRow("field-index-past-end") << DbOperation([](CppSQLite3DB& db) {
        db.query("SELECT * FROM t").columnType(3);
    }) << 1000 << wrapper + "Invalid field index requested";
    QTest::newRow("no-statement") << DbOperation([](CppSQLite3DB&) { CppSQLite3Query().eof(); }) << 1000
                                  << wrapper + "Null Virtual Machine pointer";
    QTest::newRow("no-statement-column") << DbOperation([](CppSQLite3DB&) {
        CppSQLite3Query().columnIndex("a");
    }) << 1000 << wrapper + "Null Virtual Machine pointer";
    QTest::newRow("scalar-no-row") << DbOperation([](CppSQLite3DB& db) {
        db.scalarInt("SELECT a FROM t WHERE 0");
    }) << 1000 << wrapper + "Invalid scalar query";
    QTest::newRow("scalar-no-column") << DbOperation([](CppSQLite3DB& db) {
        db.scalarInt("DELETE FROM t WHERE 0");
    }) << 1000 << wrapper + "Invalid scalar query";
}

void tst_CppSQLite3::errors()
{
    QFETCH(DbOperation, operation);
    QFETCH(int, code);
    QFETCH(QByteArray, message);

    sqlite3* handle = m_db->handle();
    try {
        operation(*m_db);
        QFAIL("no exception");
    } catch (const CppSQLite3Exception& e) {
        QCOMPARE(e.errorCode(), code);
        QCOMPARE(QByteArray(e.errorMessage()), message);
    }
    if (m_db->isOpen())
        QCOMPARE(pendingStatements(handle), 0);
}

void tst_CppSQLite3::firstRow()
{
    CppSQLite3Query row = m_db->query("SELECT * FROM t");
    QVERIFY(!row.eof());
    QCOMPARE(row.columnCount(), 3);
    QCOMPARE(row.columnIndex("b"), 1);
    QCOMPARE(QByteArray(row.stringValue(1, "")), QByteArray("one"));

    CppSQLite3Query none = m_db->query("SELECT * FROM t WHERE a = 'x'");
    QVERIFY(none.eof());
    QCOMPARE(none.columnCount(), 3);

    // A change statement run as a query stands at the end.
    CppSQLite3Query change = m_db->query("UPDATE t SET b = 'uno'");
    QVERIFY(change.eof());
    QCOMPARE(m_db->scalarInt("SELECT count(*) FROM t WHERE b = 'uno'"), 1);
}

void tst_CppSQLite3::stringValueOfNull()
{
    CppSQLite3Query row = m_db->query("SELECT * FROM t");
    const char* fallback = "<null>";
    QCOMPARE(row.columnType(2), SQLITE_NULL);
    QCOMPARE(row.stringValue(2, fallback), fallback);
    QCOMPARE(row.stringValue(2, nullptr), static_cast<const char*>(nullptr));
}

void tst_CppSQLite3::scalarAndTable()
{
    QCOMPARE(m_db->scalarInt("SELECT 42"), 42);
    QVERIFY(m_db->hasTable("t"));
    QVERIFY(!m_db->hasTable("test"));
    QCOMPARE(m_db->execDML("INSERT INTO t VALUES ('2', 'two', NULL), ('3', 'three', NULL)"), 2);
    QCOMPARE(m_db->execDML("DELETE FROM t WHERE a = 'none'"), 0);
    QCOMPARE(pendingStatements(m_db->handle()), 0);
}

void tst_CppSQLite3::queryMoveHandsOverStatement()
{
    sqlite3* handle = m_db->handle();
    CppSQLite3Query source = m_db->query("SELECT * FROM t");
    CppSQLite3Query target(std::move(source));
    QVERIFY(!target.eof());
    QVERIFY_EXCEPTION_THROWN(source.eof(), CppSQLite3Exception);
    QCOMPARE(pendingStatements(handle), 1);

    // Assignment finalizes the statement the target held.
    CppSQLite3Query other = m_db->query("SELECT b FROM t");
    QCOMPARE(pendingStatements(handle), 2);
    target = std::move(other);
    QCOMPARE(pendingStatements(handle), 1);
    QCOMPARE(QByteArray(target.stringValue(target.columnIndex("b"), "")), QByteArray("one"));

    target.finalize();
    QCOMPARE(pendingStatements(handle), 0);
    target.finalize();
    QVERIFY_EXCEPTION_THROWN(target.eof(), CppSQLite3Exception);
}

HP_TEST_MAIN(tst_CppSQLite3)
#include "tst_cppsqlite3.moc"
