/*
 * Runs page scripts that call homepageapi or click links over and over, and counts what came of
 * them: document tabs, addresses caught by the recorders, picture requests, documents reported by
 * the spreadsheet. The rows share one shell, two servers and two recorders from initTestCase();
 * init() sets their counts back and lets the clock pass a quiet time before each row. A row's call
 * goes through expand(), which fills in paths known only at run time, to repeat(), which runs it
 * in a frame, and effects() then reads the counter the row names. The expected counts derive from
 * KActionBudget::WindowActions, so a row's loop has to be longer than that.
 */
#include "hptest.h"
#include "khomepageshell.h"
#include "klogcapture.h"
#include "kshellrun.h"
#include "ktestclock.h"
#include "ktestserver.h"
#include "kurlrecorder.h"

#include "config/khomepagesettings.h"
#include "download/kdownloader.h"
#include "download/kdownloadrecords.h"
#include "download/ktemplatefolder.h"
#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"
#include "storage/kwrittenfiles.h"
#include "web/kactionbudget.h"
#include "web/kwebview.h"

#include "tav/kxrecentdocuments.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QWebFrame>
#include <QWebPage>

#include <memory>

namespace {

KHomepageMainWindow& tab()
{
    return KHomepageShell::tab();
}

// A real encoded image made in memory, so the server answers the shortcut's picture address with
// content that decodes as PNG.
QByteArray png()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A page script's own click on a new link: no Qt input event comes of it.
const char* const kClickLink = "<script>function clickLink(u) { var a = document.createElement('a'); a.href = u;"
                               " document.body.appendChild(a); a.click(); return true; }</script>";

} // namespace

// Whatever the page makes happen outside the tab (programs, the browser, the
// file manager, desktop files) needs the user's input: one action per press
// in the view, else at most a few in a while; a looping script gets no more.
class tst_PageActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void budget_data();
    void budget();
    void refusedCallsDrawNothing_data();
    void refusedCallsDrawNothing();
    void documentsOpenInTheSuiteUnlimited();

private:
    // Asked for at each use, so no frame pointer is kept across a load.
    QWebFrame* mainFrame() const { return tab().mainView()->page()->mainFrame(); }
    bool showPage(const QByteArray& target);
    // Runs call times times in the frame; the number of calls that answered true.
    int repeat(const QString& call, int times, bool inForeignFrame);
    int effects(const QString& kind) const;
    int documentTabs() const { return m_shell->documentTabs(); }
    void closeDocumentTabs() { m_shell->closeDocumentTabs(); }
    // Takes its text by value because QString::replace() edits in place; the caller's string stays
    // as it was.
    QString expand(QString text) const;

    KTestServer m_home;
    KTestServer m_foreign;
    std::unique_ptr<KUrlRecorder> m_browser;
    std::unique_ptr<KUrlRecorder> m_files;
    // Declared after the recorders, so it would also be destroyed before them, the order
    // cleanupTestCase() follows.
    std::unique_ptr<KHomepageShell> m_shell;
    KTestClock m_clock;
    QString m_folder;
    QString m_recentTemplate;
    // Has no placeholder in expand(): the page names this file by its record id, 'set'.
    QString m_collection;
    QString m_historyCollection;
    // Path of the report the started spreadsheet writes; effects() reads it and init() removes it
    // between rows.
    QString m_starts;
};

// Loads target only if the frame is not there already, so rows on the same page share one load and
// whatever earlier scripts left in it, such as the links clickLink() appended. A load that
// finishes with false counts as a failure.
bool tst_PageActions::showPage(const QByteArray& target)
{
    const QUrl url = m_home.url(target);
    if (mainFrame()->url() == url)
        return true;
    // The spy exists before load() is called, so even an early loadFinished is counted.
    QSignalSpy loaded(tab().mainView(), &QWebView::loadFinished);
    tab().mainView()->load(url);
    return hptest::waitForSignal(loaded) && loaded.last().at(0).toBool();
}

