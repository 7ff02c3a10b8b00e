/*
 * Runs the homepage tab inside a real shell window and checks which page it shows, when it asks
 * the server for it, and with what request. Each test begins with HP_RUN_IN_CHILD and a language,
 * starts a local server or picks a closed port, and writes the plugin's files before it creates
 * the main window. It then opens or activates the tab and compares the page text with the server's
 * request counts. The main view loads through the event loop, so a spy made right after
 * showHomepage still catches the end of the load.
 */
#include "hptest.h"
#include "ktestserver.h"

#include "plugin/khomepage.h"
#include "web/kwebpage.h"
#include "web/kwebview.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/tav.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QPointer>
#include <QStackedLayout>
#include <QWebFrame>
#include <QWebPage>

namespace {
// Looks the tab object up anew on each call.
KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

// The plugin folder of the test's application folder, with a config.ini
// naming online for vrd under the given language, and a local page.
// False when a file cannot be written.
bool installPlugin(const QByteArray& online, int language)
{
    const QByteArray section = QByteArray::number(language);
    return hptest::writeFile(QStringLiteral("addins/homepage/config.ini"),
                             "[" + section + "]\nvrd=" + online
                                 + "\nappendVersion=true\nappendAppName=true\nappendChannel=true\n")
           && hptest::writeFile(QStringLiteral("addins/homepage/") + QString::number(language) + QStringLiteral("_vrd.html"),
                                "<html><body><p id='where'>local page</p></body></html>")
           && hptest::writeFile(QStringLiteral("addins/homepage/wait.html"),
                                "<html><body><p id='where'>waiting</p></body></html>")
           && hptest::writeFile(QStringLiteral("cfgs/setup.cfg"),
                                "[Version]\nMajorVersion=6\nFirstVersion=2\nSecondVersion=0\nVersion=77\n")
           && hptest::writeFile(QStringLiteral("cfgs/oem.ini"), "[CollectDetail]\n2=00042.00000001\n");
}

// Gives an empty string while the page has no element "where", so it can be polled during a load.
// The main view must exist.
QString mainText()
{
    return tab().mainView()->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("document.getElementById('where') ? document.getElementById('where').textContent : ''")).toString();
}

QProcessEnvironment language(int lcid)
{
    QProcessEnvironment env;
    // The value reads "--lang 1033" for 1033. The same number names the config section and the
    // local page in installPlugin, so a test passes one language to both.
    env.insert(QStringLiteral("HP_TEST_ARGS"), QStringLiteral("--lang %1").arg(lcid));
    return env;
}
} // namespace

class tst_HomepageContent : public QObject
{
    Q_OBJECT

private slots:
    void onlinePage();
    void localPageWhenOffline();
    void waitingPageUnderChinese();
    void deferredLoadsOnceWhenShown();
    void reopenServedFromCache();
    void pageMadeAheadWaitsForItsTab();
};

void tst_HomepageContent::onlinePage()
{
    HP_RUN_IN_CHILD(language(1033));
    KTestServer server;
    server.setReply("/home.html", KTestServer::Reply::content("<html><body><p id='where'>online page</p>"
                                                              "<img src='/pic.png'></body></html>",
                                                              "text/html"));
    // Has to come before base() is used below, since the address contains the port.
    QVERIFY(server.start());
    QVERIFY2(installPlugin(server.base() + "/home.html?", 1033), "cannot write the plugin folder");

    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    window->show();
    KHomepage::instance()->showHomepage();
    QVERIFY2(tab().mainView(), "showing the homepage made no main view");
    QSignalSpy finished(tab().mainView(), &QWebView::loadFinished);
    QVERIFY2(hptest::waitForSignal(finished), "the main view did not finish loading");
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(mainText(), QStringLiteral("online page"));
    // Index 1 is the main view; waitingPageUnderChinese sees the waiting page at index 0.
    QCOMPARE(tab().layout()->currentIndex(), 1);

    const KTestServer::Request page = server.lastRequest("/home.html");
    QCOMPARE(page.query, QByteArray("v=6.2.0.77&type=vrd&pt=00042.00000001"));
    // No reply is registered for the picture, but the request for it is still counted. It also
    // gives the loop below a subresource whose User-Agent can be checked.
    QTRY_COMPARE(server.requestCount("/pic.png"), 1);
    for (const KTestServer::Request& r : server.requests())
        QCOMPARE(r.header("User-Agent"), QByteArray("quireo"));
    // The page can ask for the homepage again.
    tab().mainView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("KJsFunctions.navigateToHome()"));
    // The script call must lead to a second request to the server, not just a redraw of the page.
    QTRY_COMPARE(server.requestCount("/home.html"), 2);
    delete window;
}

