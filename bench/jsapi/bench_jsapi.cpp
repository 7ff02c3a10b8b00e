// The page API's calls from script, against the floor of such a call: an
// object of our own in the same page, called the same way, whose methods
// do the least the answer needs:
// - localstorageGet/Set: a statement prepared once, through the SQLite C
//   API, answering a text of the same form;
// - GetDisplayList/GetDownList: nothing but answering a text of the same
//   length as the page API's.
// Both sides are warmed up, then run in interleaved rounds; each round gives
// a ratio, printed as min/median/max. Never fails on time.
//   ./bench/bench_jsapi

#include "hpbench.h"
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

#include <memory>

namespace {

const int Rounds = hpbench::rounds(7);
constexpr int GetsPerRound = 2000;
constexpr int SetsPerRound = 300;
constexpr int ListCallsPerRound = 200;

// Gives the form the value column holds, the UTF-8 bytes as lowercase hex: "k1" becomes "6b31".
// Hex digits are ASCII, so fromLatin1 loses nothing.
QString hexOf(const QString& value)
{
    return QString::fromLatin1(value.toUtf8().toHex());
}

} // namespace

// The floor: the same slot signatures as the page API's.
class KBenchFloor : public QObject
{
    Q_OBJECT
public:
    // Borrows db, which has to stay open until this object is gone, and needs localstorage_hex to
    // exist already: a failed prepare leaves its statement null, which ready() reports.
    explicit KBenchFloor(sqlite3* db)
    {
        sqlite3_prepare_v2(db, "SELECT * FROM localstorage_hex WHERE key=? LIMIT 1", -1, &m_select, nullptr);
        sqlite3_prepare_v2(db, "UPDATE localstorage_hex SET value=?,stamp=? WHERE key=?", -1, &m_update, nullptr);
    }
    ~KBenchFloor() override
    {
        sqlite3_finalize(m_select);
        sqlite3_finalize(m_update);
    }
    bool ready() const { return m_select && m_update; }

    QString downText;
    QString displayText;

public slots:
    // Steps the kept statement once and builds the answer from the hex value in column 1 and the
    // stamp in column 2. A row with 76616c and 20240101 answers ['val', '20240101']; a key without
    // a row answers [].
    QVariant localstorageGet(QVariant key)
    {
        const QByteArray k = key.toString().toUtf8();
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes, so k has to
        // live until the step is over. The old pointer stays bound after the call, but the next
        // call binds a new one before it steps.
        sqlite3_bind_text(m_select, 1, k.constData(), k.size(), SQLITE_STATIC);
        QString answer = QStringLiteral("[]");
        if (sqlite3_step(m_select) == SQLITE_ROW) {
            const QByteArray hex(reinterpret_cast<const char*>(sqlite3_column_text(m_select, 1)),
                                 sqlite3_column_bytes(m_select, 1));
            const QString stamp = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_select, 2)),
                                                    sqlite3_column_bytes(m_select, 2));
            answer = QStringLiteral("['") + QString::fromUtf8(QByteArray::fromHex(hex)) + QStringLiteral("', '")
                     + stamp + QStringLiteral("']");
        }
        sqlite3_reset(m_select);
        return answer;
    }

    // Each call is a transaction of its own, since no BEGIN is open on this connection while the
    // scripts run. SQLITE_DONE also comes when no row has the key, so a true answer needs fillTo
    // to have added the rows first.
    QVariant localstorageSet(QVariant key, QVariant value, QVariant stamp)
    {
        const QByteArray k = key.toString().toUtf8();
        const QByteArray v = value.toString().toUtf8().toHex();
        const QByteArray s = stamp.toString().toUtf8();
        sqlite3_bind_text(m_update, 1, v.constData(), v.size(), SQLITE_STATIC);
        sqlite3_bind_text(m_update, 2, s.constData(), s.size(), SQLITE_STATIC);
        sqlite3_bind_text(m_update, 3, k.constData(), k.size(), SQLITE_STATIC);
        const bool done = sqlite3_step(m_update) == SQLITE_DONE;
        sqlite3_reset(m_update);
        return done;
    }

    // The argument is ignored and the text was built beforehand by lists(), so what remains is the
    // way through the bridge and the conversion of the text.
    QVariant GetDownList(QVariant) { return downText; }
    QVariant GetDisplayList(QVariant) { return displayText; }

