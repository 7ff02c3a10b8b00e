#include "hptest.h"

#include "config/khomepagesettings.h"
#include "plugin/khomepagestartup.h"
#include "storage/klocalstorage.h"

#include <QDir>

#include <sqlite3.h>

namespace {
// The tables of the store at path, read beside the plugin's connection.
QStringList tablesOf(const QString& path)
{
    QStringList names;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &stmt,
                              nullptr)
               == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return names;
}

bool runSql(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK
                    && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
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
};

void tst_LocalStore::opens_data()
{
    QTest::addColumn<QByteArray>("earlier"); // SQL of a store an earlier run left; empty: no store yet
    QTest::addColumn<QString>("keptKey");

    QTest::newRow("new-profile") << QByteArray() << QString();
    QTest::newRow("store-without-files-table")
        << QByteArray("CREATE TABLE localstorage_hex (key TEXT PRIMARY KEY COLLATE NOCASE NOT NULL,"
                      " value TEXT NOT NULL , stamp TEXT NOT NULL);"
                      "INSERT INTO localstorage_hex VALUES ('kept','6b657074','20240101');")
        << QStringLiteral("kept");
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
    QVERIFY2(KLocalStorage::instance()->add(QStringLiteral("new"), QStringLiteral("entry"), QStringLiteral("1")),
             "the opened store takes no entry");
    QVERIFY(KLocalStorage::instance()->get(QStringLiteral("new"), value, stamp));
    QCOMPARE(value, QStringLiteral("entry"));
}

void tst_LocalStore::storePathTaken()
{
    HP_RUN_IN_CHILD(QProcessEnvironment());
    // A folder where the store's file belongs.
    QVERIFY(QDir().mkpath(homepageDbPath()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^KDB::init failed")));
    QVERIFY2(!openLocalStore(), "a store opened where a folder stands");
}

HP_TEST_MAIN(tst_LocalStore)
#include "tst_localstore.moc"
