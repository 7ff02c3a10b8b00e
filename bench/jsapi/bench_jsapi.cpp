// The page API's cost, each against a baseline measured in the same run.
// Prints rates, ratios and targets; never fails on time.

#include "hptest.h"

#include "config/khomepagesettings.h"
#include "download/kdownloader.h"
#include "download/kdownloadrecords.h"
#include "jsapi/khomepagejsapi.h"
#include "plugin/khomepage.h"
#include "storage/kdb.h"
#include "storage/klocalstorage.h"

#include <QElapsedTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kEntries = 10000;
constexpr int kGets = 10000;
constexpr int kSets = 1000;

void report(const char* what, double value, const char* unit, const char* target)
{
    std::printf("%-44s %12.3f %-8s %s\n", what, value, unit, target);
    std::fflush(stdout);
}

} // namespace

class bench_JsApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void localstorageGet();
    void localstorageSet();
    void lists();

private:
    double scriptSeconds(const QString& script);

    std::unique_ptr<QWebView> m_view;
    std::unique_ptr<KHomePageJSApi> m_api;
    sqlite3* m_db = nullptr;
};

void bench_JsApi::initTestCase()
{
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[1033]\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/bench.html"), "<html><body>bench</body></html>"));
    QVERIFY(KDB::instance()->open(homepageDbPath()));
    QVERIFY(KLocalStorage::instance()->ensureTable());

    // The store's entries, written in one transaction beside the facade's connection.
    QCOMPARE(sqlite3_open(homepageDbPath().toUtf8().constData(), &m_db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray value = QByteArray("value number ").append(QByteArray::number(i)).toHex();
        const QByteArray sql = "INSERT INTO localstorage_hex (key,value,stamp) VALUES ('k" + QByteArray::number(i)
                               + "','" + value + "','20240101')";
        QCOMPARE(sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    QCOMPARE(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

    m_view.reset(new QWebView);
    m_api.reset(new KHomePageJSApi(m_view.get(), KHomepage::instance()));
    QSignalSpy done(m_view.get(), &QWebView::loadFinished);
    m_view->load(QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/bench.html")));
    QVERIFY(hptest::waitForSignal(done));
    QCOMPARE(m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof homepageapi")).toString(),
             QStringLiteral("object"));
}

void bench_JsApi::cleanupTestCase()
{
    m_api.reset();
    m_view.reset();
    sqlite3_close(m_db);
}

double bench_JsApi::scriptSeconds(const QString& script)
{
    QElapsedTimer t;
    t.start();
    const QVariant ok = m_view->page()->mainFrame()->evaluateJavaScript(script);
    const double s = t.nsecsElapsed() / 1e9;
    if (!ok.toBool())
        qWarning("benchmark script failed: %s", qPrintable(script.left(80)));
    return s;
}

void bench_JsApi::localstorageGet()
{
    const double api = scriptSeconds(QStringLiteral(
        "(function(){ var ok = true; for (var i = 0; i < %1; ++i) {"
        " ok = homepageapi.localstorageGet('k' + ((i * 7919) % %2)) !== '[]' && ok; } return ok; })()")
                                         .arg(kGets)
                                         .arg(kEntries));

    QElapsedTimer t;
    t.start();
    int found = 0;
    char sql[160];
    for (int i = 0; i < kGets; ++i) {
        std::snprintf(sql, sizeof sql, "SELECT * FROM localstorage_hex WHERE key='k%d'   LIMIT 1",
                      (i * 7919) % kEntries);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            found += sqlite3_column_text(stmt, 1) && sqlite3_column_text(stmt, 2);
        }
        sqlite3_finalize(stmt);
    }
    const double base = t.nsecsElapsed() / 1e9;
    QCOMPARE(found, kGets);

    report("localstorageGet from script, calls/s", kGets / api, "", "");
    report("SELECT prepare/step/finalize, calls/s", kGets / base, "", "");
    report("localstorageGet rate / baseline rate", base / api, "x", "target >= 0.5x");
}

void bench_JsApi::localstorageSet()
{
    const double api = scriptSeconds(QStringLiteral(
        "(function(){ var ok = true; for (var i = 0; i < %1; ++i) {"
        " ok = homepageapi.localstorageSet('k' + i, 'changed ' + i, '20240202') && ok; } return ok; })()")
                                         .arg(kSets));

    QElapsedTimer t;
    t.start();
    int failed = 0;
    for (int i = 0; i < kSets; ++i) {
        const QByteArray sql = "UPDATE localstorage_hex SET value='"
                               + QByteArray("again ").append(QByteArray::number(i)).toHex()
                               + "',stamp='20240303' WHERE key='k" + QByteArray::number(i) + "'";
        failed += sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK;
    }
    const double base = t.nsecsElapsed() / 1e9;
    QCOMPARE(failed, 0);

    report("localstorageSet from script, calls/s", kSets / api, "", "");
    report("UPDATE through sqlite3_exec, calls/s", kSets / base, "", "");
    report("localstorageSet rate / baseline rate", base / api, "x", "target >= 0.8x");
}

void bench_JsApi::lists()
{
    KDownloadRecords* records = KHomepage::instance()->downloader()->records();
    const QString folder = hptest::rootDir() + QStringLiteral("/templates/");
    auto addTasks = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            records->addTask({nullptr, folder + QStringLiteral("t%1.docx").arg(i), QString(), QString::number(i), i % 100});
    };
    for (int i = 0; i < KDownloadRecords::MaxDisplay; ++i)
        records->addDisplay({QString::number(i * 31), folder + QStringLiteral("t%1.docx").arg(i * 31)});

    constexpr int calls = 200;
    const QString down = QStringLiteral("(function(){ var n = 0; for (var i = 0; i < %1; ++i)"
                                        " n += homepageapi.GetDownList(1024).length; return n > 0; })()")
                             .arg(calls);
    addTasks(0, 128);
    const double down128 = scriptSeconds(down) / calls;
    addTasks(128, 1024);
    const double down1024 = scriptSeconds(down) / calls;
    const double display = scriptSeconds(QStringLiteral("(function(){ var n = 0; for (var i = 0; i < %1; ++i)"
                                                        " n += homepageapi.GetDisplayList(32).length; return n > 0; })()")
                                             .arg(calls))
                           / calls;

    report("GetDownList(1024), 128 tasks, per call", down128 * 1e6, "us", "");
    report("GetDownList(1024), 1024 tasks, per call", down1024 * 1e6, "us", "");
    report("GetDisplayList(32), 1024 tasks, per call", display * 1e6, "us", "");
    report("GetDownList 1024 tasks / 128 tasks", down1024 / down128, "x", "target <= 10x (linear: 8x)");
}

HP_TEST_MAIN(bench_JsApi)
#include "bench_jsapi.moc"