// Returns -1 when the wanted frame does not exist, which no expected count equals, so a missing
// iframe cannot pass for zero calls.
int tst_PageActions::repeat(const QString& call, int times, bool inForeignFrame)
{
    QWebFrame* frame = mainFrame();
    if (inForeignFrame)
        frame = frame->childFrames().value(0);
    if (!frame)
        return -1;
    // The whole loop is one script run, so no input event can come between two calls. Only a
    // strict true is counted; undefined or a truthy object is not. The call is put in by the last
    // arg(), so a percent sign inside it is not taken for a place marker.
    return frame
        ->evaluateJavaScript(QStringLiteral("(function () { var n = 0; for (var i = 0; i < %1; i++) {"
                                            " if ((%2) === true) n++; } return n; })()")
                                 .arg(times)
                                 .arg(call))
        .toInt();
}

// Counts what happened since init(), independent of what the calls answered. A kind it does not
// know gives -1, so a misspelt row fails instead of matching 0.
int tst_PageActions::effects(const QString& kind) const
{
    if (kind == QLatin1String("tab"))
        return documentTabs();
    if (kind == QLatin1String("browser"))
        return m_browser->urls().size();
    if (kind == QLatin1String("files"))
        return m_files->urls().size();
    // A shortcut is counted by the requests for its picture that reach the home server.
    if (kind == QLatin1String("picture"))
        return m_home.requestCount("/pic.png");
    if (kind == QLatin1String("started"))
    {
        // The documents the spreadsheet holds: one per NewDocument that acted.
        const QStringList tabs = KShellRun::values(hptest::readFile(m_starts), QStringLiteral("tabs"));
        // Only the last report counts, since each stands for the whole set: "a|b|c" gives 3. No
        // report yet gives 0, so QTRY_COMPARE keeps polling while the program starts.
        return tabs.isEmpty() ? 0 : tabs.last().split(QLatin1Char('|')).size();
    }
    return -1;
}

// The values land inside single-quoted script strings, so the paths must hold no quote or
// backslash. Text without a placeholder comes back unchanged.
QString tst_PageActions::expand(QString text) const
{
    return text.replace(QLatin1String("{folder}"), m_folder)
        .replace(QLatin1String("{recent}"), m_recentTemplate)
        .replace(QLatin1String("{history}"), m_historyCollection)
        .replace(QLatin1String("{home}"), QString::fromLatin1(m_home.base()));
}

