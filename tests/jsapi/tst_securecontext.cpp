/*
 * Runs the same calls on homepageapi from four page addresses and checks that the user's data is
 * answered, or withheld, according to where the page came from. initTestCase() builds one server,
 * one shell and a set of files that all rows share, and init() puts back what the previous row may
 * have changed. Each row then moves the shared main view to its address with show() and evaluates
 * script there through run(). Besides the script's answers, it checks the pins, the recent list,
 * the open tabs and the disk, so a refusal must also leave no effect.
 */
#include "hptest.h"
#include "khomepageshell.h"
#include "klogcapture.h"
#include "ktestclock.h"
#include "ktestserver.h"

#include "config/khomepagesettings.h"
#include "download/ktemplatefolder.h"
#include "plugin/khomepagestartup.h"
#include "storage/krecentpins.h"
#include "storage/kwrittenfiles.h"
#include "tab/khomepagemainwindow.h"
#include "web/kwebview.h"

#include "tav/kxrecentdocuments.h"

#include <QDir>
#include <QNetworkProxy>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

#include <memory>

namespace {

KHomepageMainWindow& tab()
{
    return KHomepageShell::tab();
}

// The title doubles as the body, so a test can tell from the frame's title which page has loaded.
// The text goes in unescaped, so pass plain words.
QByteArray page(const QByteArray& title)
{
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

} // namespace

// The user's recent documents and downloads (paths, names, first-page
// pictures) go only to a page that nobody on the network path can have
// changed: https, a local file, or this machine's loopback interface. A
// trusted homepage over plain http from elsewhere gets "[]" and false.
//
// The homepage here is at http://homepage.test, a name no resolver answers:
// every request goes to the test's own server, which serves as the
// application's proxy, so nothing leaves the machine.
class tst_SecureContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void privateData_data();
    void privateData();

private:
    QWebFrame* frame() const { return tab().mainView()->page()->mainFrame(); }
    QString run(const QString& expr) const;
    bool show(const QUrl& url);
    int documentTabs() const { return m_shell->documentTabs(); }

    KTestServer m_server;
    std::unique_ptr<KHomepageShell> m_shell;
    KTestClock m_clock;
    QString m_document;
    // Written once in initTestCase(); no row removes it, so init() need not restore it as it does
    // m_document and m_userTemplate.
    QString m_template;
    QString m_userTemplate;
};

// Returns the result's type and value as one string, so that look-alikes stay apart: the text "[]"
// gives "string:[]", while an empty array would give "object:". An exception comes back as
// "throw:" plus its message instead of being lost. The expression is placed in parentheses, so it
// must be an expression and not a statement.
QString tst_SecureContext::run(const QString& expr) const
{
    return frame()
        ->evaluateJavaScript(QStringLiteral("(function(){ try { var r = (%1); return typeof r + ':' + r; }"
                                            " catch (e) { return 'throw:' + e; } })()")
                                 .arg(expr))
        .toString();
}

// Returns true without reloading when the frame is already at the address. Otherwise the load must
// report success and the frame must end up at exactly this address, so a redirect or a blocked
// navigation counts as failure.
bool tst_SecureContext::show(const QUrl& url)
{
    if (frame()->url() == url)
        return true;
    // Created before load(), so the signal can't be missed.
    QSignalSpy loaded(tab().mainView(), &QWebView::loadFinished);
    tab().mainView()->load(url);
    return hptest::waitForSignal(loaded) && loaded.last().at(0).toBool() && frame()->url() == url;
}

