/*
 * Checks two decisions about a document's address, whether it is trusted and whether it is secure,
 * mostly through tables of a frame address, a requested address and the expected verdict. Both
 * tables are judged against the addresses from one helper, so changing a value there can turn rows
 * in either. One further test loads pages through KWebPage in a QWebView and hands the frame's
 * real url and requestedUrl to the trust decision, where the tables use literal strings.
 */
#include "hptest.h"

#include "web/ktrusteddocument.h"
#include "web/kwebpage.h"

#include <QUrl>
#include <QWebFrame>
#include <QWebView>

namespace {

// The rows rely on how these differ: the home address is plain http without a port, so port 80
// applies; one in-view address is https on its default port, the other http on a port of its own.
KTrustedDocument::Addresses sample()
{
    KTrustedDocument::Addresses a;
    a.pluginDir = QStringLiteral("/opt/suite/addins/homepage");
    a.homeUrl = QStringLiteral("http://home.test/start?v=1&type=vrd");
    a.localHomeUrl = QStringLiteral("file:///opt/suite/addins/homepage/1033_vrd.html");
    a.inViewUrls = QStringList{QStringLiteral("https://view.test/a"), QStringLiteral("http://other.test:8080/b")};
    return a;
}

} // namespace

// Qt Test pairs a slot with the _data slot of the same name and runs it once for each row, so the
// two must be renamed together.
class tst_KTrustedDocument : public QObject
{
    Q_OBJECT

private slots:
    void address_data();
    void address();
    void errorPageIsJudgedByItsReplacement();
    void secureAddress_data();
    void secureAddress();
};

void tst_KTrustedDocument::address_data()
{
    // An empty requested column becomes an empty QUrl, and the verdict then rests on url alone.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<bool>("trusted");

    const QString local = sample().localHomeUrl;
    QTest::newRow("local-homepage") << local << local << true;
    QTest::newRow("wait-page-query") << "file:///opt/suite/addins/homepage/wait.html?app=vrd" << QString() << true;
    QTest::newRow("plugin-subfolder") << "file:///opt/suite/addins/homepage/img/x.html" << QString() << true;
    // The folder's own address is refused; a document has to lie below it.
    QTest::newRow("plugin-folder-itself") << "file:///opt/suite/addins/homepage/" << QString() << false;
    // This path begins with the same text as the plugin folder, so a prefix comparison that
    // ignored the separator would accept it.
    QTest::newRow("sibling-prefix") << "file:///opt/suite/addins/homepage2/x.html" << QString() << false;
    // Resolves to /opt/suite/addins/x.html, which is outside the folder although the raw text
    // begins with it.
    QTest::newRow("dotdot-out") << "file:///opt/suite/addins/homepage/../x.html" << QString() << false;
    // The same way out with the dots percent-encoded; looking for ".." before decoding would miss
    // it.
    QTest::newRow("encoded-dotdot-out") << "file:///opt/suite/addins/homepage/%2E%2E/x.html" << QString() << false;
    // The reverse case: the raw text points to another folder, but the path resolves to
    // homepage/x.html.
    QTest::newRow("dotdot-in") << "file:///opt/suite/addins/other/../homepage/x.html" << QString() << true;
    QTest::newRow("file-elsewhere") << "file:///home/u/Downloads/page.html" << QString() << false;
    // The path matches the plugin folder, but the host part makes this a file on another machine.
    QTest::newRow("file-remote-host") << "file://server/opt/suite/addins/homepage/x.html" << QString() << false;
    QTest::newRow("home-origin-other-path") << "http://home.test/news/1.html" << QString() << true;
    // Port 80 is the default of http, so this is the same origin as the home address that names no
    // port.
    QTest::newRow("home-origin-explicit-port") << "http://home.test:80/x" << QString() << true;
    QTest::newRow("home-host-letter-case") << "http://HOME.test/x" << QString() << true;
    QTest::newRow("home-host-other-port") << "http://home.test:8000/x" << QString() << false;
    // The home host is also trusted over https, but just on port 443, written out or implied; 8443
    // and 80 are refused below.
    QTest::newRow("home-host-https") << "https://home.test/x" << QString() << true;
    QTest::newRow("home-host-https-explicit-443") << "https://home.test:443/x" << QString() << true;
    QTest::newRow("home-host-https-other-port") << "https://home.test:8443/x" << QString() << false;
    QTest::newRow("home-host-https-port-80") << "https://home.test:80/x" << QString() << false;
    QTest::newRow("https-other-host") << "https://elsewhere.test/x" << QString() << false;
    // A requested address on the home host lends no trust to a document that came from elsewhere.
    QTest::newRow("https-redirected-away") << "https://elsewhere.test/" << "https://home.test/start" << false;
    // The in-view address names port 8080 itself, so its https form is accepted on 8080 and
    // refused on 443 in the next row.
    QTest::newRow("in-view-own-port-https") << "https://other.test:8080/c" << QString() << true;
    QTest::newRow("in-view-own-port-https-443") << "https://other.test/c" << QString() << false;
    // Moving from http to https is accepted, the way back is not: this in-view address was given
    // as https.
    QTest::newRow("in-view-https-downgraded") << "http://view.test/a" << QString() << false;
    // Hosts are compared whole. Neither a name in front of home.test nor one behind it may pass.
    QTest::newRow("home-subdomain") << "http://evil.home.test/x" << QString() << false;
    QTest::newRow("home-suffix-host") << "http://home.test.evil.test/x" << QString() << false;
    QTest::newRow("in-view-origin") << "https://view.test/anything?q=1" << QString() << true;
    QTest::newRow("in-view-explicit-port") << "http://other.test:8080/c" << QString() << true;
    QTest::newRow("in-view-default-port") << "http://other.test/b" << QString() << false;
    QTest::newRow("stranger") << "http://elsewhere.test/" << QString() << false;
    QTest::newRow("redirected-away") << "http://elsewhere.test/" << "http://home.test/start" << false;
    QTest::newRow("data") << "data:text/html,<p>x</p>" << QString() << false;
    QTest::newRow("about-blank") << "about:blank" << QString() << false;
    QTest::newRow("empty") << QString() << QString() << false;
    // The home origin is trusted by itself, so this row holds with or without the requested
    // address; the test after the table separates the two.
    QTest::newRow("error-page-of-home") << sample().homeUrl << local << true;
}