void tst_PageActions::initTestCase()
{
    const QByteArray html = "text/html";
    m_home.setReply("/home.html", KTestServer::Reply::content("<html><body><p>home</p>" + QByteArray(kClickLink)
                                                                  + "</body></html>",
                                                              html));
    m_home.setReply("/pic.png", KTestServer::Reply::content(png(), "image/png"));
    QVERIFY(m_home.start());
    // The frame page below carries this server's base address, so the server is running before
    // base() is asked for it.
    QVERIFY(m_foreign.start());
    m_foreign.setReply("/inner.html", KTestServer::Reply::content("<html><body><p>inner</p>" + QByteArray(kClickLink)
                                                                      + "</body></html>",
                                                                  html));
    m_home.setReply("/frame.html",
                    KTestServer::Reply::content("<html><body><p>home</p><iframe src='" + m_foreign.base()
                                                    + "/inner.html'></iframe></body></html>",
                                                html));

    // The configuration names the page the shell is to show, so it is written before the shell
    // opens.
    QVERIFY(KHomepageShell::writeConfig(m_home.base() + "/home.html"));
    QVERIFY2(openLocalStore(), "the plugin's store did not open");

    // What the page may act on: a folder, a recent template, downloaded templates.
    m_folder = hptest::homeDir() + QStringLiteral("/Folder");
    QVERIFY(QDir().mkpath(m_folder));
    m_recentTemplate = hptest::homeDir() + QStringLiteral("/Documents/memo.vrt");
    QVERIFY(hptest::writeFile(m_recentTemplate, "a recent template"));
    QString error;
    QVERIFY2(KxRecentDocuments().record(m_recentTemplate, &error), qPrintable(error));
    KDownloadRecords* records = KHomepage::instance()->downloader()->records();
    const QString document = templateFilePath(QStringLiteral("letters"), QStringLiteral("letter.vrt"));
    QVERIFY(hptest::writeFile(document, "a letter template"));
    // The id 'doc' is what the rows pass to OpenDir and OpenFileOrFileSet.
    records->addLocal({QStringLiteral("doc"), document});
    m_collection = templateFilePath(KTemplateFolder::collectionFolderName(), QStringLiteral("pack.zip"));
    QVERIFY(hptest::writeFile(m_collection, "PK a collection"));
    // The collection row rests on this: 'set' is expected at the file manager, while 'doc', an
    // ordinary document, opens in a tab.
    QVERIFY(isFileSetPath(m_collection));
    records->addLocal({QStringLiteral("set"), m_collection});
    // Entered only in KWrittenFiles, not in the download records, so the {history} rows show that
    // such a file is accepted from there too.
    m_historyCollection = templateFilePath(KTemplateFolder::collectionFolderName(), QStringLiteral("earlier pack.zip"));
    QVERIFY(hptest::writeFile(m_historyCollection, "PK an earlier collection"));
    KWrittenFiles::Entry entry;
    entry.path = m_historyCollection;
    // The digest is taken of the same bytes as written to the file above; the two literals have to
    // change together.
    entry.md5 = KWrittenFiles::md5Hex("PK an earlier collection");
    entry.wdid = QStringLiteral("e1");
    entry.name = QStringLiteral("earlier pack.zip");
    entry.category = KTemplateFolder::collectionFolderName();
    QVERIFY(KWrittenFiles::instance()->record(entry));

    // The spreadsheet: the real shell, which reports its tabs; later requests go to the one started.
    m_starts = hptest::rootDir() + QStringLiteral("/sq-report");
    QVERIFY(KShellRun::stageShell(hptest::appDir()));
    // A child process inherits the environment as it is when it starts, so these are set before a
    // row can start the spreadsheet.
    qputenv("TAV_REPORT_CRASH", "1");
    qputenv("TAV_REPORT_FILE", QFile::encodeName(m_starts));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/blank/blank.sqt"), QByteArray()));

    // Nothing leaves the test: these stand in for the browser and the file manager.
    m_browser = std::make_unique<KUrlRecorder>(
        QStringList {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")});
    m_files = std::make_unique<KUrlRecorder>(QStringList {QStringLiteral("file")});

    m_shell = std::make_unique<KHomepageShell>();
    QVERIFY(m_shell->open());
    // The clock needs an existing view, so it is attached after open(). From here on,
    // passQuietTime() and advance() stand for waiting.
    m_clock.drive(tab().mainView());
    QTRY_COMPARE(mainFrame()->toPlainText(), QStringLiteral("home"));
}

void tst_PageActions::cleanupTestCase()
{
    // Called while m_starts still names the report, and before the variables that led to it are
    // unset.
    KShellRun::endReported(m_starts);
    qunsetenv("TAV_REPORT_CRASH");
    qunsetenv("TAV_REPORT_FILE");
    closeDocumentTabs();
    // The shell goes before the recorders, so an address it might open while closing still has a
    // recorder to land in.
    m_shell.reset();
    m_browser.reset();
    m_files.reset();
}

void tst_PageActions::init()
{
    // Each row starts after a quiet while: the budget is whole.
    m_clock.passQuietTime();
    closeDocumentTabs();
    m_browser->clear();
    m_files->clear();
    m_home.clearRequests();
    // The program is ended before its report is removed; a live one could write the file again and
    // leak its documents into the next row's count.
    KShellRun::endReported(m_starts);
    // Most rows start no spreadsheet, so there may be nothing to remove and the result is not
    // looked at.
    QFile::remove(m_starts);
}

void tst_PageActions::budget_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("foreignFrame"); // the calls run in the page's foreign iframe
    QTest::addColumn<QString>("call");      // one action, a script expression
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("effect");    // what counts it: tab, started, browser, files, picture
    // False where the answer says nothing about the outcome: clickLink() returns true whatever
    // became of the click, so the link rows are judged by effects() alone.
    QTest::addColumn<bool>("answers");      // the call answers whether it acted

    const QByteArray home = "/home.html";
    QTest::newRow("NewDocument") << home << false << "homepageapi.NewDocument('vrd')" << 20 << "tab" << true;
    // Differs from the row above only in the application asked for: 'vrd' becomes a tab of this
    // window, 'sq' a document in another program, and both are held to the same allowance.
    QTest::newRow("NewDocument-other-application") << home << false << "homepageapi.NewDocument('sq')" << 20
                                                   << "started" << true;
    QTest::newRow("OpenRecentDocument") << home << false << "homepageapi.OpenRecentDocument('{recent}')" << 20
                                        << "tab" << true;
    QTest::newRow("OpenDownloadedFile") << home << false << "homepageapi.OpenDownloadedFile('{history}')" << 20
                                        << "files" << true;
    QTest::newRow("ShowDownloadedFile") << home << false << "homepageapi.ShowDownloadedFile('{history}')" << 20
                                        << "files" << true;
    QTest::newRow("OpenFileOrFileSet-collection")
        << home << false << "homepageapi.OpenFileOrFileSet('set', false)" << 20 << "files" << true;
    QTest::newRow("OpenDir") << home << false << "homepageapi.OpenDir('doc')" << 20 << "files" << false;
    QTest::newRow("openPath") << home << false << "homepageapi.openPath('{folder}')" << 20 << "files" << true;
    QTest::newRow("openUrl") << home << false << "homepageapi.openUrl('http://elsewhere.test/')" << 20 << "browser"
                             << true;
    QTest::newRow("createShortcut")
        << home << false << "homepageapi.createShortcut('Site', 'http://elsewhere.test/', '{home}/pic.png', '')" << 20
        << "picture" << true;
    QTest::newRow("link-to-browser") << home << false << "clickLink('http://elsewhere.test/a')" << 20 << "browser"
                                     << false;
    // The home server has no reply for /p; the click is expected to become a new document tab, not
    // a page load.
    QTest::newRow("newdoc-link") << home << false << "clickLink('{home}/p?act=newdoc')" << 20 << "tab" << false;
    // The script runs in a frame from the other server, which gets the same allowance as the page
    // itself, even over 200 clicks.
    QTest::newRow("foreign-frame-link") << QByteArray("/frame.html") << true
                                        << "clickLink('http://elsewhere.test/b')" << 200 << "browser" << false;
}

// Three stages on one budget: a loop without input, one call after a press, one call later. Were
// the allowance 3, the effects would go 3, 4 and stay at 4.
void tst_PageActions::budget()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, foreignFrame);
    QFETCH(QString, call);
    QFETCH(int, times);
    QFETCH(QString, effect);
    QFETCH(bool, answers);
    QVERIFY2(showPage(page), page.constData());
    if (foreignFrame)
        QTRY_COMPARE(mainFrame()->childFrames().value(0) ? mainFrame()->childFrames().value(0)->toPlainText()
                                                         : QString(),
                     QStringLiteral("inner"));
    call = expand(call);
    // Taken from the code under test, so the expectations follow a changed limit as long as times
    // stays above it.
    const int allowance = KActionBudget::WindowActions;
    // Set up before the first call, so it sees the refusals of the loop and the one at the end;
    // together they may give a single line.
    KLogCapture log("homepage.web", QStringLiteral("refused "));

    // A loop without input: the first few act, the rest are refused.
    const int acted = repeat(call, times, foreignFrame);
    if (answers)
        QCOMPARE(acted, allowance);
    // Polled, because tabs, requests and reports can turn up after the script has returned.
    QTRY_COMPARE(effects(effect), allowance);

    // The user presses in the view: one more acts.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tab().mainView(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tab().mainView(), &release);
    const int afterPress = repeat(call, 1, foreignFrame);
    if (answers)
        QCOMPARE(afterPress, 1);
    QTRY_COMPARE(effects(effect), allowance + 1);

    // 6 s on, the press is spent and the window still full.
    m_clock.advance(6000);
    const int later = repeat(call, 1, foreignFrame);
    if (answers)
        QCOMPARE(later, 0);
    // The expected count is already reached, so polling would pass at once; the wait gives a late
    // extra effect time to show.
    QTest::qWait(200);
    QCOMPARE(effects(effect), allowance + 1);
    // One line for the whole burst of refusals.
    QCOMPARE(log.lines().size(), 1);
}