void tst_HomepageContent::localPageWhenOffline()
{
    HP_RUN_IN_CHILD(language(1033));
    // Nothing listens on this port, so the load fails by refusal and needs no network timeout.
    const quint16 closed = KTestServer::closedPort();
    QVERIFY2(closed, "no free port to stand for an unreachable server");
    QVERIFY2(installPlugin("http://127.0.0.1:" + QByteArray::number(closed) + "/home.html?", 1033),
             "cannot write the plugin folder");

    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    window->show();
    KHomepage::instance()->showHomepage();
    QSignalSpy finished(tab().mainView(), &QWebView::loadFinished);
    QVERIFY2(hptest::waitForSignal(finished), "the main view did not finish loading");
    // The signal reports the failed online load, and by then the local page already stands in the
    // view.
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(mainText(), QStringLiteral("local page"));
    QCOMPARE(tab().layout()->currentIndex(), 1);
    // The stand-in page may use the page's objects.
    QCOMPARE(tab().mainView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof KJsFunctions")).toString(),
             QStringLiteral("object"));
    delete window;
}

void tst_HomepageContent::waitingPageUnderChinese()
{
    HP_RUN_IN_CHILD(language(2052));
    KTestServer server;
    // The padding stretches the load: 4096 spaces and the paragraph make nine chunks of 512 bytes,
    // about half a second at 60 ms each. The waiting page can be examined meanwhile.
    KTestServer::Reply slow = KTestServer::Reply::content(QByteArray(4096, ' ') + "<p id='where'>online page</p>", "text/html");
    slow.chunkBytes = 512;
    slow.delayMs = 60;
    server.setReply("/home.html", slow);
    QVERIFY(server.start());
    QVERIFY2(installPlugin(server.base() + "/home.html?", 2052), "cannot write the plugin folder");

    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    window->show();
    KHomepage::instance()->showHomepage();
    // Checked before the event loop runs again, so the waiting page must be in front from the
    // start.
    QCOMPARE(tab().layout()->currentIndex(), 0);
    QTRY_COMPARE(tab().waitView()->page()->mainFrame()->toPlainText(), QStringLiteral("waiting"));
    const QUrl wait = tab().waitView()->url();
    QVERIFY2(wait.toString().endsWith(QStringLiteral("/addins/homepage/wait.html?app=vrd")), qPrintable(wait.toString()));
    // Made only after the polling above has run the event loop, so it relies on the slow reply
    // still being under way.
    QSignalSpy finished(tab().mainView(), &QWebView::loadFinished);
    QVERIFY2(hptest::waitForSignal(finished), "the main view did not finish loading");
    QCOMPARE(tab().layout()->currentIndex(), 1);
    QCOMPARE(mainText(), QStringLiteral("online page"));
    delete window;
}

void tst_HomepageContent::deferredLoadsOnceWhenShown()
{
    HP_RUN_IN_CHILD(language(1033));
    KTestServer server;
    server.setReply("/home.html", KTestServer::Reply::content("<p id='where'>online page</p>", "text/html"));
    QVERIFY(server.start());
    QVERIFY2(installPlugin(server.base() + "/home.html?", 1033), "cannot write the plugin folder");

    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    // The document is opened before the startup event, so the homepage tab is created behind it
    // and not as the active one.
    QVERIFY(window->newBlankDocument());
    window->show();
    QEvent startup{QEvent::Type(KxApplication::StartupEventType)};
    QCoreApplication::sendEvent(window, &startup);
    QVERIFY(tab().hasWindow());
    QVERIFY(!tab().isWindowActive());
    // Gives a request that should not happen time to reach the server; a check made at once would
    // pass too easily.
    QTest::qWait(300);
    QCOMPARE(server.requestCount("/home.html"), 0);

    tab().activateWindow();
    QTRY_COMPARE(server.requestCount("/home.html"), 1);
    QTRY_COMPARE(mainText(), QStringLiteral("online page"));
    // Showing it again loads nothing more.
    QVERIFY(window->newBlankDocument());
    // The new document has taken the front, so this is a real second activation and not a repeat
    // on a tab already showing.
    tab().activateWindow();
    QTest::qWait(300);
    QCOMPARE(server.requestCount("/home.html"), 1);
    delete window;
}

