#include "hptest.h"

#include "dblogcapture.h"
#include "storage/kdb.h"
#include "storage/kdbquery.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

namespace {
// A second connection of the test's own, to look at the file independently.
class Peek
{
public:
    explicit Peek(const QString& path) { sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr); }
    ~Peek() { sqlite3_close(m_db); }
    Q_DISABLE_COPY(Peek)

    QByteArray text(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        QByteArray result = "<error>";
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW)
                result = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            else if (rc == SQLITE_DONE)
                result = "<none>";
        }
        sqlite3_finalize(s);
        return result;
    }
    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
};

bool makeDatabase(const QString& path, int rows)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, "CREATE TABLE old (a TEXT, b TEXT); BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < rows; ++i) {
        char* sql = sqlite3_mprintf("INSERT INTO old VALUES ('%d', '%0200d')", i, i);
        ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_free(sql);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

bool truncateFile(const QString& path, qint64 size)
{
    QFile f(path);
    return f.resize(size);
}

const QString syntaxErrorLine =
    QStringLiteral("KDB::_tryExecDML failed!, errCode=1, errMsg=SQLITE_ERROR[1]: near \"TABL\": syntax error");
const QString notOpenQueryLine =
    QStringLiteral("KDB::execQuery failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Database not open");
const QString emptyQueryLine =
    QStringLiteral("KDBQuery::eof() failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
const QString notOpenDmlLine =
    QStringLiteral("KDB::_tryExecDML failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Database not open");
} // namespace

class tst_KDB : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void open_data();
    void open();
    void openFailureLeavesClosed();
    void changeFailureIsRetriedOnce();
    void changesMatchingNoRow_data();
    void changesMatchingNoRow();
    void placeholdersFilledOnce_data();
    void placeholdersFilledOnce();
    void failedQuery();
    void closedDatabase();
    void emptyQueryIsAtEnd();
    void getStringField_data();
    void getStringField();
    void longMessageIsCut();

private:
    bool openFresh();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void tst_KDB::init()
{
    KDB::instance()->close();
    m_dir.reset(new QTemporaryDir(hptest::rootDir() + QStringLiteral("/kdb-XXXXXX")));
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("homepage.db"));
}

void tst_KDB::cleanup()
{
    KDB::instance()->close();
    m_dir.reset();
}

bool tst_KDB::openFresh()
{
    return KDB::instance()->open(m_path)
           && KDB::instance()->createTable(QStringLiteral("t"), QStringLiteral("a TEXT, b TEXT"))
           && KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), QStringLiteral("'1','one'"))
           && KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), QStringLiteral("'2','two'"));
}

void tst_KDB::open_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("keepsOld");

    QTest::newRow("missing-file") << "missing" << false;
    QTest::newRow("intact-database") << "none" << true;
    QTest::newRow("empty-file") << "empty" << false;
    QTest::newRow("text-file") << "text" << false;
    QTest::newRow("truncated-header") << "truncated-header" << false;
    QTest::newRow("truncated-half") << "truncated-half" << false;
}

void tst_KDB::open()
{
    QFETCH(QString, damage);
    QFETCH(bool, keepsOld);

    if (damage == QLatin1String("text")) {
        QVERIFY(hptest::writeFile(m_path, "these are notes, not a database\n"));
    } else if (damage == QLatin1String("empty")) {
        QVERIFY(hptest::writeFile(m_path, QByteArray()));
    } else if (damage != QLatin1String("missing")) {
        QVERIFY(makeDatabase(m_path, 500));
        if (damage == QLatin1String("truncated-header"))
            QVERIFY(truncateFile(m_path, 10));
        else if (damage == QLatin1String("truncated-half"))
            QVERIFY(truncateFile(m_path, QFileInfo(m_path).size() / 2));
    }

    DbLogCapture log;
    QVERIFY(KDB::instance()->open(m_path));
    QVERIFY(QFile::exists(m_path));
    // Recognising a damaged file is not a failure worth a line.
    QCOMPARE(log.takeLines(), QStringList());

    bool exists = !keepsOld;
    QVERIFY(KDB::instance()->isTableExist(QStringLiteral("old"), exists));
    QCOMPARE(exists, keepsOld);
    QVERIFY(KDB::instance()->createTable(QStringLiteral("fresh"), QStringLiteral("a TEXT")));
    QVERIFY(hptest::readFile(m_path).startsWith(QByteArray("SQLite format 3", 16)));
    if (!keepsOld) {
        Peek peek(m_path);
        QCOMPARE(peek.text("PRAGMA encoding"), QByteArray("UTF-16le"));
    }
}