// Each row pairs a call refused for its argument with one of the same kind that acts, so both
// would draw on the same budget.
void tst_PageActions::refusedCallsDrawNothing_data()
{
    QTest::addColumn<QString>("refused"); // a call refused for its argument
    QTest::addColumn<QString>("warning"); // what that logs, each time; empty: nothing
    QTest::addColumn<QString>("call");    // an action that acts
    QTest::addColumn<QString>("effect");

    QTest::newRow("openPath") << "homepageapi.openPath('/no/such/folder')" << ""
                              << "homepageapi.openPath('{folder}')" << "files";
    QTest::newRow("openUrl") << "homepageapi.openUrl('smb://server/share')" << "^refused to hand the address"
                             << "homepageapi.openUrl('https://elsewhere.test/')" << "browser";
    // Here and in the next two rows the path is one the test never recorded as recent or
    // downloaded, so it is refused for what it is.
    QTest::newRow("OpenRecentDocument") << "homepageapi.OpenRecentDocument('/etc/hosts')" << ""
                                        << "homepageapi.OpenRecentDocument('{recent}')" << "tab";
    QTest::newRow("OpenDownloadedFile") << "homepageapi.OpenDownloadedFile('/etc/hosts')" << ""
                                        << "homepageapi.OpenDownloadedFile('{history}')" << "files";
    QTest::newRow("ShowDownloadedFile") << "homepageapi.ShowDownloadedFile('/etc/hosts')" << ""
                                        << "homepageapi.ShowDownloadedFile('{history}')" << "files";
    QTest::newRow("NewDocument") << "homepageapi.NewDocument('editor')" << ""
                                 << "homepageapi.NewDocument('vrd')" << "tab";
    QTest::newRow("OpenDir") << "homepageapi.OpenDir('no such template')" << ""
                             << "homepageapi.OpenDir('doc')" << "files";
    // The two calls differ only in the name, so the leading dot alone accounts for the refusal.
    QTest::newRow("createShortcut")
        << "homepageapi.createShortcut('.hidden', 'http://elsewhere.test/', '{home}/pic.png', '')"
        << "^refused the shortcut name"
        << "homepageapi.createShortcut('Site', 'http://elsewhere.test/', '{home}/pic.png', '')" << "picture";
    QTest::newRow("link") << "clickLink('smb://server/share')" << "^refused to hand the address"
                          << "clickLink('http://elsewhere.test/c')" << "browser";
}

