/*
 * Checks what a click on a link in the homepage leads to, first as a bare decision and then in a
 * running shell. decide() feeds addresses to KLinkAction::decide and compares the kind and the
 * decoded parts. The other tests share one shell, server and template store, made once in
 * initTestCase, so files, tabs and download records pile up from row to row. They therefore
 * compare with counts and file lists taken just before the click, and init() clears the recorded
 * addresses and messages each time. The last tests go back from an in-view page with the keyboard
 * and let a page download a template by script.
 */
#include "config/khomepagesettings.h"
#include "download/ktemplatefolder.h"
#include "plugin/khomepage.h"
#include "tab/klinkaction.h"
#include "web/kwebview.h"

#include "hptest.h"
#include "khomepageshell.h"
#include "ktestserver.h"
#include "kurlrecorder.h"
#include "kteststore.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"

#include <QCryptographicHash>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QWebFrame>
#include <QWebPage>

#include <memory>

// Lets the kind travel through a QVariant, which test columns and QFETCH need. It has to stand
// outside any namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(KLinkAction::Kind)

namespace {

KHomepageMainWindow& tab()
{
    return KHomepageShell::tab();
}

// The homepage for clicks. Its inner frame is there so that a link loaded "in the frame" can be
// told from one that replaces the whole page.
const QByteArray kPage = "<html><body><p>homepage</p>"
                         "<iframe id='f' src='/inner.html'></iframe></body></html>";

// A trusted page that clicks a template link and polls the lists until the
// template is among the downloaded ones.
const QByteArray kRoadPage = R"(<html><body>
<a id="t" href="/t/road?act=dl&wdid=77&name=road.docx&class=road">road</a>
<script>
window.seen = { down: [], display: [], local: '', done: false };
function poll() {
  var down = homepageapi.GetDownList(10);
  if (down) window.seen.down.push(down);
  window.seen.display.push(homepageapi.GetDisplayList(10));
  var local = homepageapi.GetLocalList(10);
  if (local.indexOf('"wdid":77') >= 0) {
    window.seen.local = local;
    window.seen.done = true;
    return;
  }
  setTimeout(poll, 10);
}
window.onload = function () {
  document.getElementById('t').click();
  poll();
};
</script></body></html>)";

// Every file and folder below folder, relative to it.
QStringList filesBelow(const QString& folder)
{
    // Compares names only: a file that appears or vanishes shows up, while one with changed
    // contents does not. Hidden files count too, so leftovers with a leading dot are noticed.
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator gives no fixed order, so two lists of the same folder can be compared only
    // after sorting.
    files.sort();
    return files;
}

} // namespace

// The test functions run in the order they are declared, on the same shell, so a later one finds
// the tabs and files that earlier rows left.
class tst_LinkActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void decide_data();
    void decide();

    void clickedLink_data();
    void clickedLink();
    void pageDownloadsTemplate();
    void backAfterInViewPage_data();
    void backAfterInViewPage();

private:
    QWebPage* page() const { return m_shell->page(); }
    QString templateDir() const { return defaultTemplateDir().path(); }
    bool loadPage(const QByteArray& target) { return m_shell->load(m_server.url(target)); }
    // The texts of the message boxes shown, each answered at once.
    const QStringList& messages() const { return m_shell->messages(); }

    // Declared before the store and the shell, so it is destroyed after them; the store is built
    // on a reference to it.
    KTestServer m_server;
    std::unique_ptr<KTestStore> m_store;
    std::unique_ptr<KHomepageShell> m_shell;
    // Taken from the shell in initTestCase and not deleted here; of no use once cleanupTestCase
    // has dropped the shell.
    KxMainWindow* m_window = nullptr;
    // Set up for "http" addresses; it collects the links that leave the application, which the
    // external rows expect and the others must not cause.
    KUrlRecorder m_external {{QStringLiteral("http")}};
};