void tst_SecureContext::initTestCase()
{
    // Whatever host a request names, the path says what it gets.
    const QMap<QByteArray, QByteArray> pages = {{"/home.html", page("home")}, {"/view.html", page("view")}};
    // The map is captured by value because the handler is still called after initTestCase() has
    // returned.
    m_server.setDefaultHandler([pages](const KTestServer::Request& r) {
        QByteArray path = r.path;
        if (path.startsWith("http://"))
            path = QUrl::fromEncoded(path).path(QUrl::FullyEncoded).toLatin1();
        return pages.contains(path) ? KTestServer::Reply::content(pages.value(path), "text/html")
                                    : KTestServer::Reply::notFound();
    });
    QVERIFY(m_server.start());
    // Comes after start(), since the port must be known, and before the shell opens, since its
    // first load already needs the proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                     m_server.port()));
    // Prefetching would look host names up by itself, past the proxy.
    QWebSettings::globalSettings()->setAttribute(QWebSettings::DnsPrefetchEnabled, false);

    const QByteArray port = QByteArray::number(m_server.port());
    QVERIFY(KHomepageShell::writeConfig("http://homepage.test:" + port + "/home.html",
                                        {"http://127.0.0.1:" + port + "/view.html",
                                         "http://localhost:" + port + "/view.html"}));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/page.html"), page("plugin")));
    QVERIFY2(openLocalStore(), "the plugin's store did not open");

    // One recent document and one downloaded template.
    m_document = hptest::homeDir() + QStringLiteral("/Documents/memo.vrt");
    QVERIFY(hptest::writeFile(m_document, "a recent template"));
    m_template = templateFilePath(QStringLiteral("letters"), QStringLiteral("letter.vrt"));
    QVERIFY(hptest::writeFile(m_template, "a letter"));
    // The record describes the file just written: path and md5 must match it, so change the
    // content in both places.
    KWrittenFiles::Entry entry;
    entry.path = m_template;
    entry.md5 = KWrittenFiles::md5Hex("a letter");
    entry.wdid = QStringLiteral("t1");
    entry.name = QStringLiteral("letter.vrt");
    entry.category = QStringLiteral("letters");
    QVERIFY(KWrittenFiles::instance()->record(entry));
    // And one of the user's own templates, before anything reads where they are.
    QVERIFY(hptest::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                              "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"));
    // Just the path is set here; init() writes the file before each row.
    m_userTemplate = hptest::homeDir() + QStringLiteral("/Templates/weekly.vrt");

    m_shell = std::make_unique<KHomepageShell>();
    QVERIFY(m_shell->open());
    m_clock.drive(tab().mainView());
    // Loading is asynchronous, so this keeps the event loop running until the homepage has its
    // title.
    QTRY_COMPARE(frame()->title(), QStringLiteral("home"));
    // The name went to the proxy, never to a resolver.
    QVERIFY(m_server.lastRequest().target.startsWith("http://homepage.test:" + port + "/home.html"));
}

void tst_SecureContext::cleanupTestCase()
{
    m_shell->closeDocumentTabs();
    // The shell goes before the proxy is reset, so its page can't send a request without the
    // proxy.
    m_shell.reset();
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
}

// A secure row pins the document, opens tabs, takes the document off the recent list and deletes
// the user template. All of that is undone here, so rows can run alone or in any order.
void tst_SecureContext::init()
{
    m_clock.passQuietTime();
    m_shell->closeDocumentTabs();
    QString error;
    QVERIFY2(KxRecentDocuments().record(m_document, &error), qPrintable(error));
    QVERIFY(KRecentPins::instance()->unpin(m_document));
    QVERIFY(hptest::writeFile(m_userTemplate, "the user's template"));
}

void tst_SecureContext::privateData_data()
{
    QTest::addColumn<QString>("address"); // "@port@" is the server's
    QTest::addColumn<bool>("secure");

    QTest::newRow("http-from-elsewhere") << "http://homepage.test:@port@/home.html" << false;
    QTest::newRow("loopback") << "http://127.0.0.1:@port@/view.html" << true;
    QTest::newRow("localhost") << "http://localhost:@port@/view.html" << true;
    QTest::newRow("local-file") << "plugin" << true;
}