void tst_KDB::openFailureLeavesClosed()
{
    const QString path = m_dir->filePath(QStringLiteral("no-such-folder/homepage.db"));
    DbLogCapture log;
    QVERIFY(!KDB::instance()->open(path));
    QCOMPARE(log.takeLines(),
             QStringList{QStringLiteral("KDB::init failed!, errCode=14, errMsg=SQLITE_CANTOPEN[14]: unable to open database file")});
    QVERIFY(!QFile::exists(path));

    // Tried again later, the opening succeeds.
    QVERIFY(KDB::instance()->open(m_path));
    bool exists = true;
    QVERIFY(KDB::instance()->isTableExist(QStringLiteral("t"), exists));
    QVERIFY(!exists);
}

void tst_KDB::changeFailureIsRetriedOnce()
{
    QVERIFY(openFresh());
    DbLogCapture log;
    QVERIFY(!KDB::instance()->execDML(QStringLiteral("CREATE TABL x (a)")));
    QCOMPARE(log.takeLines(), (QStringList{syntaxErrorLine, syntaxErrorLine}));

    QVERIFY(!KDB::instance()->_tryExecDML(QStringLiteral("CREATE TABL x (a)")));
    QCOMPARE(log.takeLines(), QStringList{syntaxErrorLine});
}

void tst_KDB::changesMatchingNoRow_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("rowsAfter");

    QTest::newRow("update-no-match") << "update" << "a='3'" << QByteArray("1=one,2=two");
    QTest::newRow("delete-no-match") << "delete" << "a='3'" << QByteArray("1=one,2=two");
    QTest::newRow("update-one") << "update" << "a='2'" << QByteArray("1=one,2=new");
    QTest::newRow("delete-one") << "delete" << "a='2'" << QByteArray("1=one");
    QTest::newRow("update-empty-condition") << "update" << "" << QByteArray("1=new,2=new");
    QTest::newRow("delete-empty-condition") << "delete" << "" << QByteArray("<none>");
}

void tst_KDB::changesMatchingNoRow()
{
    QFETCH(QString, operation);
    QFETCH(QString, where);
    QFETCH(QByteArray, rowsAfter);

    QVERIFY(openFresh());
    DbLogCapture log;
    const bool ok = operation == QLatin1String("update")
                        ? KDB::instance()->update(QStringLiteral("t"), QStringLiteral("b='new'"), where)
                        : KDB::instance()->remove(QStringLiteral("t"), where);
    QVERIFY(ok);
    QCOMPARE(log.takeLines(), QStringList());
    Peek peek(m_path);
    QCOMPARE(peek.text("SELECT group_concat(a || '=' || b, ',') FROM (SELECT * FROM t ORDER BY a) HAVING count(*) > 0"),
             rowsAfter);
}

void tst_KDB::placeholdersFilledOnce_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("first") << "%1";
    QTest::newRow("second") << "%2";
    QTest::newRow("third") << "%3";
    QTest::newRow("all") << "%3 %2 %1 %4";
    QTest::newRow("percent") << "100% %";
}