void tst_LinkActions::initTestCase()
{
    // First of all, because the store and the configured addresses below are built from the
    // running server's base address.
    QVERIFY(m_server.start());
    m_store = std::make_unique<KTestStore>(m_server);
    // The homepage's address is configured as "/page.html?", while the tests load and compare
    // "/page.html".
    m_server.setReply("/page.html", KTestServer::Reply::content(kPage, "text/html"));
    m_server.setReply("/inner.html", KTestServer::Reply::content("<input id='i'>", "text/html"));
    m_server.setReply("/road.html", KTestServer::Reply::content(kRoadPage, "text/html"));
    for (const QByteArray& other : {QByteArray("/p"), QByteArray("/inview.html")})
        m_server.setReply(other, KTestServer::Reply::content("<p>other</p>", "text/html"));

    // The online homepage and the one in-view address live on the test server.
    QVERIFY(KHomepageShell::writeConfig(m_server.base() + "/page.html?", {m_server.base() + "/inview.html"}));

    // A failed download's notice is shown, not run: it is found among the windows.
    m_shell = std::make_unique<KHomepageShell>();
    // Set before the shell opens, so that no message box can hold up the run; the texts are kept
    // for messages().
    m_shell->answerMessageBoxes();
    QVERIFY(m_shell->open());
    m_window = m_shell->window();
}

void tst_LinkActions::cleanupTestCase()
{
    // Ends the shell while the server and the store still exist, rather than leaving it to the
    // destruction of the members.
    m_shell.reset();
}

// Runs before every row, not just every function. Only clickedLink needs the homepage freshly
// loaded; the other functions load their own page or none.
void tst_LinkActions::init()
{
    m_external.clear();
    m_shell->clearMessages();
    if (!QTest::currentTestFunction() || qstrcmp(QTest::currentTestFunction(), "clickedLink") != 0)
        return;
    QVERIFY(loadPage("/page.html"));
    // The page's current frame is the focused one.
    page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("document.getElementById('f').contentDocument.getElementById('i').focus()"));
    // The rows that load in the frame depend on this: the focus in the inner frame's input makes
    // that frame the current one.
    QVERIFY(page()->currentFrame() != page()->mainFrame());
    // Forgets the requests for the homepage and its inner frame, so the counts in clickedLink
    // start at zero.
    m_server.clearRequests();
}