void tst_HomepageContent::reopenServedFromCache()
{
    HP_RUN_IN_CHILD(language(1033));
    KTestServer server;
    server.setReply("/home.html", KTestServer::Reply::content("<p id='where'>online page</p>", "text/html")
                                      .header("Cache-Control", "max-age=3600"));
    QVERIFY(server.start());
    QVERIFY2(installPlugin(server.base() + "/home.html?", 1033), "cannot write the plugin folder");

    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    window->show();
    // Each opening has a main view of its own, so the spy is made again inside the loop.
    for (int opening = 0; opening < 2; ++opening) {
        KHomepage::instance()->showHomepage();
        QSignalSpy finished(tab().mainView(), &QWebView::loadFinished);
        QVERIFY2(hptest::waitForSignal(finished), "the main view did not finish loading");
        QCOMPARE(mainText(), QStringLiteral("online page"));
        tab().closeWindow();
    }
    // Both openings showed the page, yet only the first reached the server; max-age lets the cache
    // answer the second.
    QCOMPARE(server.requestCount("/home.html"), 1);
    delete window;
}

// After a tab closes, the next one's page is made while the shell is idle.
// It requests nothing until its tab opens, and that tab still reads the
// cookies as the file has them then.
void tst_HomepageContent::pageMadeAheadWaitsForItsTab()
{
    HP_RUN_IN_CHILD(language(1033));
    KTestServer server;
    // no-store keeps the cache out of it, so each load of the page shows up in the request count.
    server.setReply("/home.html", KTestServer::Reply::content("<p id='where'>online page</p>", "text/html")
                                      .header("Cache-Control", "no-store"));
    QVERIFY(server.start());
    QVERIFY2(installPlugin(server.base() + "/home.html?", 1033), "cannot write the plugin folder");

    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    window->show();
    KHomepage::instance()->showHomepage();
    QSignalSpy firstLoad(tab().mainView(), &QWebView::loadFinished);
    QVERIFY2(hptest::waitForSignal(firstLoad), "the first tab did not finish loading");
    tab().closeWindow();
    // The page is made some time after the close, so it is polled for.
    QTRY_VERIFY2(tab().pageAhead(), "no page was made for the next tab");
    // The pointer turns null if the page is deleted, so the later comparison with the tab's page
    // also proves that this one survived.
    QPointer<KWebPage> ahead(tab().pageAhead());
    QTest::qWait(300);
    QCOMPARE(server.requestCount("/home.html"), 1);

    // Another application of the suite saves a cookie meanwhile.
    QNetworkCookie cookie("fromsq", "1");
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    // Without an expiry date it would be a session cookie.
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    // Written after the page was made, so the Cookie header checked below can only come from a
    // read at the tab's opening.
    QVERIFY(hptest::writeFile(tav::GetUserDirInfo(1) + QStringLiteral("/homepage/cookie.dat"),
                              cookie.toRawForm(QNetworkCookie::Full) + '\n'));

    KHomepage::instance()->showHomepage();
    QVERIFY2(tab().mainView() && tab().mainView()->page() == ahead.data(), "the tab did not take the page made ahead");
    QVERIFY2(!tab().pageAhead(), "the page made ahead is still kept for another tab");
    QSignalSpy secondLoad(tab().mainView(), &QWebView::loadFinished);
    QVERIFY2(hptest::waitForSignal(secondLoad), "the second tab did not finish loading");
    QCOMPARE(mainText(), QStringLiteral("online page"));
    // One request from each opening; making the page ahead added none.
    QCOMPARE(server.requestCount("/home.html"), 2);
    const KTestServer::Request second = server.lastRequest("/home.html");
    QCOMPARE(second.header("User-Agent"), QByteArray("quireo"));
    QCOMPARE(second.header("Cookie"), QByteArray("fromsq=1"));
    QCOMPARE(tab().mainView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof homepageapi")).toString(),
             QStringLiteral("object"));

    // The page goes with its tab, and one made ahead with its window.
    tab().closeWindow();
    // Deletion may wait for the event loop, hence the polling, and a new page must then be made in
    // its place.
    QTRY_VERIFY(!ahead);
    QTRY_VERIFY(tab().pageAhead());
    QPointer<KWebPage> next(tab().pageAhead());
    delete window;
    // Not polled: the page must be gone by the time the window's destructor returns.
    QVERIFY2(!next, "the page made ahead outlived its window");
}

HP_TEST_MAIN(tst_HomepageContent)
#include "tst_homepagecontent.moc"