private:
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_update = nullptr;
};

// Qt Test runs the slots in the order of their declaration, and they share one page and one table.
// The table only grows: the get rows take it to 10^4 and then 10^5 keys, and localstorageSet works
// on what it finds.
class bench_JsApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void localstorageGet_data();
    void localstorageGet();
    void localstorageSet();
    void lists_data();
    void lists();

private:
    bool fillTo(int entries);
    // ms of the script; false in *ok when it did not answer true.
    double scriptMs(const QString& script, bool* ok);
    // Runs the script for the page API ("homepageapi") and the floor
    // ("benchfloor") in interleaved rounds; @object in the script is the
    // object, @first the round's first index.
    hpbench::Rounds compare(const QString& script);

    std::unique_ptr<QWebView> m_view;
    std::unique_ptr<KHomePageJSApi> m_api;
    std::unique_ptr<KBenchFloor> m_floor;
    sqlite3* m_db = nullptr;
    // Rows k0 to k(m_entries - 1) are in the table; fillTo goes on from here.
    int m_entries = 0;
    bool m_scriptsOk = true;
};

void bench_JsApi::initTestCase()
{
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[1033]\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/bench.html"), "<html><body>bench</body></html>"));
    QVERIFY(KDB::instance()->open(homepageDbPath()));
    QVERIFY(KLocalStorage::instance()->ensureTable());
    QCOMPARE(sqlite3_open(homepageDbPath().toUtf8().constData(), &m_db), SQLITE_OK);
    // KDB has its own connection to this file. A statement that meets the other side's lock waits
    // up to 60 seconds instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 60000);
    m_floor.reset(new KBenchFloor(m_db));
    QVERIFY2(m_floor->ready(), sqlite3_errmsg(m_db));

    m_view.reset(new QWebView);
    m_api.reset(new KHomePageJSApi(m_view.get(), KHomepage::instance()));
    QWebFrame* frame = m_view->page()->mainFrame();
    // A new document starts with a cleared window object, which loses what was added to it. The
    // floor is therefore added on this signal, and the connection has to be in place before the
    // load below.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, m_floor.get(),
            [this, frame] { frame->addToJavaScriptWindowObject(QStringLiteral("benchfloor"), m_floor.get()); });
    QSignalSpy done(m_view.get(), &QWebView::loadFinished);
    m_view->load(QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/bench.html")));
    QVERIFY(hptest::waitForSignal(done));
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("typeof homepageapi + typeof benchfloor")).toString(),
             QStringLiteral("objectobject"));
}

// The API object was built with the view's pointer, so it goes before the view. The floor
// finalizes its statements before the connection closes, because sqlite3_close refuses while
// statements are open.
void bench_JsApi::cleanupTestCase()
{
    m_api.reset();
    m_view.reset();
    m_floor.reset();
    sqlite3_close(m_db);
}