void tst_KTrustedDocument::address()
{
    QFETCH(QString, url);
    QFETCH(QString, requested);
    QFETCH(bool, trusted);
    QCOMPARE(KTrustedDocument::isTrustedAddress(QUrl(url), QUrl(requested), sample()), trusted);
}

// A failed online homepage keeps its own address in the frame; only the
// requested address shows that the local homepage stands in for it. With a
// home address whose origin is not trusted by itself (a file elsewhere), that
// is all the decision has to go on.
void tst_KTrustedDocument::errorPageIsJudgedByItsReplacement()
{
    const QString plugin = hptest::appDir() + QStringLiteral("/addins/homepage");
    QVERIFY(hptest::writeFile(plugin + QStringLiteral("/local.html"),
                              "<html><head><title>local</title></head><body></body></html>"));
    // Neither of these two files is written, so loading either one fails. Just the first is given
    // as the home address.
    const QString missing = hptest::rootDir() + QStringLiteral("/elsewhere/missing.html");
    const QString other = hptest::rootDir() + QStringLiteral("/elsewhere/missing-too.html");

    KTrustedDocument::Addresses a;
    a.pluginDir = plugin;
    a.homeUrl = QUrl::fromLocalFile(missing).toString();
    a.localHomeUrl = QUrl::fromLocalFile(plugin + QStringLiteral("/local.html")).toString();

    QWebView view;
    auto* page = new KWebPage(&view);
    // The page gets the same two addresses as the decision, and before the load, so that the
    // failure is recognised as the homepage's.
    page->setHomeUrl(a.homeUrl);
    page->setLocalHomeUrl(a.localHomeUrl);
    view.setPage(page);

    QSignalSpy done(&view, &QWebView::loadFinished);
    view.load(QUrl(a.homeUrl));
    QVERIFY(hptest::waitForSignal(done));
    // Proves that the local page was really shown before its trust is judged.
    QCOMPARE(view.page()->mainFrame()->title(), QStringLiteral("local"));
    QWebFrame* frame = view.page()->mainFrame();
    QVERIFY2(KTrustedDocument::isTrustedAddress(frame->url(), frame->requestedUrl(), a),
             qPrintable(frame->url().toString() + QStringLiteral(" requested as ") + frame->requestedUrl().toString()));

    // Any other failure keeps WebKit's own handling, and no trust.
    done.clear();
    view.load(QUrl::fromLocalFile(other));
    // The spy was emptied before this load; otherwise the first load's signal would already
    // satisfy the wait.
    QVERIFY(hptest::waitForSignal(done));
    QVERIFY2(!KTrustedDocument::isTrustedAddress(frame->url(), frame->requestedUrl(), a),
             qPrintable(frame->url().toString() + QStringLiteral(" requested as ") + frame->requestedUrl().toString()));
}

