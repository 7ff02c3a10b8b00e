/*
 * Runs KWebPage mostly through real loads and checks what the view ends up with: the local
 * homepage in place of a failed or slow online one, WebKit's own handling of other failures, the
 * user agent sent, and no new windows. Most tests build a HomeView, load an address that is
 * refused, stalled or served by a test server, and read the document back by script. Pages carry
 * an element with the id m, whose text tells which page is shown. The load deadlines are static in
 * KWebPage, so the test that shortens them has to put them back.
 */
#include "hptest.h"
#include "ktestserver.h"

#include "web/kwebpage.h"
#include "web/kwebview.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>

#include <memory>

namespace {

QString fileAddress(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

QByteArray pngImage()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before it is saved.
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore holds the finished PNG once save
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A shown homepage view with its page, as the tab builds it.
struct HomeView
{
    std::unique_ptr<KWebView> view;
    // Owned by the view, its parent, so the pointer is good for as long as the view lives.
    KWebPage* page = nullptr;

    HomeView(const QString& home, const QString& local)
        : view(new KWebView)
    {
        page = new KWebPage(view.get());
        // Both addresses are in place before the page is given to the view, and so before any load
        // can start.
        page->setHomeUrl(home);
        page->setLocalHomeUrl(local);
        view->setPage(page);
        view->resize(640, 480);
        view->show();
    }

    // Gives the value of the script's last expression, which lets callers end a longer script with
    // the result they want.
    QVariant js(const QString& script) const { return page->mainFrame()->evaluateJavaScript(script); }

    // Loads url and waits for `loads` finishes; the last finish's result.
    bool load(const QUrl& url, int loads, bool* ok = nullptr)
    {
        // The spy exists before the load starts, so an early finish is not missed.
        QSignalSpy finished(view.get(), &QWebView::loadFinished);
        view->load(url);
        // Too few finishes give false and leave ok untouched; callers check the return value
        // first.
        if (!hptest::waitForSignal(finished, loads))
            return false;
        // With loads at 2, this reads the second finish, at index 1, so the result of a first,
        // failed load is passed over.
        if (ok)
            *ok = finished.at(loads - 1).at(0).toBool();
        return true;
    }

    bool waitForImage() const
    {
        // Polls up to 100 times at 50 ms, about five seconds in all. An image that failed to load
        // can also report complete, so the caller checks the image's width as well.
        for (int i = 0; i < 100; ++i) {
            if (js(QStringLiteral("document.images.length > 0 && document.images[0].complete")).toBool())
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};

// Asks for a port on each call, so a test keeps the returned text and uses it both as the home
// address and as the address to load.
QString refusedHome()
{
    return QStringLiteral("http://127.0.0.1:%1/home").arg(KTestServer::closedPort());
}

} // namespace

class tst_KWebPage : public QObject
{
    Q_OBJECT
private slots:
    void localPageStandsIn_data();
    void localPageStandsIn();
    void otherFailuresLeftToWebKit_data();
    void otherFailuresLeftToWebKit();
    void unusableLocalPageGivesNoErrorPage_data();
    void unusableLocalPageGivesNoErrorPage();
    void nonFileLocalAddressRedirects_data();
    void nonFileLocalAddressRedirects();
    void slowHomepageGivesLocalPage_data();
    void slowHomepageGivesLocalPage();
    void everyRequestCarriesUserAgent();
    void newWindowsAreNotCreated_data();
    void newWindowsAreNotCreated();
};

void tst_KWebPage::localPageStandsIn_data()
{
    QTest::addColumn<QString>("fileName");      // the local page, below the plugin folder
    QTest::addColumn<QByteArray>("content");    // "@skin@": the file address of <plugin>/skin/
    QTest::addColumn<bool>("capitalScheme");    // the local address begins with "FILE:"
    QTest::addColumn<QString>("imageFolder");   // where img/logo.png must come from
    QTest::addColumn<QString>("compatMode");

    // The image address is relative. The document keeps the address of the failed homepage, so the
    // image is found only if the local page's folder serves as the base.
    const QByteArray body = "<body><p id=\"m\">local</p><img src=\"img/logo.png\"></body>";
    QTest::newRow("head") << "1033_vrd.html"
                          << "<!DOCTYPE html><html><head><title>Homepage</title></head>" + body + "</html>"
                          << false << "" << "CSS1Compat";
    QTest::newRow("head-with-attributes")
        << "1033_vrd.html"
        << "<!DOCTYPE html>\n<HTML lang=\"en\">\n<HEAD data-x=\"1\">\n<meta charset=\"utf-8\"></HEAD>" + body + "</HTML>"
        << false << "" << "CSS1Compat";
    // Without a doctype a page is in quirks mode, which is BackCompat. The rows with a doctype
    // expect CSS1Compat, so whatever is added to the page must not come before the doctype.
    QTest::newRow("no-head") << "1033_vrd.html" << "<html>" + body + "</html>" << false << ""
                             << "BackCompat";
    // There is no head tag to put a base into here, and the doctype must still come first.
    QTest::newRow("doctype-without-head") << "1033_vrd.html"
                                          << QByteArray("<!doctype html><p id=m>local</p><img src=img/logo.png>")
                                          << false << "" << "CSS1Compat";
    QTest::newRow("fragment") << "1033_vrd.html" << QByteArray("<p id=m>local</p><img src=img/logo.png>") << false << ""
                              << "BackCompat";
    // The page's own base points to skin/, so the image must come from there and not from the
    // page's folder.
    QTest::newRow("own-base-kept")
        << "1033_vrd.html"
        << "<!DOCTYPE html><html><head><base href=\"@skin@\"></head>" + body + "</html>" << false
        << "skin" << "CSS1Compat";
    // A base element without href sets no base address, so the page still needs one for its own
    // folder.
    QTest::newRow("base-without-href")
        << "1033_vrd.html" << "<!DOCTYPE html><html><head><base target=\"_self\"></head>" + body + "</html>"
        << false << "" << "CSS1Compat";
    QTest::newRow("capital-scheme")
        << "1033_vrd.html" << "<!DOCTYPE html><html><head></head>" + body + "</html>" << true << ""
        << "CSS1Compat";
    // Unless it is encoded, the '#' in the folder name would end the path at "my pages " in the
    // page's address and in the base alike.
    QTest::newRow("space-and-hash-in-folder")
        << "my pages #1/1033_vrd.html" << "<!DOCTYPE html><html><head></head>" + body + "</html>" << false
        << "my pages #1" << "CSS1Compat";
}

void tst_KWebPage::localPageStandsIn()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, capitalScheme);
    QFETCH(QString, imageFolder);
    QFETCH(QString, compatMode);

    QTemporaryDir plugin(hptest::rootDir() + QStringLiteral("/plugin-XXXXXX"));
    const QString pagePath = plugin.filePath(fileName);
    // The image is written to this one place, so a wrong base finds no file. An empty imageFolder
    // means the plugin folder itself.
    const QString imagePath = QDir(plugin.filePath(imageFolder)).filePath(QStringLiteral("img/logo.png"));
    // The slash after skin matters: without it, relative addresses would resolve against the
    // folder above. Content without the marker stays as it is.
    content.replace("@skin@", fileAddress(plugin.filePath(QStringLiteral("skin/"))).toUtf8());
    QVERIFY(hptest::writeFile(pagePath, content));
    QVERIFY(hptest::writeFile(imagePath, pngImage()));

    QString local = fileAddress(pagePath);
    // Replaces the five characters "file:"; schemes are case-insensitive, so the address still
    // means the same file.
    if (capitalScheme)
        local.replace(0, 5, QStringLiteral("FILE:"));
    const QString home = refusedHome();
    HomeView h(home, local);
    bool ok = true;
    // One finish is expected, and it reports failure although the local page is shown: the load
    // that ended is that of the online homepage.
    QVERIFY(h.load(QUrl(home), 1, &ok));
    QVERIFY(!ok);

    QCOMPARE(h.js(QStringLiteral("document.getElementById('m') ? document.getElementById('m').textContent : ''")).toString(),
             QStringLiteral("local"));
    // naturalWidth is 0 until the image has arrived, so the wait comes before the checks on it.
    QVERIFY2(h.waitForImage(), qPrintable(h.js(QStringLiteral("document.images.length ? document.images[0].src : 'no image'")).toString()));
    QCOMPARE(h.js(QStringLiteral("document.images[0].naturalWidth")).toInt(), 8);
    // src returns the resolved absolute address and so shows which base was applied.
    QCOMPARE(QUrl(h.js(QStringLiteral("document.images[0].src")).toString()), QUrl::fromLocalFile(imagePath));
    QCOMPARE(h.js(QStringLiteral("document.compatMode")).toString(), compatMode);
}

void tst_KWebPage::otherFailuresLeftToWebKit_data()
{
    QTest::addColumn<QString>("home"); // @port@: a refused port
    QTest::addColumn<QString>("loaded");
    // Host and port equal those of the home address; the path alone makes it another address.
    QTest::newRow("other-address") << "http://127.0.0.1:@port@/home" << "http://127.0.0.1:@port@/other";
    // QUrl gives the host back in lower case, so the texts differ.
    QTest::newRow("upper-case-host") << "http://LOCALHOST:@port@/home" << "http://LOCALHOST:@port@/home";
    QTest::newRow("no-home-address") << "" << "http://127.0.0.1:@port@/home";
}

void tst_KWebPage::otherFailuresLeftToWebKit()
{
    QFETCH(QString, home);
    QFETCH(QString, loaded);
    // One port goes into both addresses, so they differ only where the row makes them differ.
    const QString port = QString::number(KTestServer::closedPort());
    home.replace(QLatin1String("@port@"), port);
    loaded.replace(QLatin1String("@port@"), port);
    QTemporaryDir plugin(hptest::rootDir() + QStringLiteral("/plugin-XXXXXX"));
    QVERIFY(hptest::writeFile(plugin.filePath("1033_vrd.html"), "<p id=m>local</p>"));

    HomeView h(home, fileAddress(plugin.filePath("1033_vrd.html")));
    bool ok = true;
    QVERIFY(h.load(QUrl(loaded), 1, &ok));
    QVERIFY(!ok);
    // Leaves time for a replacement that would arrive as a later load of its own.
    QTest::qWait(100);
    QVERIFY2(h.js(QStringLiteral("document.getElementById('m') === null")).toBool(),
             qPrintable(h.page->mainFrame()->toPlainText()));
}

void tst_KWebPage::unusableLocalPageGivesNoErrorPage_data()
{
    QTest::addColumn<QString>("local"); // @dir@: a folder that exists
    // answered is what extension() must return; unreadable says whether a warning about the local
    // page must be logged.
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("readable-file") << "@file@" << true << false;
    QTest::newRow("missing-file") << "@dir@/missing.html" << false << true;
    QTest::newRow("folder") << "@dir@" << false << true;
    // The bracket of the IPv6 host is never closed, so QUrl finds the address invalid. This row
    // and the empty one are turned down without a warning.
    QTest::newRow("invalid-address") << "http://[::1" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void tst_KWebPage::unusableLocalPageGivesNoErrorPage()
{
    QFETCH(QString, local);
    QFETCH(bool, answered);
    QFETCH(bool, unreadable);
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/plugin-XXXXXX"));
    QVERIFY(hptest::writeFile(dir.filePath("1033_vrd.html"), "<p id=m>local</p>"));
    local.replace(QLatin1String("@file@"), fileAddress(dir.filePath("1033_vrd.html")));
    local.replace(QLatin1String("@dir@"), fileAddress(dir.path()));

    const QString home = refusedHome();
    // No view and no load here: extension() is called directly, so its return value and its output
    // can be checked.
    KWebPage page;
    page.setHomeUrl(home);
    page.setLocalHomeUrl(local);
    QWebPage::ErrorPageExtensionOption option;
    // The failed address is the home address, so a refusal can only come from the local page.
    option.url = QUrl(home);
    option.frame = page.mainFrame();
    option.domain = QWebPage::QtNetwork;
    option.error = 1;
    QWebPage::ErrorPageExtensionReturn output;
    // Must be set up before the call. It also makes the test fail if the warning does not appear,
    // so these rows demand the message rather than merely allow it.
    if (unreadable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot read the local homepage")));
    QCOMPARE(page.extension(QWebPage::ErrorPageExtension, &option, &output), answered);
    // Where no answer is given, the output must not carry the page's text either.
    QCOMPARE(output.content.contains("local"), answered);
}

void tst_KWebPage::nonFileLocalAddressRedirects_data()
{
    QTest::addColumn<QString>("local"); // @server@: the test server
    QTest::newRow("http") << "@server@/local.html";
    QTest::newRow("data") << "data:text/html,<p id=m>local</p>";
}

void tst_KWebPage::nonFileLocalAddressRedirects()
{
    QFETCH(QString, local);
    KTestServer server;
    server.setReply("/local.html", KTestServer::Reply::content("<p id=m>local</p>", "text/html"));
    QVERIFY(server.start());
    local.replace(QLatin1String("@server@"), QString::fromLatin1(server.base()));

    const QString home = refusedHome();
    HomeView h(home, local);
    bool ok = false;
    // Two finishes: the refused homepage, then the local address loaded in its place. ok holds the
    // second result, hence true here where a local file gives false.
    QVERIFY(h.load(QUrl(home), 2, &ok));
    QVERIFY(ok);
    // The frame takes on the local address, because this is a load of its own and not content put
    // under the failed address.
    QCOMPARE(h.page->mainFrame()->url(), QUrl(local));
    QCOMPARE(h.js(QStringLiteral("document.getElementById('m').textContent")).toString(), QStringLiteral("local"));
}

void tst_KWebPage::slowHomepageGivesLocalPage_data()
{
    QTest::addColumn<QString>("server"); // "silent": accepts and never answers; else how the test server answers
    QTest::addColumn<bool>("isHome");    // the address loaded is the online homepage
    QTest::addColumn<QString>("shown");  // the page's text once the load ended; empty: still loading

    QTest::newRow("accepts-never-answers") << "silent" << true << "local";
    QTest::newRow("headers-then-silence") << "headers" << true << "local";
    QTest::newRow("part-then-silence") << "part" << true << "local";
    // The full document arrives, since each pause is shorter than the silence allowed and the
    // total stays within the document's deadline.
    QTest::newRow("slow-but-steady") << "steady" << true << "online";
    QTest::newRow("trickle") << "trickle" << true << "local";
    // Only the homepage's own request has the deadlines.
    QTest::newRow("other-address-silent") << "silent" << false << "";
    QTest::newRow("other-address-trickle") << "trickle" << false << "";
}

void tst_KWebPage::slowHomepageGivesLocalPage()
{
    QFETCH(QString, server);
    QFETCH(bool, isHome);
    QFETCH(QString, shown);

    // The first deadline limits silence, the second the whole document. The steady reply has to
    // fit between them, so the two values and the reply's chunks and delays must be changed
    // together.
    const int deadline = 400;
    const int documentDeadline = 1500;
    const int defaultDeadline = KWebPage::homeDeadline();
    const int defaultDocumentDeadline = KWebPage::homeDocumentDeadline();
    // The defaults are checked before anything is changed: a failed comparison leaves the function
    // here, with nothing to restore yet.
    QCOMPARE(defaultDeadline, 10000);
    QCOMPARE(defaultDocumentDeadline, 30000);
    KWebPage::setHomeDeadline(deadline);
    KWebPage::setHomeDocumentDeadline(documentDeadline);
    // A guard, because the checks below return from the function when they fail; the short
    // deadlines would then stay in force for the tests that follow.
    const auto restore = qScopeGuard([defaultDeadline, defaultDocumentDeadline] {
        KWebPage::setHomeDeadline(defaultDeadline);
        KWebPage::setHomeDocumentDeadline(defaultDocumentDeadline);
    });

    QTcpServer silent;
    QList<QTcpSocket*> connections;
    KTestServer http;
    QUrl address;
    if (server == QLatin1String("silent")) {
        // Port 0 lets the system choose a free port, read back below for the address.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // Connections are taken but never written to, so the page sees an open connection and no
        // answer. The sockets belong to the server object and go with it.
        connect(&silent, &QTcpServer::newConnection, this, [&] { connections << silent.nextPendingConnection(); });
        address = QUrl(QStringLiteral("http://127.0.0.1:%1/home").arg(silent.serverPort()));
    } else {
        // The body is 30 bytes up to the closing p tag, 2000 spaces and 14 bytes of end tags, 2044
        // in all.
        const QByteArray body = "<html><body><p id=m>online</p>" + QByteArray(2000, ' ') + "</body></html>";
        KTestServer::Reply reply = KTestServer::Reply::content(body, "text/html");
        if (server == QLatin1String("headers")) {
            reply.stallAfter = 0;
        } else if (server == QLatin1String("part")) {
            // Thirty bytes take in the whole "online" paragraph, so the local page has to replace
            // text that was already delivered.
            reply.stallAfter = 30;
        } else if (server == QLatin1String("steady")) {
            // In all longer than the silence allowed, never silent for long.
            reply.chunkBytes = 250;
            reply.delayMs = deadline / 4;
        } else {
            // Never silent for long, yet far longer in all than the document may take.
            reply.chunkBytes = 10;
            reply.delayMs = deadline / 4;
        }
        http.setReply("/home", reply);
        QVERIFY(http.start());
        address = http.url("/home");
    }

    QTemporaryDir plugin(hptest::rootDir() + QStringLiteral("/plugin-XXXXXX"));
    QVERIFY(hptest::writeFile(plugin.filePath("1033_vrd.html"), "<p id=m>local</p>"));
    // For the rows about another address, the home address is one that is never loaded, so the
    // deadlines must not apply.
    HomeView h(isHome ? address.toString() : QStringLiteral("http://127.0.0.1:1/elsewhere"),
               fileAddress(plugin.filePath("1033_vrd.html")));
    QSignalSpy finished(h.view.get(), &QWebView::loadFinished);
    h.view->load(address);
    if (shown.isEmpty()) {
        // Waits 3000 ms, twice the longer deadline, and expects no finish at all: a load that was
        // cut would have ended by then.
        QVERIFY2(!finished.wait(documentDeadline * 2), "the load of another address was cut");
        return;
    }
    QVERIFY(hptest::waitForSignal(finished));
    // The finish reports success just for the online page; a local page standing in comes with a
    // failed load.
    QCOMPARE(finished.first().first().toBool(), shown == QLatin1String("online"));
    QCOMPARE(h.js(QStringLiteral("document.getElementById('m') ? document.getElementById('m').textContent : ''")).toString(),
             shown);
}

void tst_KWebPage::everyRequestCarriesUserAgent()
{
    KTestServer server;
    // The page asks for a script, an image, a frame and, through a synchronous XMLHttpRequest,
    // data. Being synchronous, that request is done before the load finishes.
    server.setReply("/home", KTestServer::Reply::content(
                                 "<html><head><script src=\"/app.js\"></script></head>"
                                 "<body><img src=\"/logo.png\"><iframe src=\"/frame.html\"></iframe>"
                                 "<script>var x = new XMLHttpRequest(); x.open('GET', '/data', false);"
                                 " x.send();</script></body></html>",
                                 "text/html"));
    server.setReply("/app.js", KTestServer::Reply::content("var loaded = true;", "application/javascript"));
    server.setReply("/logo.png", KTestServer::Reply::content(pngImage(), "image/png"));
    server.setReply("/frame.html", KTestServer::Reply::content("<p>frame</p>", "text/html"));
    server.setReply("/data", KTestServer::Reply::content("{}", "application/json"));
    QVERIFY(server.start());

    const QString home = QString::fromLatin1(server.base()) + QStringLiteral("/home");
    HomeView h(home, QString());
    bool ok = false;
    QVERIFY(h.load(QUrl(home), 1, &ok));
    QVERIFY(ok);

    // Comes before the header check, which looks only at requests that arrived and would pass over
    // a missing one in silence.
    for (const char* path : {"/home", "/app.js", "/logo.png", "/frame.html", "/data"})
        QVERIFY2(server.requestCount(path) > 0, path);
    for (const KTestServer::Request& request : server.requests())
        QCOMPARE(request.header("User-Agent"), QByteArray("quireo"));
}

void tst_KWebPage::newWindowsAreNotCreated_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("result");
    // String() turns the undefined result into text that can be compared.
    QTest::newRow("window-open") << "String(window.open('data:text/html,<p>new</p>'))" << "undefined";
    QTest::newRow("window-open-named")
        << "String(window.open('data:text/html,<p>new</p>', 'other', 'width=200'))" << "undefined";
    // The script ends with 'clicked', so that result shows it ran through the click without an
    // error.
    QTest::newRow("link-to-new-window")
        << "var a = document.createElement('a'); a.href = 'data:text/html,<p>new</p>';"
           " a.target = '_blank'; document.body.appendChild(a); a.click(); 'clicked'"
        << "clicked";
}

void tst_KWebPage::newWindowsAreNotCreated()
{
    QFETCH(QString, script);
    QFETCH(QString, result);
    HomeView h{QString(), QString()};
    QSignalSpy finished(h.view.get(), &QWebView::loadFinished);
    h.view->setHtml(QStringLiteral("<html><body><p id=m>home</p></body></html>"));
    // The first finish is awaited before the windows are counted, so the page's element m is in
    // place when the script runs.
    QVERIFY(hptest::waitForSignal(finished));
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    // Both iterators must come from the same list, so it is held in a variable. Sets make the
    // later comparison independent of window order.
    const QSet<QWidget*> before(windows.begin(), windows.end());

    QCOMPARE(h.js(script).toString(), result);
    // A window may be created after the script has returned; this gives it time to appear.
    QTest::qWait(300);

    const QList<QWidget*> after = QApplication::topLevelWidgets();
    QCOMPARE(QSet<QWidget*>(after.begin(), after.end()), before);
    // The address meant for a new window must not end up in the homepage's own view either.
    QCOMPARE(h.js(QStringLiteral("document.getElementById('m').textContent")).toString(), QStringLiteral("home"));
}

HP_TEST_MAIN(tst_KWebPage)
#include "tst_kwebpage.moc"
