/*
 * Opens the same address twice and counts the requests that reach a test server, to show when the
 * second opening is answered from the disk cache. Each opening builds and destroys its own view,
 * page and cache, so only files on disk can carry the reply over. The server's Cache-Control
 * header decides the expected count.
 */
#include "hptest.h"
#include "ktestserver.h"

#include "web/kwebcache.h"
#include "web/kwebpage.h"
#include "web/kwebview.h"

#include <QDir>
#include <QDirIterator>
#include <QNetworkRequest>
#include <QWebFrame>

class tst_KWebCache : public QObject
{
    Q_OBJECT
private slots:
    void secondOpeningFromCache_data();
    void secondOpeningFromCache();
};

namespace {

// One opening of the homepage in a new page with a new cache, as a new tab
// makes them, with the homepage request's cache preference. What went wrong,
// or an empty text.
QString open(const QUrl& home)
{
    KWebView view;
    auto* page = new KWebPage(&view);
    page->setHomeUrl(home.toString());
    // The cache has to be in place before the load, which goes through this same network manager.
    if (!KWebCache::setupCache(page->networkAccessManager()))
        return QStringLiteral("no cache");
    view.setPage(page);
    view.show();
    QNetworkRequest request(home);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    QSignalSpy finished(&view, &QWebView::loadFinished);
    view.load(request);
    if (!hptest::waitForSignal(finished))
        return QStringLiteral("the load never finished");
    if (!finished.first().first().toBool())
        return QStringLiteral("the load failed");
    const QString text = view.page()->mainFrame()->toPlainText();
    return text.contains(QLatin1String("home")) ? QString() : QStringLiteral("the page shows ") + text;
}

// A folder that does not exist counts as holding nothing.
bool holdsFiles(const QString& folder)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

} // namespace

void tst_KWebCache::secondOpeningFromCache_data()
{
    QTest::addColumn<QByteArray>("cacheControl"); // empty: no caching headers
    QTest::addColumn<int>("requests");
    // The count covers both openings: 1 means the second never reached the server, 2 means that
    // nothing was reused.
    QTest::newRow("max-age") << QByteArray("max-age=3600") << 1;
    QTest::newRow("no-caching-headers") << QByteArray() << 2;
    QTest::newRow("no-store") << QByteArray("no-store") << 2;
}

void tst_KWebCache::secondOpeningFromCache()
{
    QFETCH(QByteArray, cacheControl);
    QFETCH(int, requests);
    KTestServer server;
    KTestServer::Reply reply = KTestServer::Reply::content("<p>home</p>", "text/html");
    if (!cacheControl.isEmpty())
        reply.header("Cache-Control", cacheControl);
    // Each row gets its own path, such as /home-max-age, so a reply stored by one row cannot
    // answer another.
    const QByteArray target = "/home-" + QByteArray(QTest::currentDataTag());
    server.setReply(target, reply);
    QVERIFY(server.start());

    // An empty text means success, and on failure the comparison prints what went wrong.
    QCOMPARE(open(server.url(target)), QString());
    QCOMPARE(open(server.url(target)), QString());
    QCOMPARE(server.requestCount(target), requests);

    const QString folder = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/brenmoor/")
                           + QCoreApplication::applicationName() + QStringLiteral("/cache");
    // A count of 1 alone does not say where the copy was kept; this ties it to files in the
    // expected cache folder.
    if (requests == 1)
        QVERIFY2(holdsFiles(folder), qPrintable(QStringLiteral("nothing cached in ") + folder));
}

HP_TEST_MAIN(tst_KWebCache)
#include "tst_kwebcache.moc"