void tst_KDB::placeholdersFilledOnce()
{
    QFETCH(QString, value);

    QVERIFY(openFresh());
    const QString literal = QLatin1Char('\'') + KDB::escapeText(value) + QLatin1Char('\'');
    QVERIFY(KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b"), QStringLiteral("'3',") + literal));
    KDBQuery inserted;
    QVERIFY(KDB::instance()->queryOne(QStringLiteral("t"), inserted, QStringLiteral("b=") + literal, QString()));
    QVERIFY(!inserted.eof());
    QCOMPARE(inserted.getStringField(QStringLiteral("a")), QStringLiteral("3"));

    QVERIFY(KDB::instance()->update(QStringLiteral("t"), QStringLiteral("b=") + literal, QStringLiteral("a='1'")));
    KDBQuery updated;
    QVERIFY(KDB::instance()->queryOne(QStringLiteral("t"), updated, QStringLiteral("a='1'"), QString()));
    QCOMPARE(updated.getStringField(QStringLiteral("b")), value);

    QVERIFY(KDB::instance()->remove(QStringLiteral("t"), QStringLiteral("b=") + literal));
    Peek peek(m_path);
    QCOMPARE(peek.text("SELECT group_concat(a) FROM t"), QByteArray("2"));
}

void tst_KDB::failedQuery()
{
    QVERIFY(openFresh());
    KDBQuery result;
    QVERIFY(KDB::instance()->queryOne(QStringLiteral("t"), result, QStringLiteral("a='2'"), QString()));

    DbLogCapture log;
    QVERIFY(!KDB::instance()->query(QStringLiteral("missing"), result, QString(), QString()));
    // The legacy prepare interface gives no description.
    QCOMPARE(log.takeLines(), QStringList{QStringLiteral("KDB::execQuery failed!, errCode=1, errMsg=SQLITE_ERROR[1]: ")});
    // The earlier result is left as it was.
    QVERIFY(!result.eof());
    QCOMPARE(result.getStringField(QStringLiteral("b")), QStringLiteral("two"));
}

void tst_KDB::closedDatabase()
{
    QVERIFY(openFresh());
    KDB::instance()->close();

    DbLogCapture log;
    KDBQuery result;
    QVERIFY(!KDB::instance()->queryOne(QStringLiteral("t"), result, QString(), QString()));
    // The result still holds no statement.
    QVERIFY(result.eof());
    QCOMPARE(log.takeLines(), (QStringList{notOpenQueryLine, emptyQueryLine}));

    bool exists = true;
    QVERIFY(!KDB::instance()->isTableExist(QStringLiteral("t"), exists));
    QVERIFY(!exists);
    QCOMPARE(log.takeLines(),
             QStringList{QStringLiteral("KDB::isTableExist failed!, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Database not open")});

    QVERIFY(!KDB::instance()->remove(QStringLiteral("t"), QString()));
    QCOMPARE(log.takeLines(), (QStringList{notOpenDmlLine, notOpenDmlLine}));

    QVERIFY(KDB::instance()->open(m_path));
    Peek peek(m_path);
    QCOMPARE(peek.text("SELECT count(*) FROM t"), QByteArray("2"));
}

void tst_KDB::emptyQueryIsAtEnd()
{
    DbLogCapture log;
    KDBQuery empty;
    QVERIFY(empty.eof());
    QCOMPARE(log.takeLines(), QStringList{emptyQueryLine});

    QVERIFY(openFresh());
    KDBQuery none;
    QVERIFY(KDB::instance()->queryOne(QStringLiteral("t"), none, QStringLiteral("a='9'"), QString()));
    QVERIFY(none.eof());
    QCOMPARE(log.takeLines(), QStringList());
}

void tst_KDB::getStringField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("logLine");

    const QString missing =
        QStringLiteral("KDBQuery::getStringField failed!, fieldName=%1, errCode=1000, errMsg=CPPSQLITE_ERROR[1000]: Invalid field name requested");
    QTest::newRow("text") << "b" << QString::fromUtf8("шаблон 模板") << QString();
    QTest::newRow("null") << "c" << "<null>" << QString();
    QTest::newRow("missing") << "nosuch" << "<null>" << missing.arg(QStringLiteral("nosuch"));
    QTest::newRow("other-case") << "B" << "<null>" << missing.arg(QStringLiteral("B"));
    QTest::newRow("non-ascii-name") << QString::fromUtf8("é") << "<null>" << missing.arg(QString::fromUtf8("é"));
}

void tst_KDB::getStringField()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, logLine);

    QVERIFY(KDB::instance()->open(m_path));
    QVERIFY(KDB::instance()->createTable(QStringLiteral("t"), QStringLiteral("a TEXT, b TEXT, c TEXT")));
    QVERIFY(KDB::instance()->insert(QStringLiteral("t"), QStringLiteral("a,b,c"),
                                    QStringLiteral("'1','%1',NULL").arg(QString::fromUtf8("шаблон 模板"))));
    KDBQuery row;
    QVERIFY(KDB::instance()->queryOne(QStringLiteral("t"), row, QString(), QString()));

    DbLogCapture log;
    QCOMPARE(row.getStringField(field, QStringLiteral("<null>")), value);
    QCOMPARE(log.takeLines(), logLine.isEmpty() ? QStringList() : QStringList{logLine});
}

void tst_KDB::longMessageIsCut()
{
    QVERIFY(openFresh());
    const QString token = QString(3000, QLatin1Char('x'));
    DbLogCapture log;
    QVERIFY(!KDB::instance()->_tryExecDML(token));
    const QStringList lines = log.takeLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("KDB::_tryExecDML failed!, errCode=1, errMsg=SQLITE_ERROR[1]: near \"xxx")));
    QCOMPARE(lines.first().size(), 1022);
}

HP_TEST_MAIN(tst_KDB)
#include "tst_kdb.moc"