void tst_LinkActions::decide_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("inView");
    QTest::addColumn<KLinkAction::Kind>("kind");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("md5");

    const QString h = QStringLiteral("http://store.test/p");
    // An in-view address wins over everything in the query, even a complete download request, and
    // the name and class are not reported.
    QTest::newRow("in-view-download") << h + "?act=download&name=x&class=c" << true << KLinkAction::LoadInView
                                      << "" << "" << "";
    QTest::newRow("in-view-plain") << h << true << KLinkAction::LoadInView << "" << "" << "";
    // The class is passed on whole, "a/b/c"; cutting it down to a folder comes later, as the rows
    // of clickedLink show.
    QTest::newRow("act-dl") << h + "?act=dl&name=x.docx&class=a/b/c&md5=AB12" << false << KLinkAction::Download
                            << "a/b/c" << "x.docx" << "AB12";
    QTest::newRow("act-download") << h + "?act=download&name=x&class=c" << false << KLinkAction::Download << "c"
                                  << "x" << "";
    // The value is compared with its case: "DL" is just another unknown action and falls back to
    // loading in the frame.
    QTest::newRow("act-dl-upper-case") << h + "?act=DL&name=x" << false << KLinkAction::LoadInFrame << ""
                                       << "" << "";
    // A new document takes no name, so the one in the address is dropped.
    QTest::newRow("act-newdoc") << h + "?act=newdoc&name=x" << false << KLinkAction::NewDocument << "" << ""
                                << "";
    QTest::newRow("act-other") << h + "?act=open" << false << KLinkAction::LoadInFrame << "" << "" << "";
    QTest::newRow("mod-template") << h + "?mod=template" << false << KLinkAction::LoadInFrame << "" << "" << "";
    QTest::newRow("mod-template2") << h + "?mod=template2" << false << KLinkAction::LoadInFrame << "" << ""
                                   << "";
    // An empty act counts like a missing one, so mod=template still decides.
    QTest::newRow("mod-template-empty-act") << h + "?mod=template&act=" << false << KLinkAction::LoadInFrame
                                            << "" << "" << "";
    QTest::newRow("mod-template-dl") << h + "?mod=template&act=dl&name=n" << false << KLinkAction::Download << ""
                                     << "n" << "";
    // Capital T makes a different value: "Template" goes outside the application, "template" stays
    // in the frame. An act=dl comes before either.
    QTest::newRow("mod-Template-capital") << h + "?mod=Template" << false << KLinkAction::OpenExternally << ""
                                          << "" << "";
    QTest::newRow("mod-Template-dl") << h + "?mod=Template&act=dl&name=n" << false << KLinkAction::Download
                                     << "" << "n" << "";
    // A search word comes before mod=Template, which alone would open externally.
    QTest::newRow("mod-Template-keyword") << h + "?mod=Template&keyword=k" << false << KLinkAction::LoadInView
                                          << "" << "" << "";
    QTest::newRow("keyword") << h + "?keyword=letters" << false << KLinkAction::LoadInView << "" << "" << "";
    // An empty search word counts as none, so the address is treated like one without a query.
    QTest::newRow("keyword-empty") << h + "?keyword=" << false << KLinkAction::OpenExternally << "" << "" << "";
    QTest::newRow("no-items") << h << false << KLinkAction::OpenExternally << "" << "" << "";
    // The percent codes are UTF-8 bytes, and decoded they must equal the collection folder's name
    // exactly.
    QTest::newRow("class-percent-utf8")
        << h + "?act=dl&name=s.docx&class=%E6%A8%A1%E6%9D%BF%E5%90%88%E9%9B%86" << false << KLinkAction::Download
        << KTemplateFolder::collectionFolderName() << "s.docx" << "";
    // Decoded once and completely: %2F becomes a slash, %25 a percent sign and %2B a plus, so the
    // name may contain a slash at this stage.
    QTest::newRow("name-percent-decoded") << h + "?act=dl&name=a%2Fb%20c%25d%2Be" << false
                                          << KLinkAction::Download << "" << "a/b c%d+e" << "";
    // A plus is not turned into a space, unlike in form data; only %20 stands for one.
    QTest::newRow("plus-stays-plus") << h + "?act=dl&name=a+b" << false << KLinkAction::Download << "" << "a+b"
                                     << "";
}

void tst_LinkActions::decide()
{
    QFETCH(QString, url);
    QFETCH(bool, inView);
    QFETCH(KLinkAction::Kind, kind);
    QFETCH(QString, category);
    QFETCH(QString, name);
    QFETCH(QString, md5);
    const KLinkAction action = KLinkAction::decide(QUrl(url), inView);
    QCOMPARE(action.kind, kind);
    QCOMPARE(action.category, category);
    QCOMPARE(action.name, name);
    QCOMPARE(action.md5, md5);
}