// A call refused for another reason leaves the whole allowance to the next.
void tst_PageActions::refusedCallsDrawNothing()
{
    QFETCH(QString, refused);
    QFETCH(QString, warning);
    QFETCH(QString, call);
    QFETCH(QString, effect);
    QVERIFY(showPage("/home.html"));
    const int times = 20;
    // Each ignoreMessage() covers one message and fails the test if that message never comes, so
    // 20 refusals need 20 of them. An empty warning skips the loop.
    for (int i = 0; !warning.isEmpty() && i < times; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    KLogCapture log("homepage.web", QStringLiteral("refused "));

    repeat(expand(refused), times, false);
    QTest::qWait(100);
    // Nothing may have happened yet, or the count after the next loop would mix both calls.
    QCOMPARE(effects(effect), 0);
    // One call more than the allowance: all but the last act, and that one is refused for the
    // budget. Had the 20 refused calls drawn on it, fewer would act here.
    repeat(expand(call), KActionBudget::WindowActions + 1, false);
    QTRY_COMPARE(effects(effect), KActionBudget::WindowActions);
    // That single refusal over the budget accounts for the one line.
    QCOMPARE(log.lines().size(), 1);
}

// A downloaded document opens in this window: nothing outside the suite starts.
void tst_PageActions::documentsOpenInTheSuiteUnlimited()
{
    QVERIFY(showPage("/home.html"));
    KLogCapture log("homepage.web", QStringLiteral("refused "));
    const int times = 20;
    QCOMPARE(repeat(QStringLiteral("homepageapi.OpenFileOrFileSet('doc', false)"), times, false), times);
    // Compared without polling: the tabs must be there once the calls have returned.
    QCOMPARE(documentTabs(), times);
    QCOMPARE(log.lines(), QStringList());
}

HP_TEST_MAIN(tst_PageActions)
#include "tst_pageactions.moc"