// Adds only the missing rows, in one transaction to spare a commit per row: from 10000 to 100000
// it inserts k10000 to k99999. Entries must not be below m_entries, as the count would drop while
// the rows stay, and a later fill would insert the same keys again.
bool bench_JsApi::fillTo(int entries)
{
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(m_db, "INSERT INTO localstorage_hex (key,value,stamp) VALUES (?,?,'20240101')", -1,
                           &insert, nullptr)
        != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = m_entries; ok && i < entries; ++i) {
        const QByteArray key = "k" + QByteArray::number(i);
        const QByteArray value = hexOf(QStringLiteral("value number %1").arg(i)).toLatin1();
        sqlite3_bind_text(insert, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, value.constData(), value.size(), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // The transaction is ended either way, and the trailing ok keeps a successful ROLLBACK from
    // counting as success. m_entries then stays as it was, in step with the rows.
    ok = sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    if (ok)
        m_entries = entries;
    return ok;
}

double bench_JsApi::scriptMs(const QString& script, bool* ok)
{
    QElapsedTimer t;
    t.start();
    const QVariant answer = m_view->page()->mainFrame()->evaluateJavaScript(script);
    const double ms = t.nsecsElapsed() / 1e6;
    // A script that throws gives no true answer either, so it is caught here too.
    if (!answer.toBool()) {
        *ok = false;
        qWarning("benchmark script failed: %s", qPrintable(script.left(120)));
    }
    return ms;
}

hpbench::Rounds bench_JsApi::compare(const QString& script)
{
    int round = 0;
    bool ok = true;
    // Both sides draw on one counter, so each run gets a start of its own: the warm-up runs take 0
    // and 7, the first timed round 14 and 21.
    const auto side = [&](const char* object) {
        return [&, object] {
            QString s = script;
            s.replace(QLatin1String("@object"), QLatin1String(object));
            s.replace(QLatin1String("@first"), QString::number(round++ * 7));
            return scriptMs(s, &ok);
        };
    };
    const std::function<double()> api = side("homepageapi");
    const std::function<double()> floor = side("benchfloor");
    api();
    floor();
    const hpbench::Rounds r = hpbench::interleave(Rounds, api, floor);
    m_scriptsOk = m_scriptsOk && ok;
    return r;
}

void bench_JsApi::localstorageGet_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("id");
    QTest::newRow("10^4-keys") << 10000 << QStringLiteral("get-1e4");
    QTest::newRow("10^5-keys") << 100000 << QStringLiteral("get-1e5");
}

// 7919 shares no factor with 10^4 or 10^5, so the index repeats only after the whole table has
// been visited. With 10^4 keys, i = 1 asks for k7919 and i = 2 for k5838, the remainder of 15838.
// The call stands before "&& ok", so a miss doesn't shorten the run.
void bench_JsApi::localstorageGet()
{
    QFETCH(int, entries);
    QFETCH(QString, id);
    QVERIFY(fillTo(entries));

    // Every call finds its key; the order is spread over the whole table.
    const QString script = QStringLiteral("(function(){ var ok = true; for (var i = @first; i < @first + %1; ++i) {"
                                          " ok = @object.localstorageGet('k' + ((i * 7919) % %2)) !== '[]' && ok; }"
                                          " return ok; })()")
                               .arg(GetsPerRound)
                               .arg(entries);
    const hpbench::Rounds r = compare(script);
    QVERIFY(m_scriptsOk);
    std::printf("localstorageGet at %d keys, %d rounds of %d calls, ms per round (min/median/max):\n", entries,
                Rounds, GetsPerRound);
    hpbench::printSide("page API", r.ours, "ms");
    hpbench::printSide("floor", r.base, "ms");
    hpbench::Row row;
    row.id = id.toStdString();
    row.measure = "localstorageGet rate from script, " + std::string(entries == 10000 ? "10^4" : "10^5") + " keys";
    row.baseline = "bridge call + prepared statement (C API)";
    // The ratio is the page API's rate over the floor's. A median of 0.7 means the page API took
    // about 1.43 times as long for the same number of calls.
    row.value = hpbench::spreadOf(hpbench::rateRatios(r));
    row.comparison = ">=";
    row.target = 0.7;
    hpbench::print(row);
}

void bench_JsApi::localstorageSet()
{
    // Asking for less than is there would lower m_entries, so qMax keeps the 10^5 rows the get
    // test left.
    QVERIFY(fillTo(qMax(m_entries, 10000)));
    const QString script = QStringLiteral("(function(){ var ok = true; for (var i = @first; i < @first + %1; ++i) {"
                                          " ok = @object.localstorageSet('k' + i, 'changed ' + i, '20240202') && ok; }"
                                          " return ok; })()")
                               .arg(SetsPerRound);
    // With 7 rounds there are 16 runs and the last starts at 105, so the highest key set is k404,
    // well inside the 10000 rows.
    const hpbench::Rounds r = compare(script);
    QVERIFY(m_scriptsOk);
    std::printf("localstorageSet, %d rounds of %d calls, ms per round (min/median/max):\n", Rounds, SetsPerRound);
    hpbench::printSide("page API", r.ours, "ms");
    hpbench::printSide("floor", r.base, "ms");
    hpbench::Row row;
    row.id = "set";
    row.measure = "localstorageSet rate from script";
    row.baseline = "bridge call + prepared statement (C API)";
    row.value = hpbench::spreadOf(hpbench::rateRatios(r));
    row.comparison = ">=";
    row.target = 0.8;
    hpbench::print(row);
}