void tst_LinkActions::clickedLink_data()
{
    QTest::addColumn<QByteArray>("target");
    // view, frame, external, newdoc, download (and opened), present (opened
    // from disk, no request), stored (not opened), refused (no request),
    // failed (message after the requests)
    QTest::addColumn<QString>("effect");
    // The file, below the template folder, or the message.
    QTest::addColumn<QString>("detail");

    QTest::newRow("in-view-despite-download") << QByteArray("/inview.html?act=download&wdid=1&name=v.docx&class=c")
                                              << "view" << "";
    QTest::newRow("keyword") << QByteArray("/p?keyword=letters") << "view" << "";
    QTest::newRow("mod-Template-keyword") << QByteArray("/p?mod=Template&keyword=k") << "view" << "";
    QTest::newRow("mod-template") << QByteArray("/p?mod=template") << "frame" << "";
    QTest::newRow("mod-template2") << QByteArray("/p?mod=template2") << "frame" << "";
    QTest::newRow("act-other") << QByteArray("/p?act=open") << "frame" << "";
    QTest::newRow("mod-Template") << QByteArray("/p?mod=Template") << "external" << "";
    QTest::newRow("no-items") << QByteArray("/p") << "external" << "";
    QTest::newRow("act-newdoc") << QByteArray("/p?act=newdoc&mod=template") << "newdoc" << "";

    // Only the last part of the class becomes a folder: "a/b/c" puts the file in "c", not in three
    // nested folders.
    QTest::newRow("download-class-a-b-c") << QByteArray("/t/abc?act=download&wdid=11&name=abc.docx&class=a/b/c")
                                          << "download" << "c/abc.docx";
    QTest::newRow("dl-class-c") << QByteArray("/t/c?act=dl&wdid=12&name=c.docx&class=c") << "download"
                                << "c/c.docx";
    // After the trailing slash the last part is empty, so the file lands directly in the template
    // folder.
    QTest::newRow("dl-class-trailing-slash") << QByteArray("/t/top?act=dl&wdid=13&name=top.docx&class=c/")
                                             << "download" << "top.docx";
    QTest::newRow("dl-mod-template") << QByteArray("/t/m?mod=template&act=dl&wdid=14&name=m.docx&class=c")
                                     << "download" << "c/m.docx";
    QTest::newRow("dl-name-with-space") << QByteArray("/t/sp?act=dl&wdid=15&name=my%20letter.docx&class=c")
                                        << "download" << "c/my letter.docx";
    // Templates of the collection class are kept as the zip that came, "set.zip" instead of
    // "set.docx", and are not opened.
    QTest::newRow("dl-collection-utf8")
        << QByteArray("/t/set?act=dl&wdid=16&name=set.docx&class=%E6%A8%A1%E6%9D%BF%E5%90%88%E9%9B%86")
        << "stored" << KTemplateFolder::collectionFolderName() + "/set.zip";
    // The checksum is that of the file already on disk, written by clickedLink before the click,
    // so the file is opened without asking the server. It is given in upper-case hex.
    QTest::newRow("dl-present-with-checksum")
        << QByteArray("/t/kept?act=dl&wdid=18&name=kept.docx&class=c&md5=")
               + QCryptographicHash::hash("kept before", QCryptographicHash::Md5).toHex().toUpper()
        << "present" << "c/kept.docx";
    // The only /t/ row for which no template is put in the store, so the download is requested and
    // then fails.
    QTest::newRow("dl-not-in-store") << QByteArray("/t/gone?act=dl&wdid=17&name=gone.docx&class=c") << "failed"
                                     << "Failed in downloading \"gone.docx\".";

    // The slashes are encoded, so the refusal has to act on the decoded name. The message shows
    // only what follows the last slash.
    QTest::newRow("name-climbs-encoded")
        << QByteArray("/t/evil?act=dl&wdid=20&name=..%2F..%2F..%2Fevil.docx&class=c") << "refused"
        << "Failed in downloading \"evil.docx\".";
    QTest::newRow("name-climbs") << QByteArray("/t/evil?act=dl&wdid=21&name=../evil.docx&class=c") << "refused"
                                 << "Failed in downloading \"evil.docx\".";
    QTest::newRow("name-absolute") << QByteArray("/t/evil?act=dl&wdid=22&name=%2Fetc%2Fpasswd&class=c")
                                   << "refused" << "Failed in downloading \"passwd\".";
    QTest::newRow("name-dot-dot") << QByteArray("/t/evil?act=dl&wdid=23&name=..&class=c") << "refused"
                                  << "Failed in downloading \"..\".";
    QTest::newRow("name-dot") << QByteArray("/t/evil?act=dl&wdid=24&name=.&class=c") << "refused"
                              << "Failed in downloading \".\".";
    // An empty name and a missing one end alike, with an empty pair of quotes in the message.
    QTest::newRow("name-empty") << QByteArray("/t/evil?act=dl&wdid=25&name=&class=c") << "refused"
                                << "Failed in downloading \"\".";
    QTest::newRow("name-missing") << QByteArray("/t/evil?act=dl&wdid=26&class=c") << "refused"
                                  << "Failed in downloading \"\".";
    // The backslash is refused although it separates no folders on this platform's file system,
    // and so the message shows the name uncut.
    QTest::newRow("name-backslash") << QByteArray("/t/evil?act=dl&wdid=27&name=a%5Cb.docx&class=c")
                                    << "refused" << "Failed in downloading \"a\\b.docx\".";
    // Here the name is fine and the class is not: its last part, "..", would be the folder.
    QTest::newRow("class-ends-dot-dot") << QByteArray("/t/evil?act=dl&wdid=28&name=x.docx&class=a/..")
                                        << "refused" << "Failed in downloading \"x.docx\".";
    QTest::newRow("class-dot") << QByteArray("/t/evil?act=dl&wdid=29&name=x.docx&class=.") << "refused"
                               << "Failed in downloading \"x.docx\".";
    QTest::newRow("class-backslash") << QByteArray("/t/evil?act=dl&wdid=30&name=x.docx&class=..%5C..")
                                     << "refused" << "Failed in downloading \"x.docx\".";
}

