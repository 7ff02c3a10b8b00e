#include "hptest.h"
#include "ktestserver.h"

#include "plugin/khomepage.h"
#include "web/khomeprefetch.h"
#include "web/knetworkcookies.h"
#include "web/kwebpage.h"
#include "web/kwebview.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/tav.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QWebFrame>

#include <memory>

extern "C" bool getNewBlankDocFlag();

namespace {

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

QString where(QWebView* view)
{
    return view->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("document.getElementById('where') ? document.getElementById('where').textContent : ''")).toString();
}

QByteArray page(const QByteArray& text)
{
    return "<html><body><p id='where'>" + text + "</p></body></html>";
}

// The headers of a request without those that name the connection.
QList<KTestServer::Header> sorted(KTestServer::Headers headers)
{
    for (KTestServer::Header& h : headers)
        h.first = h.first.toLower();
    std::sort(headers.begin(), headers.end());
    return headers;
}

} // namespace

// The start sends the homepage's request before the window exists; the page
// takes its answer as its own. What reaches the server and what the view
// shows must be what the page's own request gives.
class tst_StartupPrefetch : public QObject
{
    Q_OBJECT

private slots:
    void startup_data();
    void startup();
};

void tst_StartupPrefetch::startup_data()
{
    QTest::addColumn<QString>("road");   // "page": the page asks itself; "early": at start
    QTest::addColumn<QString>("server"); // what the homepage's address does
    QTest::addColumn<bool>("answeredFirst"); // the answer is in before the window exists
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("homeRequests");

    QTest::newRow("page-asks") << "page" << "answers" << false << "online page" << 1;
    QTest::newRow("early-in-flight") << "early" << "answers-late" << false << "online page" << 1;
    QTest::newRow("early-answered") << "early" << "answers" << true << "online page" << 1;
    QTest::newRow("early-redirect") << "early" << "redirects" << true << "moved page" << 1;
    QTest::newRow("early-refused") << "early" << "refused" << true << "local page" << 0;
    QTest::newRow("early-silent") << "early" << "silent" << false << "local page" << 1;
    // A page whose request is not the one sent asks again itself.
    QTest::newRow("early-other-deadline") << "early-differs" << "answers" << true << "online page" << 2;
}

void tst_StartupPrefetch::startup()
{
    HP_RUN_IN_CHILD(QProcessEnvironment());
    QFETCH(QString, road);
    QFETCH(QString, server);
    QFETCH(bool, answeredFirst);
    QFETCH(QString, shown);
    QFETCH(int, homeRequests);

    const int deadline = 1500;
    KWebPage::setHomeDeadline(deadline);
    KTestServer http;
    KTestServer::Reply home = KTestServer::Reply::content(page("online page"), "text/html");
    home.header("Set-Cookie", "fresh=1; Max-Age=3600; Path=/");
    if (server == QLatin1String("answers-late"))
        home.headersDelayMs = 500;
    if (server == QLatin1String("silent"))
        home.headersDelayMs = 4 * deadline;
    if (server == QLatin1String("redirects"))
        home = KTestServer::Reply::redirect(302, "/moved.html");
    http.setReply("/home.html", home);
    http.setReply("/moved.html", KTestServer::Reply::content(page("moved page"), "text/html"));
    QVERIFY(http.start());
    const QByteArray base = server == QLatin1String("refused")
                                ? "http://127.0.0.1:" + QByteArray::number(KTestServer::closedPort())
                                : http.base();
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"),
                              "[1033]\nvrd=" + base + "/home.html?\nappendAppName=true\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/1033_vrd.html"), page("local page")));
    // A cookie of an earlier run goes with the request, whoever sends it.
    QVERIFY(hptest::writeFile(tav::GetUserDirInfo(1) + QStringLiteral("/homepage/cookie.dat"),
                              "kept=yes; expires=Fri, 01-Jan-2038 00:00:00 GMT; domain=127.0.0.1; path=/\n"));

    // The shell asks the plugin this right after loading it.
    if (road != QLatin1String("page"))
        QCOMPARE(getNewBlankDocFlag(), false);
    QCOMPARE(KHomePrefetch::isPending(), road != QLatin1String("page"));
    if (answeredFirst && server != QLatin1String("refused"))
        QTRY_VERIFY(http.requestCount("/home.html") == 1 && (server != QLatin1String("redirects")
                                                              || http.requestCount("/moved.html") == 0));
    if (answeredFirst)
        QTest::qWait(100);
    if (road == QLatin1String("early-differs"))
        KWebPage::setHomeDeadline(deadline + 1);

    std::unique_ptr<KxMainWindow> window(KxApplication::instance()->createMainWindow());
    window->show();
    QEvent startup {QEvent::Type(KxApplication::StartupEventType)};
    QCoreApplication::sendEvent(window.get(), &startup);
    QVERIFY(!KHomePrefetch::isPending());
    QVERIFY(tab().mainView());
    QTRY_COMPARE_WITH_TIMEOUT(where(tab().mainView()), shown, 20000);

    QCOMPARE(http.requestCount("/home.html"), homeRequests);
    if (homeRequests > 0) {
        const KTestServer::Request r = http.lastRequest("/home.html");
        QCOMPARE(r.query, QByteArray("type=vrd"));
        const KTestServer::Headers expected {
            {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
            {"Accept-Encoding", "gzip, deflate"},
            {"Accept-Language", r.header("Accept-Language")},
            {"Connection", "Keep-Alive"},
            {"Cookie", "kept=yes"},
            {"Host", "127.0.0.1:" + QByteArray::number(http.port())},
            {"User-Agent", "quireo"},
        };
        QVERIFY(!r.header("Accept-Language").isEmpty());
        QCOMPARE(sorted(r.headers), sorted(expected));
    }
    if (shown == QLatin1String("online page")) {
        // The answer's cookie went into the page's jar, as for a request of its own.
        auto* jar = tab().mainView()->page()->networkAccessManager()->cookieJar();
        QStringList names;
        for (const QNetworkCookie& c : jar->cookiesForUrl(QUrl(QString::fromLatin1(http.base() + "/"))))
            names << QString::fromLatin1(c.name());
        names.sort();
        QCOMPARE(names, (QStringList {QStringLiteral("fresh"), QStringLiteral("kept")}));
    }
    tab().closeWindow();
}

HP_TEST_MAIN(tst_StartupPrefetch)
#include "tst_startupprefetch.moc"