void bench_JsApi::lists_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("target");
    QTest::addColumn<QString>("id");
    QTest::newRow("display-32") << QStringLiteral("GetDisplayList") << 32 << 5.0 << QStringLiteral("display-list");
    QTest::newRow("down-1024") << QStringLiteral("GetDownList") << 1024 << 3.0 << QStringLiteral("down-list");
}

void bench_JsApi::lists()
{
    QFETCH(QString, method);
    QFETCH(int, count);
    QFETCH(double, target);
    QFETCH(QString, id);

    // 1024 running tasks; the displayed entries are among them, spread out.
    KDownloadRecords* records = KHomepage::instance()->downloader()->records();
    const QString folder = hptest::rootDir() + QStringLiteral("/templates/");
    // The size is read again on each pass and serves as the next task's number, so the loop relies
    // on addTask making the list longer.
    while (records->tasks().size() < KDownloadRecords::MaxTasks) {
        const int i = records->tasks().size();
        records->addTask({nullptr, folder + QStringLiteral("t%1.docx").arg(i), QString(), QString::number(i), i % 100});
    }
    if (records->displayEntries().isEmpty()) {
        // Steps of 31 spread the entries over the tasks: 0, 31, 62 and so on, with the 32nd at
        // 961, still below 1024.
        for (int i = 0; i < KDownloadRecords::MaxDisplay; ++i)
            records->addDisplay({QString::number(i * 31), folder + QStringLiteral("t%1.docx").arg(i * 31)});
    }
    // Taken after the records are filled and before the script is built, because the script checks
    // each side against this text's length. QString::size and JavaScript's length both count
    // UTF-16 units, so the sums can be compared exactly.
    m_floor->downText = records->downListJson(1024);
    m_floor->displayText = records->displayListJson(32);
    const QString& text = method == QLatin1String("GetDownList") ? m_floor->downText : m_floor->displayText;
    QVERIFY2(text.size() > 100, qPrintable(QStringLiteral("%1 answered %2").arg(method, text)));

    const QString script = QStringLiteral("(function(){ var n = 0; for (var i = 0; i < %1; ++i)"
                                          " n += @object.%2(%3).length; return n === %1 * %4; })()")
                               .arg(ListCallsPerRound)
                               .arg(method)
                               .arg(count)
                               .arg(text.size());
    const hpbench::Rounds r = compare(script);
    QVERIFY(m_scriptsOk);
    std::printf("%s(%d) with %d tasks, %d-character answer, %d rounds of %d calls, us per call "
                "(min/median/max):\n",
                qPrintable(method), count, int(records->tasks().size()), int(text.size()), Rounds, ListCallsPerRound);
    std::vector<double> ours, base;
    // A round of 10 ms over 200 calls prints as 50 us per call.
    for (double ms : r.ours)
        ours.push_back(ms * 1000 / ListCallsPerRound);
    for (double ms : r.base)
        base.push_back(ms * 1000 / ListCallsPerRound);
    hpbench::printSide("page API", ours, "us");
    hpbench::printSide("do-nothing call, same text length", base, "us");
    hpbench::print(hpbench::timeRow(id.toStdString(),
                                    method.toStdString() + "(" + std::to_string(count) + ") with 1024 tasks",
                                    "do-nothing bridge call, same text length", r, target));
}

HP_TEST_MAIN(bench_JsApi)
#include "bench_jsapi.moc"