void tst_LinkActions::clickedLink()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, effect);
    QFETCH(QString, detail);

    const QByteArray path = target.left(target.indexOf('?'));
    KTestStore::Template t;
    // The refused rows get a template as well, so the server could deliver it; that nothing is
    // requested or written is then due to the refusal alone.
    if (path.startsWith("/t/") && effect != QLatin1String("failed"))
        t = m_store->addTemplate(path, QStringLiteral("x.docx"), "template of " + path);
    if (effect == QLatin1String("present"))
        QVERIFY(hptest::writeFile(templateDir() + QLatin1Char('/') + detail, "kept before"));
    // Taken after the file of the "present" row is written, so that file is not mistaken for an
    // effect of the click.
    const QStringList filesBefore = filesBelow(hptest::homeDir()) + filesBelow(hptest::rootDir() + "/data");
    KDownloadRecords* records = KHomepage::instance()->downloader()->records();
    const int displayBefore = records->displayEntries().size();
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    const int tabsBefore = bar->count();

    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    const QUrl url = m_server.url(target);
    // Loads in any frame and downloads both start inside the click.
    QSignalSpy loads(page(), &QWebPage::loadStarted);
    // Sends the view's signal directly instead of a mouse click, so any address can be tried
    // without a matching link in the page. The spies must already exist, because much happens
    // before this returns.
    emit tab().mainView()->linkClicked(url);

    if (effect == QLatin1String("view") || effect == QLatin1String("frame")) {
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(target), 1, 10000);
        if (effect == QLatin1String("view")) {
            QTRY_COMPARE(page()->mainFrame()->url(), url);
        } else {
            // A child frame's url() stays empty here; its script knows its address.
            QTRY_COMPARE(page()->mainFrame()->evaluateJavaScript(
                             QStringLiteral("document.getElementById('f').contentWindow.location.href")),
                         QVariant(url.toString()));
            // The frame took the link, so the main page must still be the homepage.
            QCOMPARE(page()->mainFrame()->url(), m_server.url("/page.html"));
        }
    } else if (effect == QLatin1String("external")) {
        // Compared without waiting: the address has to be handed over inside the click, once and
        // unchanged.
        QCOMPARE(m_external.urls(), QList<QUrl> {url});
    } else if (effect == QLatin1String("newdoc")) {
        QCOMPARE(bar->count(), tabsBefore + 1);
        QVERIFY2(!tab().isWindowActive(), "the new document is not in front");
        // A new document must leave no other trace: no load, no task, no record, no file and no
        // request.
        QCOMPARE(loads.count(), 0);
        QVERIFY2(records->tasks().isEmpty(), "a download started");
        QCOMPARE(records->displayEntries().size(), displayBefore);
        QCOMPARE(filesBelow(hptest::homeDir()) + filesBelow(hptest::rootDir() + "/data"), filesBefore);
        QCOMPARE(m_server.requestCount(), 0);
    } else if (effect == QLatin1String("download") || effect == QLatin1String("stored")) {
        const QString file = templateDir() + QLatin1Char('/') + detail;
        if (effect == QLatin1String("download")) {
            QVERIFY(hptest::waitForSignal(opened));
            QCOMPARE(opened.at(0).at(0).toString(), file);
            // The file on disk must equal the template's own content, whereas the collection row
            // below expects the zip as served.
            QCOMPARE(hptest::readFile(file), t.content);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 10000);
            // The file may exist before its last bytes are written, so its contents are compared
            // repeatedly until they match.
            QTRY_COMPARE(hptest::readFile(file), t.zipped);
            // Leaves time for an opening that would come late; without the pause the zero below
            // would prove little.
            QTest::qWait(100);
            QCOMPARE(opened.count(), 0);
        }
        // The first request must carry the downloader's own name, which shows that it was not the
        // page that fetched the file.
        QCOMPARE(m_server.requests().value(0).header("User-Agent"), QByteArray("quireo"));
    } else if (effect == QLatin1String("present")) {
        // The answer from disk comes inside the click.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), templateDir() + QLatin1Char('/') + detail);
        QCOMPARE(hptest::readFile(templateDir() + QLatin1Char('/') + detail), QByteArray("kept before"));
        QCOMPARE(m_server.requestCount(), 0);
    } else if (effect == QLatin1String("failed")) {
        // The joined texts equal the expected one only if exactly one message came; two would be
        // separated by a line break.
        QTRY_COMPARE_WITH_TIMEOUT(messages().join(QLatin1Char('\n')), detail, 10000);
        QCOMPARE(m_server.requestCount(path), 1);
    } else if (effect == QLatin1String("refused")) {
        // The notice opens from the event loop, after the click.
        QVERIFY(messages().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(messages().join(QLatin1Char('\n')), detail, 10000);
        // Nothing may have happened by the time the notice is shown: no request, no new file, no
        // display entry, no task.
        QCOMPARE(m_server.requestCount(), 0);
        QCOMPARE(filesBelow(hptest::homeDir()) + filesBelow(hptest::rootDir() + "/data"), filesBefore);
        QCOMPARE(records->displayEntries().size(), displayBefore);
        QCOMPARE(records->tasks().size(), 0);
    } else {
        QFAIL("unknown effect");
    }

    if (effect != QLatin1String("failed") && effect != QLatin1String("refused"))
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
    if (effect != QLatin1String("external"))
        QCOMPARE(m_external.urls(), QList<QUrl>());
}