// Where nobody on the network path can have written the document.
void tst_KTrustedDocument::secureAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<bool>("secure");

    const QString local = sample().localHomeUrl;
    QTest::newRow("https") << "https://home.test/x" << QString() << true;
    QTest::newRow("https-upper-case-scheme") << "HTTPS://home.test/x" << QString() << true;
    // Trusted in the table above, yet not secure: the two decisions answer different questions,
    // and plain http fails this one even for the home host.
    QTest::newRow("http-elsewhere") << "http://home.test/x" << QString() << false;
    QTest::newRow("http-private-network") << "http://192.168.1.10/x" << QString() << false;
    QTest::newRow("local-file") << local << local << true;
    QTest::newRow("file-remote-host") << "file://server/share/x.html" << QString() << false;
    QTest::newRow("qrc") << "qrc:/pages/x.html" << QString() << true;
    QTest::newRow("loopback") << "http://127.0.0.1:18480/x" << QString() << true;
    QTest::newRow("loopback-whole-block") << "http://127.200.3.4/x" << QString() << true;
    QTest::newRow("just-outside-loopback") << "http://128.0.0.1/x" << QString() << false;
    QTest::newRow("ipv6-loopback") << "http://[::1]:8080/x" << QString() << true;
    QTest::newRow("ipv4-mapped-loopback") << "http://[::ffff:127.0.0.1]/x" << QString() << true;
    QTest::newRow("ipv6-other") << "http://[2001:db8::1]/x" << QString() << false;
    QTest::newRow("localhost") << "http://localhost:18480/x" << QString() << true;
    QTest::newRow("localhost-letter-case") << "http://LocalHost/x" << QString() << true;
    // A host name that merely starts like a loopback address or like localhost can resolve to any
    // machine.
    QTest::newRow("loopback-as-name-prefix") << "http://127.0.0.1.evil.test/x" << QString() << false;
    QTest::newRow("localhost-as-subdomain") << "http://localhost.evil.test/x" << QString() << false;
    QTest::newRow("unspecified-address") << "http://0.0.0.0/x" << QString() << false;
    QTest::newRow("data") << "data:text/html,<p>x</p>" << QString() << false;
    QTest::newRow("about-blank") << "about:blank" << QString() << false;
    QTest::newRow("empty") << QString() << QString() << false;
    // Its content is the local file; its address the failed one's.
    QTest::newRow("local-page-for-failed-home") << sample().homeUrl << local << true;
    // Same url as the row before; just the requested address differs, and that alone turns the
    // verdict.
    QTest::newRow("failed-home-without-local-page") << sample().homeUrl << QString() << false;
}

void tst_KTrustedDocument::secureAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, requested);
    QFETCH(bool, secure);
    QCOMPARE(KTrustedDocument::isSecureAddress(QUrl(url), QUrl(requested), sample()), secure);
}

// The Q_OBJECT class is declared in a source file, so its moc output has to be included after it.
HP_TEST_MAIN(tst_KTrustedDocument)
#include "tst_ktrusteddocument.moc"
