// The list texts the page polls, with 1024 running downloads, against a
// bridge call that only returns a text of the same length, in the same page
// and run, interleaved. Targets: GetDisplayList(32) at most 5x, GetDownList
// at most 3x the bridge call. Prints; never fails on time.

#include "download/kdownloader.h"
#include "download/kdownloadrecords.h"
#include "jsapi/khomepagejsapi.h"
#include "plugin/khomepage.h"

#include "hptest.h"

#include <QElapsedTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The time of one script run is divided by this, which spreads the cost of entering and parsing
// the script over 200 calls.
constexpr int Calls = 200;
// Odd, so that after sorting the element at index 9 / 2 = 4 is the true median, with four rounds
// on either side.
constexpr int Rounds = 9;

// Answers the page with texts made beforehand.
class KFixedTexts : public QObject
{
    Q_OBJECT
public:
    // Both texts are made once in initTestCase, after the records are filled, and only handed out
    // afterwards, so no text is built while the clock runs.
    QString down;
    QString display;

public slots:
    // These are slots because the script bridge exposes slots to the page. Names and argument
    // match the calls made on homepageapi, so the same script text runs on either object; the
    // count is ignored.
    QString GetDownList(const QVariant&) const { return down; }
    QString GetDisplayList(const QVariant&) const { return display; }
};

} // namespace

// Both objects live in one page: homepageapi builds its lists from the downloader's records,
// fixedtexts returns ready texts. initTestCase has to fill the records before it measures the
// lengths for m_fixed, and lists() then times the two in turn through seconds().
class bench_DownloadLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lists_data();
    void lists();

private:
    double seconds(const QString& object, const QString& method, int count);

    std::unique_ptr<QWebView> m_view;
    std::unique_ptr<KHomePageJSApi> m_api;
    // The page is given a plain pointer to this object. cleanupTestCase drops the view while this
    // member still exists.
    KFixedTexts m_fixed;
};

void bench_DownloadLists::initTestCase()
{
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[1033]\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/bench.html"), "<html><body>bench</body></html>"));

    KDownloadRecords* records = KHomepage::instance()->downloader()->records();
    const QString folder = hptest::rootDir() + QStringLiteral("/templates/category/");
    // Task i gets the id 100000 + i and the path "template i.docx"; the display entries below
    // rebuild both from the same number.
    for (int i = 0; i < KDownloadRecords::MaxTasks; ++i)
        QVERIFY(records->addTask({nullptr, folder + QStringLiteral("template %1.docx").arg(i), QString(),
                                  QString::number(100000 + i), i % 100}));
    // The display list: templates spread over the running ones, half of them on disk.
    for (int i = 0; i < KDownloadRecords::MaxDisplay; ++i) {
        // Steps of 31 keep the entries apart and inside the range of tasks: with 32 entries the
        // last is 31 * 31 = 961, below 1024. A larger step or more entries could name templates
        // that have no running task.
        const int n = i * 31;
        const QString path = folder + QStringLiteral("template %1.docx").arg(n);
        if (i % 2 == 0)
            QVERIFY(hptest::writeFile(path, "on disk"));
        records->addDisplay({QString::number(100000 + n), path});
    }
    // The lengths hold only for the records as they are now. Adding or changing records after this
    // point makes the two sides differ, and lists() then stops at its length check.
    m_fixed.down = QString(records->downListJson(KDownloadRecords::MaxTasks).size(), QLatin1Char('x'));
    m_fixed.display = QString(records->displayListJson(KDownloadRecords::MaxDisplay).size(), QLatin1Char('x'));

    m_view.reset(new QWebView);
    m_api.reset(new KHomePageJSApi(m_view.get(), KHomepage::instance()));
    // The spy is set up before load(), so that the signal cannot be missed.
    QSignalSpy done(m_view.get(), &QWebView::loadFinished);
    m_view->load(QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/bench.html")));
    QVERIFY(hptest::waitForSignal(done));
    // Added only after the page has loaded, since a new page gets a fresh window object and would
    // lose what was added before.
    m_view->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("fixedtexts"), &m_fixed);
    QCOMPARE(m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof homepageapi")).toString(),
             QStringLiteral("object"));
    QCOMPARE(m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof fixedtexts")).toString(),
             QStringLiteral("object"));
}

void bench_DownloadLists::cleanupTestCase()
{
    // The api object was built with the raw pointer to the view, so it goes first.
    m_api.reset();
    m_view.reset();
}

// Gives the mean seconds of one call, taken over a single script run. The loop runs inside the
// page, so each call crosses from script to C++ and back, and summing the lengths makes the script
// use every returned text.
double bench_DownloadLists::seconds(const QString& object, const QString& method, int count)
{
    // For the first row this becomes "n += homepageapi.GetDisplayList(32).length", run 200 times.
    const QString script = QStringLiteral("(function(){ var n = 0; for (var i = 0; i < %1; ++i)"
                                          " n += %2.%3(%4).length; return n; })()")
                               .arg(Calls)
                               .arg(object, method)
                               .arg(count);
    QElapsedTimer t;
    t.start();
    const QVariant length = m_view->page()->mainFrame()->evaluateJavaScript(script);
    const double s = t.nsecsElapsed() / 1e9;
    if (length.toDouble() <= 0)
        qWarning("benchmark script failed: %s", qPrintable(script));
    return s / Calls;
}

void bench_DownloadLists::lists_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("target");
    // The casts give the values the exact type of the int column, which the test data checks on
    // entry.
    QTest::newRow("GetDisplayList(32)") << "GetDisplayList" << int(KDownloadRecords::MaxDisplay) << 5.0;
    QTest::newRow("GetDownList(1024)") << "GetDownList" << int(KDownloadRecords::MaxTasks) << 3.0;
}

void bench_DownloadLists::lists()
{
    QFETCH(QString, method);
    QFETCH(int, count);
    QFETCH(double, target);
    // Compared inside the page, on the strings as the script sees them. It also shows that the
    // records still give the length measured in initTestCase.
    const QVariant same = m_view->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("homepageapi.%1(%2).length == fixedtexts.%1(%2).length").arg(method).arg(count));
    QVERIFY2(same.toBool(), "the baseline must return a text of the same length");

    std::vector<double> api;
    std::vector<double> base;
    // The sides alternate, so a slow drift of the machine touches both about equally.
    for (int round = 0; round < Rounds; ++round) {
        api.push_back(seconds(QStringLiteral("homepageapi"), method, count));
        base.push_back(seconds(QStringLiteral("fixedtexts"), method, count));
    }
    // Sorting breaks the pairing of rounds: the printed ratio is median over median, not a median
    // of ratios. Medians of 60 us and 20 us print as 3.00x. It also puts the fastest round at the
    // front.
    std::sort(api.begin(), api.end());
    std::sort(base.begin(), base.end());
    const double apiMedian = api.at(api.size() / 2);
    const double baseMedian = base.at(base.size() / 2);
    std::printf("%s with %d tasks: %.1f us per call, same-length bridge call %.1f us, ratio %.2fx "
                "(median of %d rounds; fastest rounds %.2fx; target <= %.0fx)\n",
                qPrintable(QTest::currentDataTag()), KDownloadRecords::MaxTasks, apiMedian * 1e6, baseMedian * 1e6,
                apiMedian / baseMedian, Rounds, api.front() / base.front(), target);
    std::fflush(stdout);
}

HP_TEST_MAIN(bench_DownloadLists)
#include "bench_downloadlists.moc"