void tst_LinkActions::backAfterInViewPage_data()
{
    QTest::addColumn<QString>("focus"); // what holds the keyboard focus when Alt+Left comes
    QTest::newRow("view") << "view";
    QTest::newRow("tab") << "tab";
}

// After an in-view page, Alt+Left brings the homepage back, wherever in the tab the focus is.
void tst_LinkActions::backAfterInViewPage()
{
    QFETCH(QString, focus);
    QWebView* view = tab().mainView();
    // Earlier rows may have opened a document in front of the homepage.
    tab().activateWindow();
    // Gives the view's history the homepage as the entry that Alt+Left must return to.
    QVERIFY2(loadPage("/page.html"), "the homepage did not load");
    QSignalSpy loaded(view, &QWebView::loadFinished);
    emit view->linkClicked(m_server.url("/inview.html"));
    QVERIFY2(hptest::waitForSignal(loaded), "the in-view page did not load");
    QCOMPARE(view->url().path(), QStringLiteral("/inview.html"));

    QWidget* target = view;
    // With the focus on the tab's window the key does not go to the web view first, so the
    // shortcut has to work there too.
    if (focus == QLatin1String("tab"))
        target = tab().subWindow();
    // Keys reach the active window; earlier rows' message boxes may have taken it.
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    target->setFocus();
    // Drops the finished load of the in-view page; otherwise the wait below would end at once on
    // the old signal.
    loaded.clear();
    QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
    QVERIFY2(hptest::waitForSignal(loaded), "Alt+Left went nowhere");
    QCOMPARE(view->url().path(), QStringLiteral("/page.html"));
}