void tst_SecureContext::privateData()
{
    QFETCH(QString, address);
    QFETCH(bool, secure);
    const QUrl url = address == QLatin1String("plugin")
                         ? QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/page.html"))
                         : QUrl(QString(address).replace(QLatin1String("@port@"), QString::number(m_server.port())));
    QVERIFY2(show(url), qPrintable(url.toString() + QStringLiteral(" shows ") + frame()->url().toString()));
    // A trusted document either way.
    QCOMPARE(run(QStringLiteral("typeof homepageapi")), QStringLiteral("string:object"));
    // The calls below insert this without adding quotes, so the literal has to bring its own.
    const QString path = hptest::scriptLiteral(m_document);
    KLogCapture log("homepage.jsapi", QStringLiteral("refused the recent documents"));

    // Two rounds make an insecure page ask repeatedly, which the log check further down relies on.
    for (int round = 0; round < 2; ++round) {
        const QString recent = run(QStringLiteral("homepageapi.GetRecentDocuments(5)"));
        const QString history = run(QStringLiteral("homepageapi.GetDownloadHistory(5)"));
        const QString templates = run(QStringLiteral("homepageapi.GetUserTemplates(5)"));
        const QString folder = run(QStringLiteral("homepageapi.GetUserTemplateFolder()"));
        if (secure) {
            QVERIFY2(recent.contains(m_document), qPrintable(recent));
            QVERIFY2(history.contains(m_template), qPrintable(history));
            QVERIFY2(templates.contains(m_userTemplate), qPrintable(templates));
            QCOMPARE(folder, QStringLiteral("string:") + QFileInfo(m_userTemplate).absolutePath());
        } else {
            QCOMPARE(recent, QStringLiteral("string:[]"));
            QCOMPARE(history, QStringLiteral("string:[]"));
            QCOMPARE(templates, QStringLiteral("string:[]"));
            QCOMPARE(folder, QStringLiteral("string:"));
        }
    }
    const QString answer = secure ? QStringLiteral("boolean:true") : QStringLiteral("boolean:false");
    QCOMPARE(run(QStringLiteral("homepageapi.PinRecentDocument(%1, true)").arg(path)), answer);
    // Pins that can't be read count as an empty set, which would fail a secure row.
    QCOMPARE(KRecentPins::instance()->pinned().value_or(QSet<QString>()).contains(m_document), secure);
    QCOMPARE(run(QStringLiteral("homepageapi.OpenRecentDocument(%1)").arg(path)), answer);
    QCOMPARE(documentTabs(), secure ? 1 : 0);
    QCOMPARE(run(QStringLiteral("homepageapi.RemoveRecentDocument(%1)").arg(path)), answer);
    bool listed = false;
    for (const KxRecentDocument& doc : KxRecentDocuments().documents())
        listed = listed || doc.path == m_document;
    // init() recorded the document, so it must still be listed after a refused removal and be gone
    // after a granted one.
    QCOMPARE(listed, !secure);
    const QString userTemplate = hptest::scriptLiteral(m_userTemplate);
    QCOMPARE(run(QStringLiteral("homepageapi.NewFromUserTemplate(%1)").arg(userTemplate)), answer);
    // The count adds to the tab opened from the recent document: 1, then 2. It relies on init()
    // having closed earlier tabs.
    QCOMPARE(documentTabs(), secure ? 2 : 0);
    QCOMPARE(run(QStringLiteral("homepageapi.RemoveUserTemplate(%1)").arg(userTemplate)), answer);
    QCOMPARE(QFileInfo::exists(m_userTemplate), !secure);
    // Told once, however often the page asks.
    QCOMPARE(log.lines().size(), secure ? 0 : 1);

    // The other methods answer as always.
    QCOMPARE(run(QStringLiteral("homepageapi.getDefaultTemplateDownDir()")),
             QStringLiteral("string:") + defaultTemplateDir().absolutePath());
    QCOMPARE(run(QStringLiteral("homepageapi.GetLocalList(5)")), QStringLiteral("string:[]"));
    // The comma expression adds first and yields what the get returns. The expected answer is text
    // with single quotes, compared character by character.
    QCOMPARE(run(QStringLiteral("(homepageapi.localstorageAdd('k', 'v', 's'), homepageapi.localstorageGet('k'))")),
             QStringLiteral("string:['v', 's']"));
}

HP_TEST_MAIN(tst_SecureContext)
#include "tst_securecontext.moc"