void tst_LinkActions::pageDownloadsTemplate()
{
    KTestStore::Options slow;
    slow.zipCopy = false;
    // 200000 bytes in steps of 8000 with 30 ms between them are 25 steps, about 750 ms. The page
    // polls every 10 ms and so can see the download while it runs.
    slow.delivery.chunkBytes = 8000;
    slow.delivery.delayMs = 30;
    const KTestStore::Template t = m_store->addTemplate("/t/road", QStringLiteral("road.docx"),
                                                        QByteArray(200000, 'r'), slow);
    // The link's class "road" gives the folder and its name the file, just as for a click in the
    // rows above.
    const QString file = templateDir() + QStringLiteral("/road/road.docx");

    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    QVERIFY(loadPage("/road.html"));
    QVERIFY(hptest::waitForSignal(opened, 1, 30000));
    QCOMPARE(opened.at(0).at(0).toString(), file);
    QCOMPARE(hptest::readFile(file), t.content);
    // The document can open before the page's next poll finds it in the local list, so the
    // script's flag is awaited separately.
    QTRY_VERIFY(page()->mainFrame()->evaluateJavaScript(QStringLiteral("window.seen.done")).toBool());

    const QVariantMap seen = page()->mainFrame()->evaluateJavaScript(QStringLiteral("window.seen")).toMap();
    const QStringList down = seen.value(QStringLiteral("down")).toStringList();
    QVERIFY2(!down.isEmpty(), "no running download was listed");
    // Each answer must start with this download, and its name is the full path of the file, not
    // the bare "road.docx".
    for (const QString& d : down)
        QVERIFY2(d.startsWith(QStringLiteral("[{\"wdid\":77,\"name\":\"") + file + QStringLiteral("\",\"percent\":\"")),
                 qPrintable(d));
    // At least one answer has to show a percentage other than 0, or the list would name the
    // download without following it.
    QVERIFY2(std::any_of(down.cbegin(), down.cend(), [](const QString& d) {
                 return !d.endsWith(QLatin1String("\"percent\":\"0\"}]"));
             }),
             qPrintable(QStringLiteral("no progress in ") + down.join(QLatin1Char(' '))));
    const QStringList display = seen.value(QStringLiteral("display")).toStringList();
    QVERIFY2(!display.isEmpty(), "the display list was never read");
    // Only the last answer counts, because the first polls may have run before the download was
    // recorded.
    QVERIFY2(display.last().startsWith(QStringLiteral("[{\"wdid\":77,\"name\":\"") + file), qPrintable(display.last()));
    const QString local = seen.value(QStringLiteral("local")).toString();
    // The new template must be the first in the local list, ahead of the files that earlier rows
    // downloaded.
    QVERIFY2(local.startsWith(QStringLiteral("[{\"wdid\":77,\"name\":\"") + file + QStringLiteral("\"}")), qPrintable(local));
    // The link went through the downloader, not through the page's own network access.
    QCOMPARE(m_server.lastRequest("/t/road").header("User-Agent"), QByteArray("quireo"));
}

HP_TEST_MAIN(tst_LinkActions)
#include "tst_linkactions.moc"
