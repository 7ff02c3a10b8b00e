/*
 * Runs the homepage plugin in a real shell window against a local demo server, and checks both
 * what the page shows and what reaches the disk, the settings, the document tabs and the server.
 * One server, one window and mostly one loaded page serve all the tests; init() starts the server
 * again and reloads the gallery only where the last test left none. Actions go in as script
 * clicks, mouse or key events, and results come back through the selectors of demohome. Work that
 * ends later, such as downloads, page loads and redraws, is waited for with the QTRY macros, while
 * plain comparisons right after a click rely on the page having answered within it. Tests that
 * depend on the recent documents start from seedDocuments(), which gives a known list with one
 * deleted file.
 */
#include "demohomepage.h"
#include "hptest.h"
#include "kdemocatalog.h"
#include "kdemoserver.h"
#include "ktestclock.h"
#include "ktestserver.h"
#include "kurlrecorder.h"

#include "config/khomepagesettings.h"
#include "plugin/khomepage.h"
#include "storage/krecentpins.h"
#include "storage/kwrittenfiles.h"
#include "web/kwebview.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxsubwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>
#include <memory>

// The real plugin in the real shell window, against the demo homepage and
// template store, driven through the pages as a user would click them.

using namespace demohome;

namespace {

const QByteArray kSlow = "1006";    // annual report, delivered slowly, no zipped copy
const QByteArray kLetter = "1001";  // business letter, with a zipped copy
const QByteArray kBudget = "2001";  // monthly budget, a spreadsheet template
const QByteArray kExpenses = "2004"; // travel expense report, another spreadsheet template
const QByteArray kPack = "9001";    // the template collection
const QByteArray kLost = "1005";    // lesson plan, which the store has lost

// Types text as a keyboard does, a key at a time, also letters beyond ASCII.
void type(const QString& text)
{
    // The character travels as the event's text with an unknown key code, so letters that have no
    // Qt key of their own, such as é, arrive like the others. One event per character also lets
    // the page react to each of them, which the search tests depend on.
    for (const QChar key : text)
        QTest::sendKeyEvent(QTest::Click, tab().mainView(), Qt::Key_unknown, QString(key), Qt::NoModifier);
}

void key(Qt::Key k)
{
    QTest::keyClick(tab().mainView(), k);
}

// The search results as "group:item item", each item by its template's
// identifier (the suite's own as "inc-<id>") or its document's file name.
QStringList resultGroups()
{
    // The order of the cases decides the name. An included template is named first by its own
    // identifier; a card with a store identifier and no path gives that identifier; a card with a
    // path gives its file name, even if it has an identifier too. So a template in the gallery
    // reads 2001, while its downloaded copy reads monthly-budget.sqt. What is left is a tile for a
    // new document, such as new-sq.
    return js(QStringLiteral(
                  "Array.prototype.map.call(document.querySelectorAll('#search-results .result-group'), function (g) {"
                  "  return g.getAttribute('data-group') + ':' + Array.prototype.map.call("
                  "    g.querySelectorAll('.tcard, .icard, .doc-card, .recent-item, .new-tile'), function (i) {"
                  "      var path = i.getAttribute('data-path');"
                  "      if (i.getAttribute('data-included')) return 'inc-' + i.getAttribute('data-included');"
                  "      return i.getAttribute('data-wdid') && !path ? i.getAttribute('data-wdid')"
                  "        : path ? path.split('/').pop() : 'new-' + i.getAttribute('data-app'); }).join(' '); })"))
        .toStringList();
}

// Records a template file as downloaded by an earlier run of the suite.
bool recordDownload(const QByteArray& wdid, const QString& path, const QString& category, const QByteArray& content,
                    int daysAgo)
{
    // The checksum is taken from the content passed in, not from the file, so a record can be made
    // for a file that does not exist. A test that wants the entry to match a file must write the
    // same content to that path.
    KWrittenFiles::Entry e;
    e.path = path;
    e.md5 = KWrittenFiles::md5Hex(content);
    e.wdid = QString::fromLatin1(wdid);
    e.name = QFileInfo(path).fileName();
    e.category = category;
    // A positive daysAgo lies in the past: 2 gives the day before yesterday at the present time of
    // day.
    e.time = QDateTime::currentDateTime().addDays(-daysAgo);
    return KWrittenFiles::instance()->record(e);
}

QStringList wdidsShown()
{
    // In document order and with repeats kept, so a comparison with a list also checks the order
    // of the cards.
    return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.tcard'),"
                             "function(c){return c.getAttribute('data-wdid');})"))
        .toStringList();
}

// Whether the focused element draws the page's outline (the engine's own
// ring, style "auto", is no match for it).
bool focusVisible()
{
    // The width comes back as text such as 2px, from which parseFloat takes the number; a solid
    // outline thinner than two pixels does not count.
    return js(QStringLiteral("(function(){ var s = getComputedStyle(document.activeElement);"
                             " return s.outlineStyle === 'solid' && parseFloat(s.outlineWidth) >= 2; })()"))
        .toBool();
}

QList<QMessageBox*> visibleMessages()
{
    // The boxes belong to whoever opened them. Use the pointers at once and ask again after a
    // click on a button, since a closed box may be gone by then.
    QList<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible())
            found << box;
    }
    return found;
}

QString commonSetting(const QString& key)
{
    // The part of the key before the slash is the section of the ini file and the rest the name in
    // it. A value that was never written reads as an empty text, which differs from a stored 0.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/brenmoor/common.ini");
    return QSettings(path, QSettings::IniFormat).value(key).toString();
}

QString templateFolder()
{
    return templateDownPath(defaultTemplateDir().absolutePath());
}

// The cloud-account client and its desktop application beside the shell,
// before the shell's application object looks for them.
void installCloudClient()
{
    // QFile::copy does not replace a file that is already there, so a library present in the
    // application folder stays as it is.
    const QString lib = QStringLiteral("/libdriftcase.so");
    QFile::copy(hptest::stagedAppDir() + lib, hptest::appDir() + lib);
    hptest::writeFile(QStringLiteral("skivdesk"), "");
}

// Initialising this constant is what registers the hook, and that happens before main() runs. The
// comma expression drops the call's result and yields true only so that there is a value to store.
const bool g_cloudClient = (hptest::setPreAppHook(installCloudClient), true);

} // namespace

// Receives what the page hands to the system's handlers.
class tst_DemoHomepage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the tests, cleanupTestCase once after them, and init
    // before each test and each data row. The tests run in the order declared here and share one
    // page and one server, so a test that changes the chosen tab, the template folder or the list
    // of pins affects those after it.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void gallery();
    void fitsWithoutHorizontalScrolling_data();
    void fitsWithoutHorizontalScrolling();
    void downloadShowsProgressAndOpens();
    void cancelWhileRedrawn_data();
    void cancelWhileRedrawn();
    void zippedCopyAndCollection();
    void lostTemplateFails();
    void templateFolderRoundTrip();
    void startupOptionRoundTrip();
    void lastCategoryRemembered();
    void addToDesktop();
    void accountLoginAndLogout();
    void localPageWhenServerDown();
    void newDocumentTiles();
    void recentDocumentsListed();
    void openRecentDocument();
    void pinRecentDocument();
    void removeRecentDocument();
    void downloadHistory();
    void searchFindsTheSuite_data();
    void searchFindsTheSuite();
    void keyboard();
    void recentListFollowsChanges_data();
    void recentListFollowsChanges();
    void localPageSearch_data();
    void localPageSearch();
    void languages_data();
    void languages();

private:
    // The reference points into the server's catalogue and is valid only while m_server exists.
    // The identifier has to be one the catalogue knows.
    const KDemoCatalog::Template& demoTemplate(const QByteArray& wdid) const;
    // The path a download of the template is expected at, whether or not the file exists. An empty
    // folder means the template folder set at the moment.
    QString targetOf(const QByteArray& wdid, const QString& folder = QString()) const;
    // Null when no tab shows the file; tests use that both to wait for a document and to check
    // that it was closed.
    KxSubWindow* documentTab(const QString& path) const;
    // The documents the shell opened once (a list of its own, no pins), the
    // last one deleted since; the homepage shown again. Paths, newest first.
    QStringList seedDocuments();
    QString docCard(const QString& path) const
    {
        // The path stands between single quotes, since the result is put into scripts that wrap
        // selectors in double quotes. It must therefore hold neither kind of quote.
        return QStringLiteral("#docs .doc-card[data-path='%1']").arg(path);
    }
    // Every tab counts, those without a document included, so tests compare with an earlier count
    // instead of a fixed number.
    int tabCount() const { return m_window->getMdiArea()->tabBarEx()->count(); }
    void closeDocumentTabs();

    // Declared as a pointer because the server needs its options first, and because
    // cleanupTestCase has to end it at a chosen moment, after the window.
    std::unique_ptr<KDemoServer> m_server;
    KxMainWindow* m_window = nullptr;
    KTestClock m_clock;
};

void tst_DemoHomepage::initTestCase()
{
    KDemoServer::Options options;
    // Long enough to watch a download at work. cancelWhileRedrawn waits for two polls before it
    // presses and two more before it releases; at two polls a second that is about two seconds of
    // the six.
    options.slowMs = 6000;
    options.failing = kLost;
    m_server = std::make_unique<KDemoServer>(options);
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorString()));
    QVERIFY(m_server->start());

    // Comes after the server is up, because the config.ini written here names the server's base
    // address, and before the homepage is shown, because the plugin reads its addresses from that
    // file.
    QVERIFY(demohome::install(*m_server));

    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    // Mouse and key events sent later need a window that is really on screen, so everything after
    // this point waits for the window system.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    KHomepage::instance()->showHomepage();
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
}

void tst_DemoHomepage::cleanupTestCase()
{
    // Taken down from the page outwards: first the homepage's tab, then the shell window around
    // it, and last the server, so that no page is left loading from a server that has gone.
    tab().closeWindow();
    delete m_window;
    m_server.reset();
}

void tst_DemoHomepage::init()
{
    // The scripted clicks stand for the user's, a while after the last test's.
    if (tab().mainView())
        m_clock.drive(tab().mainView());
    m_clock.passQuietTime();
    // Rows after the first one of localPageSearch share a local page loaded with the server
    // stopped. Starting the server and loading the gallery here would throw that page away. For
    // the first row the mark is not set yet, so it gets the usual preparation.
    if (QTest::currentTestFunction() == QByteArray("localPageSearch") && js(QStringLiteral("window.searchRows")).toBool())
        return;
    // Tests that need the local page stop the server and may leave it so. A failed check in init()
    // makes Qt Test skip the test function, so no test runs without a server it expects.
    if (!m_server->isRunning())
        QVERIFY(m_server->start());
    // A gallery that is still showing is kept together with the tab and category the last test
    // left chosen. Tests that need a particular card therefore click the tab, and often the
    // category chip for all, before they look for it.
    if (!exists(QStringLiteral(".tcard"))) {
        navigateHome();
        QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    }
}

const KDemoCatalog::Template& tst_DemoHomepage::demoTemplate(const QByteArray& wdid) const
{
    const KDemoCatalog::Template* t = m_server->catalog().find(wdid);
    Q_ASSERT(t);
    return *t;
}

QString tst_DemoHomepage::targetOf(const QByteArray& wdid, const QString& folder) const
{
    const KDemoCatalog::Template& t = demoTemplate(wdid);
    // The parts are folder, category and file name, so two templates with the same file name in
    // different categories do not collide.
    return (folder.isEmpty() ? templateFolder() : folder) + QLatin1Char('/') + t.category + QLatin1Char('/')
           + t.fileName;
}

KxSubWindow* tst_DemoHomepage::documentTab(const QString& path) const
{
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    for (int i = 0; i < bar->count(); ++i) {
        // The cast gives null for a tab whose widget is no document, such as the homepage, and the
        // check below passes over it. Both sides are cleaned before comparing, so that a doubled
        // slash or a dot in one of the paths makes no difference.
        auto* doc = qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget());
        // A template opens as a new document made from it.
        if (doc && (QDir::cleanPath(doc->filePath()) == QDir::cleanPath(path)
                    || QDir::cleanPath(doc->templatePath()) == QDir::cleanPath(path)))
            return doc;
    }
    return nullptr;
}

QStringList tst_DemoHomepage::seedDocuments()
{
    closeDocumentTabs();
    // Nothing the shell still records of the last test comes after the new start.
    KxRecentDocuments::writePending(10000);
    QFile::remove(KxRecentDocuments::defaultFilePath());
    // pinned() can answer with no value at all, and then there is nothing to go through. The loop
    // runs over the set returned here, a copy of its own, so unpinning inside it does not disturb
    // the iteration.
    if (const std::optional<QSet<QString>> pins = KRecentPins::instance()->pinned()) {
        for (const QString& path : *pins)
            KRecentPins::instance()->unpin(path);
    }
    const QString folder = hptest::homeDir() + QStringLiteral("/Documents");
    // The order is part of the contract with the tests: opened in this order and prepended below,
    // the result is old notes, talk, budget, minutes, at the indexes 0 to 3. Tests pick documents
    // by these numbers.
    const QStringList names {"minutes.vrd", "budget.sq", "talk.pzd", "old notes.vrd"};
    QStringList paths;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        hptest::writeFile(path, "<html><body><h1>" + name.toUtf8() + "</h1><p>Some text.</p></body></html>");
        m_window->openDocument(path);
        paths.prepend(path);
    }
    closeDocumentTabs();
    // Deleted only after the shell has opened and recorded it, so it stays in the list as a
    // document whose file is missing.
    QFile::remove(paths.first());
    // The page that was showing may hold cards of the old list, so a new load brings the one just
    // made. The cards can come a little after the gallery, hence the callers wait for them on
    // their own.
    navigateHome();
    waitForGallery();
    return paths;
}

void tst_DemoHomepage::closeDocumentTabs()
{
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    // From the last tab to the first, because closing one moves those behind it down by an index.
    // Tabs that hold no document stay open, the homepage's among them.
    for (int i = bar->count() - 1; i >= 0; --i) {
        if (qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget()))
            m_window->getMdiArea()->closeTab(bar->subWindowAt(i));
    }
}

void tst_DemoHomepage::gallery()
{
    // The online page of the word processor, with the query the plugin appends.
    const QUrl page = frame()->url();
    QCOMPARE(page.port(), int(m_server->port()));
    // For English the path is /home/1033/vrd.html, the first address install() wrote for that
    // language.
    QCOMPARE(page.path(), QStringLiteral("/home/%1/vrd.html").arg(KxApplication::instance()->uiLanguageId()));
    const QString footer = text(QStringLiteral("#footer"));
    QVERIFY2(footer.contains(QStringLiteral("6.2.0.77")) && footer.contains(QStringLiteral("(vrd)"))
                 && footer.contains(QStringLiteral("00042.00000001")),
             qPrintable(footer));

    // Every template of the word processor and every collection, each with a
    // picture and a link in the store's protocol.
    QStringList expected;
    // Collected in the catalogue's order, and the comparison below is of lists, so the page must
    // keep that order too.
    for (const KDemoCatalog::Template& t : m_server->catalog().templates()) {
        if (t.app == QLatin1String("vrd") || t.isCollection())
            expected << QString::fromLatin1(t.wdid);
    }
    // The chip for all categories first, or a category left chosen earlier would hide cards.
    click(QStringLiteral(".chip[data-category='*']"));
    const QStringList shown = js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.tcard'),"
                                                "function(c){return c.getAttribute('data-wdid');})"))
                                  .toStringList();
    QCOMPARE(shown, expected);
    // The complete flag alone is not enough, since a picture that failed to load is complete as
    // well; only its natural width stays 0. Pictures arrive after the cards, so this waits.
    QTRY_VERIFY(js(QStringLiteral("Array.prototype.every.call(document.querySelectorAll('.tcard img'),"
                                  "function(i){return i.complete && i.naturalWidth > 0;})"))
                    .toBool());
    for (const QString& wdid : shown) {
        const KDemoCatalog::Template& t = demoTemplate(wdid.toLatin1());
        const QUrl link(js(QStringLiteral("document.querySelector(\".tcard[data-wdid='%1'] a.download\").href").arg(wdid))
                            .toString());
        // The query is split while still encoded and decoded per item, so an encoded separator
        // inside a file name cannot be taken for one between items.
        const QUrlQuery query(link);
        QCOMPARE(query.queryItemValue(QStringLiteral("act")), QStringLiteral("download"));
        QCOMPARE(query.queryItemValue(QStringLiteral("wdid")), wdid);
        QCOMPARE(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), t.fileName);
        // The class is a path of application and category, such as vrd/personal; section() with -1
        // takes the part after the last slash, here personal.
        QCOMPARE(query.queryItemValue(QStringLiteral("class"), QUrl::FullyDecoded).section(QLatin1Char('/'), -1),
                 t.category);
        // The checksum is that of the template itself, also for a template the store offers as a
        // zipped copy.
        QCOMPARE(query.queryItemValue(QStringLiteral("md5")),
                 QString::fromLatin1(QCryptographicHash::hash(t.content, QCryptographicHash::Md5).toHex()));
    }

    // Another application's tab shows its own templates, a category chip narrows them.
    click(QStringLiteral(".tab[data-app='prz']"));
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='3001']")));
    QVERIFY(!exists(QStringLiteral(".tcard[data-wdid='1001']")));
    click(QStringLiteral(".chip[data-category='education']"));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.tcard').length")).toInt(), 1);
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='3002']")));
    // Back to the word processor's tab, because the tests that follow share this page.
    click(QStringLiteral(".tab[data-app='vrd']"));
}

void tst_DemoHomepage::fitsWithoutHorizontalScrolling_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024x700") << QSize(1024, 700);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void tst_DemoHomepage::fitsWithoutHorizontalScrolling()
{
    QFETCH(QSize, size);
    tab().activateWindow();
    // The window system answers a resize later, so the size is waited for. Measuring the page
    // before that would test the old width.
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    QTRY_VERIFY(tab().mainView()->width() > 0);
    const QString scroll = QStringLiteral("document.documentElement.scrollWidth <= document.documentElement.clientWidth");
    // The second script runs to put both widths into the message, for example 1040 > 1024, since
    // the condition itself only tells true or false.
    QTRY_VERIFY2(js(scroll).toBool(), qPrintable(js(QStringLiteral("document.documentElement.scrollWidth + ' > ' + "
                                                                     "document.documentElement.clientWidth"))
                                                     .toString()));
    // Asked of the engine as well as of the document, because the frame's own scroll range is what
    // the user would meet.
    QCOMPARE(frame()->scrollBarMaximum(Qt::Horizontal), 0);
    // A usual size again for the tests after this one, whose rows of cards depend on the width.
    m_window->resize(1024, 720);
}

void tst_DemoHomepage::downloadShowsProgressAndOpens()
{
    const QString target = targetOf(kSlow);
    // An older copy would satisfy the checks below without any download.
    QFile::remove(target);
    // HP.call is wrapped to count one of its calls and passes every call on with its arguments and
    // its result, so the page behaves as before. The wrapper goes away with the page at the next
    // load.
    js(QStringLiteral("window.getDownListCalls = 0; (function(){ var call = HP.call; HP.call = function(name){"
                      " if (name === 'GetDownList') window.getDownListCalls += 1;"
                      " return call.apply(HP, arguments); }; })()"));

    // The progress has to be caught while the download runs, which is why the slow template is
    // used: a quick one could finish between the click and the first look.
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kSlow)));
    QTRY_VERIFY(exists(QStringLiteral("#downloads .dl-item[data-wdid='%1'] .progress .progress-bar").arg(QString::fromLatin1(kSlow))));
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='%1'] .mini-progress").arg(QString::fromLatin1(kSlow))));
    // The store holds this template back for six seconds, more than the five a QTRY macro waits by
    // default.
    QTRY_VERIFY_WITH_TIMEOUT(exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open")
                                        .arg(QString::fromLatin1(kSlow))),
                             30000);
    // No waiting here: once the finished entry is listed, the running one must already have left
    // the panel, as both belong to the same redraw.
    QVERIFY(!exists(QStringLiteral("#downloads .dl-item")));
    QVERIFY(!exists(QStringLiteral("#recent .recent-item.is-deleted[data-wdid='%1']").arg(QString::fromLatin1(kSlow))));
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='%1'] button.open").arg(QString::fromLatin1(kSlow))));
    QCOMPARE(text(QStringLiteral("#recent .recent-item[data-wdid='%1'] .recent-name").arg(QString::fromLatin1(kSlow))),
             QStringLiteral("Annual report"));

    // Compared byte for byte with the catalogue, since a shown document alone would not reveal a
    // file that was cut short.
    QCOMPARE(hptest::readFile(target), demoTemplate(kSlow).content);
    KxSubWindow* doc = documentTab(target);
    QVERIFY2(doc, qPrintable(target));
    QVERIFY2(doc->displayedText().contains(QStringLiteral("Annual report")), qPrintable(doc->displayedText()));

    // Polled while it ran, and no more now that nothing runs.
    const int calls = js(QStringLiteral("window.getDownListCalls")).toInt();
    QVERIFY2(calls > 1, qPrintable(QStringLiteral("GetDownList polled %1 times").arg(calls)));
    // At two polls a second, polling that went on would add about three calls in this time.
    QTest::qWait(1500);
    QCOMPARE(js(QStringLiteral("window.getDownListCalls")).toInt(), calls);
}

void tst_DemoHomepage::cancelWhileRedrawn_data()
{
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<bool>("keyboard");
    // The %1 in the selectors is filled in by the test itself, so that the rows need not know
    // which template is used.
    QTest::newRow("card-mouse") << ".tcard[data-wdid='%1'] button.cancel" << false;
    QTest::newRow("panel-mouse") << "#downloads .dl-item[data-wdid='%1'] button.cancel" << false;
    QTest::newRow("card-keyboard") << ".tcard[data-wdid='%1'] button.cancel" << true;
}

// The page polls a running download twice a second and redraws its
// progress; a Cancel pressed before a poll and released after it still
// cancels, on the gallery's card and in the downloads panel.
void tst_DemoHomepage::cancelWhileRedrawn()
{
    QFETCH(QString, cancel);
    QFETCH(bool, keyboard);
    const QString wdid = QString::fromLatin1(kSlow);
    const QString target = targetOf(kSlow);
    const QString button = cancel.arg(wdid);
    // The last check is that a cancelled download leaves no file, which a copy from an earlier
    // test would spoil.
    QFile::remove(target);
    tab().activateWindow();
    click(QStringLiteral(".tab[data-app='vrd']"));
    // The rows may share one page, so HP.counted keeps HP.call from being wrapped twice. With a
    // second wrapper one cancel would count as two and the check for exactly one would fail. The
    // counters themselves start from 0 in each row.
    js(QStringLiteral("window.polls = 0; window.cancels = 0; if (!HP.counted) (function(){ var call = HP.call;"
                      " HP.counted = true; HP.call = function(name){"
                      " if (name === 'GetDownList') window.polls += 1;"
                      " if (name === 'cancelTemplateDown') window.cancels += 1;"
                      " return call.apply(HP, arguments); }; })()"));

    mouseClick(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(wdid));
    QTRY_VERIFY(exists(button));
    // Two polls have gone by, so the page is in its steady round of redrawing before the button is
    // pressed.
    QTRY_VERIFY(js(QStringLiteral("window.polls")).toInt() >= 2);
    QVERIFY(text(QStringLiteral(".tcard[data-wdid='%1'] .mini-percent").arg(wdid)).endsWith(QLatin1Char('%')));
    const int before = js(QStringLiteral("window.polls")).toInt();
    if (keyboard) {
        js(QStringLiteral("document.querySelector(\"%1\").focus()").arg(button));
        QTest::keyPress(tab().mainView(), Qt::Key_Space);
        // Two polls beyond the count taken before the press, so at least one redraw falls between
        // press and release. With a count of 3 the release waits for 5. If a redraw replaced the
        // button, the release would land on a new element and make no click.
        QTRY_VERIFY(js(QStringLiteral("window.polls")).toInt() >= before + 2);
        QTest::keyRelease(tab().mainView(), Qt::Key_Space);
    } else {
        // The point is measured once and used for press and release alike, so the button must also
        // keep its place while the progress is redrawn.
        const QPoint at = middleOf(button);
        QTest::mouseMove(tab().mainView(), at);
        QTest::mousePress(tab().mainView(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(js(QStringLiteral("window.polls")).toInt() >= before + 2);
        QTest::mouseRelease(tab().mainView(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Exactly one: none would mean the click was lost, and two that one press cancelled twice.
    QVERIFY2(js(QStringLiteral("window.cancels")).toInt() == 1, "the press and the release made no click");

    // The plugin is asked directly as well, because an empty panel would only show that the page
    // had dropped the entry.
    QTRY_COMPARE(js(QStringLiteral("homepageapi.GetDownList(10)")).toString(), QString());
    QTRY_VERIFY(!exists(QStringLiteral("#downloads .dl-item")));
    QTRY_VERIFY(exists(QStringLiteral("#recent .recent-item.is-deleted[data-wdid='%1']").arg(wdid)));
    QCOMPARE(text(QStringLiteral("#recent .recent-item[data-wdid='%1'] .recent-state").arg(wdid)),
             QStringLiteral("Cancelled"));
    QVERIFY(!exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open").arg(wdid)));
    // The card offers its download again, and the keyboard is on it.
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='%1'] a.download:not([hidden])").arg(wdid)));
    // Only in the keyboard row: the pressed Cancel button disappears with the download, and the
    // focus has to move to the control that takes its place instead of falling back to the body.
    if (keyboard)
        QCOMPARE(focused(), QStringLiteral("a.btn.btn-primary.btn-small.download@") + wdid);
    QVERIFY2(!QFile::exists(target), qPrintable(QStringLiteral("still there: ") + target));
}

void tst_DemoHomepage::zippedCopyAndCollection()
{
    // A template with a zipped copy arrives unpacked under its own name.
    const QString letter = targetOf(kLetter);
    QFile::remove(letter);
    click(QStringLiteral(".tab[data-app='vrd']"));
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kLetter)));
    QTRY_VERIFY(documentTab(letter));
    QCOMPARE(hptest::readFile(letter), demoTemplate(kLetter).content);
    // The unpacked file looks the same whichever way it came, so only the server's own count shows
    // that the zipped copy was fetched.
    QVERIFY2(m_server->server().requestCount("/files/business-letter.vrt.zip") >= 1,
             "the zipped copy was not asked for");

    // A collection stays the zip package it is and opens no document.
    const QString pack = targetOf(kPack);
    // The number is taken before the download and compared after the package has arrived, which
    // shows that no document was opened for it.
    const int tabs = m_window->getMdiArea()->tabBarEx()->count();
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kPack)));
    QTRY_VERIFY(exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open").arg(QString::fromLatin1(kPack))));
    QCOMPARE(hptest::readFile(pack), demoTemplate(kPack).content);
    // A zip package starts with the letters PK, so this also tells whether the package itself was
    // stored or something unpacked from it.
    QVERIFY2(hptest::readFile(pack).startsWith("PK"), qPrintable(pack + QStringLiteral(" is no zip package")));
    QCOMPARE(m_window->getMdiArea()->tabBarEx()->count(), tabs);

    // What the user sees of it: one notice that says it has arrived, and where.
    QTRY_COMPARE(visibleMessages().size(), 1);
    QMessageBox* arrived = visibleMessages().first();
    QCOMPARE(arrived->objectName(), QStringLiteral("homepageCollectionNotice"));
    // The folder is compared in the platform's own notation, as the message is meant for the
    // user's eyes.
    QVERIFY2(arrived->text().contains(QFileInfo(pack).fileName())
                 && arrived->text().contains(QDir::toNativeSeparators(QFileInfo(pack).absolutePath())),
             qPrintable(arrived->text()));
    arrived->button(QMessageBox::Ok)->click();
    // Waits until the notice has gone, or the next count of messages would include it.
    QTRY_VERIFY(visibleMessages().isEmpty());

    // Open, with no program for zip files here: one message, the suite's, which
    // says where the file is; the page adds none of its own.
    for (const QString& open : {QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open"),
                                QStringLiteral(".tcard[data-wdid='%1'] .open")}) {
        const QString button = open.arg(QString::fromLatin1(kPack));
        QVERIFY2(exists(button), qPrintable(button));
        click(button);
        QTRY_COMPARE(visibleMessages().size(), 1);
        QMessageBox* message = visibleMessages().first();
        QCOMPARE(message->objectName(), QStringLiteral("homepageNotice"));
        QVERIFY2(message->text().contains(QDir::toNativeSeparators(QFileInfo(pack).absolutePath())),
                 qPrintable(message->text()));
        // A second message could appear a moment after the first, so the number is checked again
        // after a short while.
        QTest::qWait(100);
        QCOMPARE(visibleMessages().size(), 1);
        QCOMPARE(text(QStringLiteral("#recent-msg")), QString());
        QVERIFY2(!exists(QStringLiteral("#toast.is-shown.is-error")), qPrintable(text(QStringLiteral("#toast"))));
        message->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(visibleMessages().isEmpty());
    }
}

// What the unattended demo shows of a failed download.
void tst_DemoHomepage::lostTemplateFails()
{
    const QString target = targetOf(kLost);
    QStringList messages;
    QTimer answerer;
    // The timer closes each box as it appears, and a timer also fires inside the event loop a
    // modal box runs, where the code after the click would not be reached. A clicked box is hidden
    // at once, so it is not counted again on the next round; the list holds one text per box
    // shown.
    connect(&answerer, &QTimer::timeout, this, [&messages] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->button(QMessageBox::Ok)) {
                messages << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    answerer.start(20);
    click(QStringLiteral(".tab[data-app='vrd']"));
    click(QStringLiteral(".chip[data-category='*']"));
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kLost)));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 10000);
    // The title the page shows, which the store's link carries, and the file.
    QCOMPARE(messages.first(), QStringLiteral("Failed in downloading \"%1\" (%2).")
                                   .arg(demoTemplate(kLost).titles.value(QStringLiteral("en")), demoTemplate(kLost).fileName));
    // Exactly one request, so the failure was reported after the first answer and nothing was
    // tried again behind the message.
    QCOMPARE(m_server->server().requestCount("/store/t/" + kLost), 1);
    QVERIFY2(!QFile::exists(target), qPrintable(target + QStringLiteral(" was written")));
    // Listed as what it is, not as a download whose file went missing.
    const QString item = QStringLiteral("#recent .recent-item[data-wdid='%1']").arg(QString::fromLatin1(kLost));
    QTRY_VERIFY(exists(item));
    // This text sets a failed download apart from a cancelled one and from a file deleted later,
    // all of which have no Open button.
    QCOMPARE(text(item + QStringLiteral(" .recent-state")), QStringLiteral("Download failed"));
    QVERIFY(!exists(item + QStringLiteral(" button.open")));
}

void tst_DemoHomepage::templateFolderRoundTrip()
{
    QTemporaryDir chosen;
    QVERIFY2(chosen.isValid(), qPrintable(chosen.errorString()));
    const QString folder = chosen.path();
    // Shared between the test and the handler, so that the text still exists if the handler runs
    // only after this function has returned.
    const auto answered = std::make_shared<QString>();
    // Set up before the click, because the click returns only when the dialog has been closed; an
    // answer prepared after it would come too late.
    hptest::answerNextModal([folder, answered](QWidget* w) {
        *answered = QString::fromLatin1(w->metaObject()->className());
        // Anything else is closed, so that the page's call returns.
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        dialog->setDirectory(folder);
        // Called through QDialog, where accept() is public; QFileDialog declares its own version
        // protected. The call is virtual, so the file dialog's version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    click(QStringLiteral("#folder-change"));
    // Tells that a dialog came at all, and of which kind: the text stays empty if the handler was
    // never called.
    QCOMPARE(*answered, QStringLiteral("QFileDialog"));

    QCOMPARE(text(QStringLiteral("#folder-path")), folder);
    const QString freeSpace = text(QStringLiteral("#folder-free"));
    // Matches texts such as 512 B free or 12.3 GB free: a whole number or one decimal, and a unit
    // with or without a prefix.
    QVERIFY2(freeSpace.contains(QRegularExpression(QStringLiteral("^\\d+(\\.\\d)? [KMGTP]?B free$"))),
             qPrintable(freeSpace));
    QVERIFY2(!text(QStringLiteral("#folder-msg")).isEmpty(), "no message after the folder change");
    // Read from the settings file itself, because the page could show the new folder without
    // anything having been stored.
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/TemplateDownPath")), folder);

    // New downloads land there.
    click(QStringLiteral(".tab[data-app='sq']"));
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kBudget)));
    QTRY_VERIFY2(QFile::exists(targetOf(kBudget, folder)), qPrintable(targetOf(kBudget, folder)));

    // A cancelled dialog keeps the folder.
    hptest::answerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    click(QStringLiteral("#folder-change"));
    QCOMPARE(text(QStringLiteral("#folder-path")), folder);

    // The reset comes while the temporary folder still exists; it is deleted when this function
    // ends, and later downloads must go to the default folder. The stored value is then the
    // default path, not an empty one.
    click(QStringLiteral("#folder-reset"));
    QCOMPARE(text(QStringLiteral("#folder-path")), defaultTemplateDir().absolutePath());
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/TemplateDownPath")), defaultTemplateDir().absolutePath());
    QFile::remove(targetOf(kBudget, folder));
}

void tst_DemoHomepage::startupOptionRoundTrip()
{
    // The option may be on or off when the test starts, so every expectation is worked out from
    // this value, and the second click puts it back.
    const bool before = js(QStringLiteral("document.getElementById('autostart').checked")).toBool();
    QCOMPARE(before, js(QStringLiteral("homepageapi.getAutoStartTemplate()")).toBool());

    click(QStringLiteral("#autostart"));
    QCOMPARE(js(QStringLiteral("document.getElementById('autostart').checked")).toBool(), !before);
    // The two keys are always opposite. If the box was ticked, the first click clears it, which
    // stores StartWithBlank=1 and StartWithHome=0.
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/StartWithBlank")), before ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/StartWithHome")), before ? QStringLiteral("0") : QStringLiteral("1"));

    click(QStringLiteral("#autostart"));
    QCOMPARE(js(QStringLiteral("document.getElementById('autostart').checked")).toBool(), before);
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/StartWithBlank")), before ? QStringLiteral("0") : QStringLiteral("1"));
}

void tst_DemoHomepage::lastCategoryRemembered()
{
    click(QStringLiteral(".tab[data-app='vrd']"));
    click(QStringLiteral(".chip[data-category='personal']"));
    const QString stored = js(QStringLiteral("homepageapi.localstorageGet('lastCategory.vrd')")).toString();
    // The stored text is written like a script's list. Only its first part, application and
    // category, is compared; a second value follows it.
    QVERIFY2(stored.startsWith(QStringLiteral("['vrd/personal', '")), qPrintable(stored));

    navigateHome();
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    // The chip is active without any click on the new page, so the choice was read back from the
    // store.
    QVERIFY(exists(QStringLiteral(".chip.is-active[data-category='personal']")));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.tcard').length")).toInt(), 2);
    // The choice is remembered across loads, so it is set back to all categories; otherwise later
    // tests would find only the two personal templates.
    click(QStringLiteral(".chip[data-category='*']"));
}

void tst_DemoHomepage::addToDesktop()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString link = desktop + QStringLiteral("/Word Processor templates.desktop");
    // A link left from an earlier run would make the check for the file below pass on its own.
    QFile::remove(link);
    // A page load of its own, which no load an earlier test asked for replaces while the shortcut is made.
    QSignalSpy loaded(tab().mainView(), &QWebView::loadFinished);
    // Called without the mark navigateHome() sets, so waitForGallery() alone could be satisfied by
    // the old page. The spy gives the proof instead: one finished load that reports success. Loads
    // broken off by this one report false and are passed over.
    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(loaded.cbegin(), loaded.cend(), [](const QList<QVariant>& a) { return a.value(0).toBool(); }),
                             20000);
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    // Installed after the load, because a new page starts with a new window object and would lose
    // it. The text is noted at the moment of the event, whatever the toast shows afterwards.
    js(QStringLiteral("window.tstShortcuts = []; window.addEventListener('shortcutresult', function (e) {"
                      " window.tstShortcuts.push(document.getElementById('toast').textContent); }, false)"));
    click(QStringLiteral("#shortcut"));
    QCOMPARE(text(QStringLiteral("#toast")), QStringLiteral("A shortcut to this page is being added to your desktop."));
    // The page hears when it is there, and says so.
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("window.tstShortcuts.length")).toInt(), 1, 20000);
    QCOMPARE(js(QStringLiteral("window.tstShortcuts[0]")).toString(),
             QStringLiteral("The shortcut \"Word Processor templates\" is on your desktop now."));
    QVERIFY(QFile::exists(link));
    const QByteArray shortcut = hptest::readFile(link);
    // The line breaks on both sides make sure that a whole line matches, not the end of a longer
    // key or the start of a longer value.
    QVERIFY2(shortcut.contains("\nType=Link\n"), shortcut.constData());
    QVERIFY2(shortcut.contains("\nURL=" + frame()->url().toEncoded() + "\n"), shortcut.constData());
    // The store's icon file, stored as PNG.
    const QByteArray iconLine = shortcut.mid(shortcut.indexOf("\nIcon=") + 6).split('\n').first();
    QVERIFY2(hptest::readFile(QString::fromUtf8(iconLine)).startsWith("\x89PNG"), iconLine.constData());
}

void tst_DemoHomepage::accountLoginAndLogout()
{
    // The first 13 characters are the result and the login state; the rest of the answer is not
    // compared.
    QCOMPARE(js(QStringLiteral("homepageapi.skivCheckLogined()")).toString().left(13), QStringLiteral("['ok','false'"));
    QVERIFY(exists(QStringLiteral("#account button.login")));
    click(QStringLiteral("#account button.login"));

    // The client's login window: the user types a name and logs in.
    QWidget* window = nullptr;
    // The window is found by the field it must contain, whatever its title or class. It may open a
    // while after the click, so the search is repeated until it gives a window. The cast null
    // gives both returns the same type, which a lambda without a declared return type needs.
    QTRY_VERIFY((window = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->findChild<QLineEdit*>(QStringLiteral("userName")))
                return w;
        }
        return static_cast<QWidget*>(nullptr);
    }()));
    // The name holds an apostrophe and a space. The plugin's answers put values between single
    // quotes, so a name that was not escaped would break the page's reading of them.
    window->findChild<QLineEdit*>(QStringLiteral("userName"))->setText(QStringLiteral("Ann O'Hara"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("login")), Qt::LeftButton);
    QTRY_COMPARE(text(QStringLiteral("#account .account-name")), QStringLiteral("Ann O'Hara"));
    QVERIFY2(text(QStringLiteral("#toast")).contains(QStringLiteral("Ann O'Hara")),
             qPrintable(text(QStringLiteral("#toast"))));

    // The member page goes to the system's browser, returning to this page.
    {
        // Takes the place of the system's handler for this scheme inside the block only, so that
        // no browser starts and the address can be read.
        KUrlRecorder browser({QStringLiteral("http")});
        click(QStringLiteral("#account button.member"));
        QCOMPARE(browser.urls(), QList<QUrl> {frame()->url()});
    }

    // Logged out again, so that the page is left in the state the test found.
    click(QStringLiteral("#account button.logout"));
    QTRY_VERIFY(exists(QStringLiteral("#account button.login")));
    QVERIFY(!exists(QStringLiteral("#account .account-name")));
}

void tst_DemoHomepage::localPageWhenServerDown()
{
    // Something downloaded earlier in this run.
    const QString expenses = targetOf(kExpenses);
    QFile::remove(expenses);
    click(QStringLiteral(".tab[data-app='sq']"));
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kExpenses)));
    QTRY_VERIFY(documentTab(expenses));
    // The document is a widget inside its tab's window, so the parent is what the tab area closes.
    // The tab must be gone before the local page opens the file again, or the later wait would
    // find the old one.
    m_window->getMdiArea()->closeTab(qobject_cast<QMdiSubWindow*>(documentTab(expenses)->parentWidget()));
    QTRY_VERIFY(!documentTab(expenses));

    // The server has to be down before the load begins; the local page appears because that load
    // fails.
    m_server->stop();
    navigateHome();
    QVERIFY2(waitForLocalPage(), qPrintable(QStringLiteral("no local page at ") + pageUrl()));
    QVERIFY2(exists(QStringLiteral("body.offline #retry")), qPrintable(pageUrl()));
    QVERIFY(!exists(QStringLiteral("body.no-api")));
    QCOMPARE(text(QStringLiteral(".card h1")), QStringLiteral("The online homepage cannot be reached"));
    // Its look came from the plugin folder.
    QTRY_COMPARE(js(QStringLiteral("document.querySelector('img.logo').naturalWidth")).toInt(), 48);
    QCOMPARE(js(QStringLiteral("getComputedStyle(document.querySelector('.card')).textAlign")).toString(),
             QStringLiteral("center"));

    // What was downloaded in this run is listed and opens.
    const QString wdid = QString::fromLatin1(kExpenses);
    QVERIFY(exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open").arg(wdid)));
    QVERIFY(exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.show").arg(wdid)));
    // The file name, where the online gallery shows the title of the template.
    QCOMPARE(text(QStringLiteral("#recent .recent-item[data-wdid='%1'] .recent-name").arg(wdid)),
             QFileInfo(expenses).fileName());
    click(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open").arg(wdid));
    QTRY_VERIFY(documentTab(expenses));
    {
        KUrlRecorder fileBrowser({QStringLiteral("file")});
        click(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.show").arg(wdid));
        QCOMPARE(fileBrowser.urls().size(), 1);
        QCOMPARE(QDir::cleanPath(fileBrowser.urls().first().toLocalFile()), QFileInfo(expenses).absolutePath());
    }
    QCOMPARE(text(QStringLiteral("#folder-path")), templateFolder());

    // New documents need no network: the tile's link is the suite's, not the server's.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#new-tiles .new-tile[data-app]').length")).toInt(), 3);
    QVERIFY(exists(QStringLiteral("#new-tiles .new-tile.open-tile")));
    QVERIFY(exists(QStringLiteral("#documents-panel #docs")));
    const int tabs = m_window->getMdiArea()->tabBarEx()->count();
    click(QStringLiteral("#new-tiles .new-tile[data-app='vrd']"));
    QTRY_COMPARE(m_window->getMdiArea()->tabBarEx()->count(), tabs + 1);
    // The click followed a link, and this makes sure that the link did not take the tab away from
    // the local page.
    QVERIFY(exists(QStringLiteral("body.offline")));

    // Retry brings the online page back once the server answers again.
    QVERIFY(m_server->start());
    click(QStringLiteral("#retry"));
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
}

// A tile per application, this one's first, then Open…; its own makes the
// blank document in this window through the link the suite acts on.
void tst_DemoHomepage::newDocumentTiles()
{
    // The tile for opening a file belongs to no application, so its key is read instead and gives
    // open.
    QCOMPARE(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#new-tiles .new-tile'),"
                               "function(t){return t.getAttribute('data-app') || t.getAttribute('data-key');})"))
                 .toStringList(),
             (QStringList {"vrd", "sq", "prz", "open"}));
    QCOMPARE(texts(QStringLiteral("#new-tiles .new-label")),
             (QStringList {"New document", "New spreadsheet", "New presentation", "Open…"}));
    const QUrl link(js(QStringLiteral("document.querySelector(\"#new-tiles .new-tile[data-app='vrd']\").href")).toString());
    QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("act")), QStringLiteral("newdoc"));
    QTRY_VERIFY(js(QStringLiteral("Array.prototype.every.call(document.querySelectorAll('#new-tiles img'),"
                                  "function(i){return i.complete && i.naturalWidth > 0;})"))
                    .toBool());

    const int tabs = tabCount();
    click(QStringLiteral("#new-tiles .new-tile[data-app='vrd']"));
    QTRY_COMPARE(tabCount(), tabs + 1);
    auto* doc = qobject_cast<KxSubWindow*>(m_window->getMdiArea()->tabBarEx()->currentSubWindow()->widget());
    // Both paths are empty for a blank document: one with a template path would have been made
    // from a template, one with a file path opened from disk.
    QVERIFY2(doc && doc->filePath().isEmpty() && doc->templatePath().isEmpty(), "the new tab is no blank document");
    QCOMPARE(text(QStringLiteral("#new-msg")), QString());

    // The spreadsheet is not installed beside this test's shell.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no blank document of")));
    click(QStringLiteral("#new-tiles .new-tile[data-app='sq']"));
    QCOMPARE(text(QStringLiteral("#new-msg")), QStringLiteral("The Spreadsheet could not be started."));
    QCOMPARE(tabCount(), tabs + 1);
    closeDocumentTabs();
}

// What the shell opened, newest first, each with the picture of its first
// page; a file gone since is greyed and cannot be opened.
void tst_DemoHomepage::recentDocumentsListed()
{
    const QStringList paths = seedDocuments();
    // Four cards for four documents, so the one whose file was deleted is listed as well.
    QTRY_COMPARE(js(QStringLiteral("document.querySelectorAll('#docs .doc-card').length")).toInt(), 4);
    QVERIFY(!exists(QStringLiteral("#docs-empty:not([style*='none'])")));
    // Sorted before the comparison, so this checks which documents are listed and not their order.
    QStringList names = texts(QStringLiteral("#docs .doc-name"));
    names.sort();
    QCOMPARE(names, (QStringList {"budget.sq", "minutes.vrd", "old notes.vrd", "talk.pzd"}));
    // Starts at index 1 because the first path is the one seedDocuments() deleted; that one is
    // looked at on its own below.
    for (const QString& path : paths.mid(1)) {
        const QString card = docCard(path);
        QVERIFY2(exists(card + QStringLiteral(":not(.is-missing) button.open:not([disabled])")), qPrintable(path));
        // The picture is part of the page as a data address. The natural width is checked too, as
        // the right prefix says nothing about whether the data can be decoded.
        QTRY_VERIFY2(js(QStringLiteral("(function(){ var i = document.querySelector(\"%1 .doc-thumb img\");"
                                       " return i.src.indexOf('data:image/png;base64,') === 0 && i.complete"
                                       " && i.naturalWidth > 0; })()")
                            .arg(card))
                         .toBool(),
                     qPrintable(path + QStringLiteral(" shows no thumbnail")));
        QCOMPARE(text(card + QStringLiteral(" .doc-folder")), QStringLiteral("Documents"));
        QCOMPARE(text(card + QStringLiteral(" .doc-time")), QStringLiteral("Just now"));
    }
    const QString gone = docCard(paths.first());
    QVERIFY2(exists(gone + QStringLiteral(".is-missing")), "the deleted file is not greyed");
    QVERIFY(exists(gone + QStringLiteral(" button.open[disabled]")));
    QCOMPARE(text(gone + QStringLiteral(" .doc-time")), QStringLiteral("Moved or deleted"));
    // Without a thumbnail, the picture of its application.
    QTRY_VERIFY(js(QStringLiteral("(function(){ var i = document.querySelector(\"%1 .doc-thumb img\");"
                                  " return /icons\\/dedoru6-vrd\\.svg$/.test(i.src) && i.naturalWidth > 0; })()")
                       .arg(gone))
                    .toBool());
    // The picture opens a document when the file exists, so a click on the greyed card's picture
    // must leave the number of tabs as it was.
    const int tabs = tabCount();
    click(gone + QStringLiteral(" .doc-thumb"));
    QCOMPARE(tabCount(), tabs);
}

void tst_DemoHomepage::openRecentDocument()
{
    const QStringList paths = seedDocuments();
    // The oldest of the four, which is listed behind the others; if it comes first later on, that
    // is due to its having been opened again.
    const QString minutes = paths.last();
    QTRY_VERIFY(exists(docCard(minutes) + QStringLiteral(" button.open")));
    click(docCard(minutes) + QStringLiteral(" button.open"));
    QTRY_VERIFY2(documentTab(minutes), qPrintable(minutes));
    QCOMPARE(text(QStringLiteral("#docs-msg")), QString());
    // Used just now: the first of the list when the homepage shows again
    // (the shell records it away from the window, and the page hears of it then).
    QVERIFY(KxRecentDocuments::writePending(10000));
    closeDocumentTabs();
    QTRY_COMPARE(js(QStringLiteral("document.querySelector('#docs .doc-card').getAttribute('data-path')")).toString(),
                 minutes);

    // Gone between the listing and the click: nothing opens, the card greys.
    const QString talk = paths.at(1);
    // Deleted behind the page's back: its card was drawn while the file existed and still has an
    // enabled Open button.
    QVERIFY(QFile::remove(talk));
    const int tabs = tabCount();
    click(docCard(talk) + QStringLiteral(" button.open"));
    QCOMPARE(tabCount(), tabs);
    QVERIFY2(exists(docCard(talk) + QStringLiteral(".is-missing")), "the file that went is not greyed");
    QCOMPARE(text(QStringLiteral("#docs-msg")),
             QStringLiteral("This document could not be opened. It may have been moved or deleted."));
}

// A pinned document comes first, marked, and stays first when the page loads again.
void tst_DemoHomepage::pinRecentDocument()
{
    seedDocuments();
    QTRY_COMPARE(js(QStringLiteral("document.querySelectorAll('#docs .doc-card').length")).toInt(), 4);
    // Read from the page and not taken from the seeded paths, so the pinned card is the one that
    // really stands last and has the longest way to go.
    const QString last = js(QStringLiteral("document.querySelector('#docs .doc-card:last-child').getAttribute('data-path')"))
                             .toString();
    QVERIFY(exists(docCard(last) + QStringLiteral(" button.pin[aria-label='Pin'][aria-pressed='false']")));
    click(docCard(last) + QStringLiteral(" button.pin"));

    const QString first = QStringLiteral("#docs .doc-card:first-child");
    QCOMPARE(js(QStringLiteral("document.querySelector('%1').getAttribute('data-path')").arg(first)).toString(), last);
    QVERIFY(exists(first + QStringLiteral(".is-pinned .pin-mark")));
    QVERIFY(exists(first + QStringLiteral(" button.pin.is-on[aria-label='Unpin'][aria-pressed='true']")));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#docs .pin-mark').length")).toInt(), 1);
    QCOMPARE(KRecentPins::instance()->pinned().value_or(QSet<QString>()), QSet<QString> {last});

    navigateHome();
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    // The pin has to come back from the store, since the new page knows nothing of the click on
    // the old one.
    QTRY_COMPARE(js(QStringLiteral("document.querySelector('%1').getAttribute('data-path')").arg(first)).toString(), last);
    QVERIFY(exists(first + QStringLiteral(".is-pinned")));

    click(first + QStringLiteral(" button.pin"));
    QVERIFY(!exists(QStringLiteral("#docs .pin-mark")));
    QCOMPARE(KRecentPins::instance()->pinned().value_or(QSet<QString> {QStringLiteral("?")}), QSet<QString>());
}

// Off the list, for good; the file stays.
void tst_DemoHomepage::removeRecentDocument()
{
    const QStringList paths = seedDocuments();
    const QString budget = paths.at(2);
    QTRY_VERIFY(exists(docCard(budget)));
    // Read before the click, to show afterwards that only the entry was removed and the file was
    // left untouched.
    const QByteArray content = hptest::readFile(budget);
    click(docCard(budget) + QStringLiteral(" button.remove"));

    QVERIFY(!exists(docCard(budget)));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#docs .doc-card').length")).toInt(), 3);
    QCOMPARE(hptest::readFile(budget), content);
    // The list is written apart from the click, so everything pending has to be on disk before the
    // file is read.
    QVERIFY(KxRecentDocuments::writePending(10000));
    QVERIFY2(!hptest::readFile(KxRecentDocuments::defaultFilePath()).contains("budget.sq"), "still in the desktop's list");
    navigateHome();
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    QTRY_COMPARE(js(QStringLiteral("document.querySelectorAll('#docs .doc-card').length")).toInt(), 3);
    QVERIFY(!exists(docCard(budget)));

    // The last ones go too, the greyed one included; then the list says so.
    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("#docs .doc-card button.remove"));
    QVERIFY(!exists(QStringLiteral("#docs .doc-card")));
    QVERIFY(exists(QStringLiteral("#docs-empty:not([style*='none'])")));
    QCOMPARE(text(QStringLiteral("#docs-empty")),
             QStringLiteral("No recent documents yet. Documents you open or save appear here."));
}

// Templates downloaded in an earlier run are listed with this run's, and
// open and show through the paths of the history.
void tst_DemoHomepage::downloadHistory()
{
    const KDemoCatalog::Template& resume = demoTemplate("1003");
    const QString earlier = targetOf("1003");
    const QString gone = templateFolder() + QStringLiteral("/personal/gone.dot");
    QVERIFY(recordDownload("1003", earlier, QStringLiteral("personal"), resume.content, 2));
    // Recorded without a file, using the other template's content, because only the path matters
    // for an entry whose file is missing.
    QVERIFY(recordDownload("1004", gone, QStringLiteral("personal"), resume.content, 2));
    // The same content that was recorded, so that the file agrees with the checksum of its entry.
    QVERIFY(hptest::writeFile(earlier, resume.content));
    QFile::remove(gone);
    navigateHome();
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));

    const QString item = QStringLiteral("#recent .recent-item.is-history[data-path='%1']").arg(earlier);
    QTRY_VERIFY2(exists(item), qPrintable(earlier));
    // This run never downloaded it: the identifier alone opens nothing.
    QCOMPARE(js(QStringLiteral("homepageapi.OpenFileOrFileSet('1003', false)")), QVariant(false));
    // The record holds the file name, as recordDownload() sets it, while the page shows the
    // template's title.
    QCOMPARE(text(item + QStringLiteral(" .recent-name")), QString::fromUtf8("Résumé"));
    // The category by the store's name for it, not by its folder's.
    QCOMPARE(text(item + QStringLiteral(" .recent-state")), QString::fromUtf8("Personal · 2 days ago"));
    click(item + QStringLiteral(" button.open"));
    QTRY_VERIFY2(documentTab(earlier), qPrintable(earlier));
    {
        KUrlRecorder fileBrowser({QStringLiteral("file")});
        click(item + QStringLiteral(" button.show"));
        QTRY_COMPARE(fileBrowser.urls().size(), 1);
        QCOMPARE(QDir::cleanPath(fileBrowser.urls().first().toLocalFile()), QFileInfo(earlier).absolutePath());
    }
    const QString missing = QStringLiteral("#recent .recent-item.is-history.is-deleted[data-path='%1']").arg(gone);
    QVERIFY2(exists(missing), qPrintable(gone));
    // A missing file leaves the entry with no button of any kind, neither Open nor Show.
    QVERIFY(!exists(missing + QStringLiteral(" button")));
    closeDocumentTabs();
}

void tst_DemoHomepage::searchFindsTheSuite_data()
{
    QTest::addColumn<QString>("page");     // the application whose homepage it is
    QTest::addColumn<QString>("category"); // chosen before typing
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("groups");

    // The store's first, then the suite's own that the store does not list.
    QTest::newRow("title") << "vrd" << "*" << "letter" << QStringList {"vrd-templates:1001 inc-letter"};
    // A search from the word processor's page also finds the spreadsheet's templates, and the
    // document budget.sq by its name. Templates come before documents, each kind in a group of its
    // own.
    QTest::newRow("other-application") << "vrd" << "*" << "budget"
                                       << QStringList {"sq-templates:2001 inc-budget", "sq-documents:budget.sq"};
    QTest::newRow("any-case-template-and-document") << "vrd" << "*" << "MINUTES"
                                                    << QStringList {"vrd-templates:1002", "vrd-documents:minutes.vrd"};
    QTest::newRow("category") << "vrd" << "*" << "finance" << QStringList {"sq-templates:2001 2004"};
    QTest::newRow("words-in-any-order") << "vrd" << "*" << "report annual" << QStringList {"vrd-templates:1006"};
    // The word business alone finds six templates in the rows below, partly by their category.
    // With plan added nothing is left.
    QTest::newRow("title-and-category") << "vrd" << "*" << "business plan" << QStringList();
    QTest::newRow("accented-title") << "vrd" << "*" << QString::fromUtf8("résumé") << QStringList {"vrd-templates:1003"};
    QTest::newRow("collection") << "vrd" << "*" << "starter" << QStringList {"collections:9001"};
    // Documents by the name of the folder they are in.
    QTest::newRow("folder") << "vrd" << "*" << "documents"
                            << QStringList {"vrd-documents:old notes.vrd minutes.vrd", "sq-documents:budget.sq",
                                            "prz-documents:talk.pzd"};
    QTest::newRow("own-application-first") << "vrd" << "*" << "business"
                                           << QStringList {"vrd-templates:1001 1006 1002", "sq-templates:2002",
                                                           "prz-templates:3001 3004"};
    QTest::newRow("own-application-first-sq") << "sq" << "*" << "business"
                                              << QStringList {"sq-templates:2002", "vrd-templates:1001 1006 1002",
                                                              "prz-templates:3001 3004"};
    // The same result as the row named title, although another category was chosen: the choice
    // does not limit the search.
    QTest::newRow("from-another-category") << "vrd" << "education" << "letter"
                                           << QStringList {"vrd-templates:1001 inc-letter"};
    QTest::newRow("nothing") << "vrd" << "*" << "zebra" << QStringList();
}

// The search box looks through the templates of the three applications and
// the recent documents, narrowing at each key; Escape gives the gallery back.
void tst_DemoHomepage::searchFindsTheSuite()
{
    QFETCH(QString, page);
    QFETCH(QString, category);
    QFETCH(QString, typed);
    QFETCH(QStringList, groups);
    // Seeding opens four documents and reloads the page, so it is done only if the list is not
    // there already, not once per row.
    if (!exists(QStringLiteral("#docs .doc-card[data-path$='/Documents/talk.pzd']")))
        seedDocuments();
    QTRY_VERIFY(exists(QStringLiteral("#docs .doc-card.is-missing")));
    if (js(QStringLiteral("document.body.getAttribute('data-app')")).toString() != page) {
        // Loaded straight into the view, because the homepage button leads to the word processor's
        // page. No mark is needed for the wait: the old page's body names another application and
        // cannot match.
        tab().mainView()->load(m_server->homeUrl(KxApplication::instance()->uiLanguageId(), page));
        QVERIFY(QTest::qWaitFor([&page] {
            return exists(QStringLiteral("body[data-app='%1'] .tcard a.download").arg(page));
        }));
    }
    click(QStringLiteral(".tab[data-app='%1']").arg(page));
    click(QStringLiteral(".chip[data-category='*']"));
    // Taken with all categories showing and before the row chooses its own. Escape must bring back
    // this full list, even in the row that chose education.
    const QStringList all = wdidsShown();
    click(QStringLiteral(".chip[data-category='%1']").arg(category));

    tab().activateWindow();
    js(QStringLiteral("document.getElementById('search').focus()"));
    QStringList previous;
    for (int i = 0; i < typed.size(); ++i) {
        type(typed.mid(i, 1));
        const QStringList now = resultGroups();
        // A longer text finds no more than a shorter one.
        const QString items = previous.join(QLatin1Char(' ')).replace(QRegularExpression(QStringLiteral("\\S+:")), QString());
        // The first key has no earlier result to compare with, so the check starts with the second
        // one.
        for (const QString& group : (i > 0 ? now : QStringList())) {
            for (const QString& item : group.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QVERIFY2(items.split(QLatin1Char(' ')).contains(item), qPrintable(item + QStringLiteral(" came at ") + typed.left(i + 1)));
        }
        previous = now;
    }
    QCOMPARE(js(QStringLiteral("document.getElementById('search').value")).toString(), typed);
    QCOMPARE(resultGroups(), groups);
    QCOMPARE(focused(), QStringLiteral("#search"));
    // The results stand in for the gallery and its tabs; a new search starts from every category.
    QVERIFY(exists(QStringLiteral("#gallery-panel[hidden]")));
    QVERIFY(exists(QStringLiteral("#app-tabs[hidden]")));
    QVERIFY(exists(QStringLiteral(".chip.is-active[data-category='*']")));
    // A missing element reads as an empty text, so the same comparison covers the rows with
    // results, where the note must not appear.
    QCOMPARE(text(QStringLiteral("#no-matches > span")),
             groups.isEmpty() ? QString::fromUtf8("No templates or documents match “%1”.").arg(typed) : QString());
    // Titles and counts are checked for one row only: two templates and one document add up to the
    // 3 in the status line.
    if (QByteArray(QTest::currentDataTag()) == "other-application") {
        QCOMPARE(texts(QStringLiteral("#search-results .group-title")),
                 (QStringList {"Spreadsheet templates (2)", "Spreadsheet documents (1)"}));
        QCOMPARE(text(QStringLiteral("#search-status")), QString::fromUtf8("Results for “budget”: 3"));
    }

    key(Qt::Key_Escape);
    QCOMPARE(js(QStringLiteral("document.getElementById('search').value")).toString(), QString());
    QCOMPARE(resultGroups(), QStringList());
    QVERIFY(exists(QStringLiteral("#search-results[hidden]")));
    QVERIFY(!exists(QStringLiteral("#gallery-panel[hidden]")));
    QCOMPARE(wdidsShown(), all);
    QVERIFY(!exists(QStringLiteral("#no-matches > span")));
    QCOMPARE(focused(), QStringLiteral("#search"));
    // Back to the word processor's page, which the following rows and tests start from.
    if (page != QLatin1String("vrd")) {
        navigateHome();
        QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    }
}

// The keyboard's roads through the page: one Tab stop for each set of tiles,
// cards, tabs and chips, arrows inside them, and nothing it activates loses
// the focus.
void tst_DemoHomepage::keyboard()
{
    const QStringList paths = seedDocuments();
    QTRY_VERIFY(exists(docCard(paths.last())));
    tab().activateWindow();
    m_window->activateWindow();
    // An inactive window gives its widgets no keyboard focus, and the page would then draw no
    // outline to check.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    tab().mainView()->setFocus();
    // With nothing focused and the page at its top, the first Tab goes to the first control of the
    // page.
    js(QStringLiteral("window.scrollTo(0, 0); document.activeElement && document.activeElement.blur()"));

    QStringList reached;
    bool visible = true;
    // Ends when the focus leaves the page or comes back to an element already seen; the limit of
    // 80 only keeps a fault in the order of focus from running on for ever.
    for (int i = 0; i < 80; ++i) {
        key(Qt::Key_Tab);
        const QString now = focused();
        if (now.isEmpty() || reached.contains(now))
            break;
        reached << now;
        if (!focusVisible()) {
            visible = false;
            // Reported here and checked after the loop, so one run names every element without an
            // outline instead of stopping at the first.
            qWarning("no visible focus on %s", qPrintable(now));
        }
    }
    const QString all = reached.join(QLatin1Char(' '));
    QVERIFY2(!reached.isEmpty() && reached.first() == QLatin1String("a.skip-link"), qPrintable(all));
    QVERIFY2(visible, "an element with the keyboard's focus shows no outline");
    // Each set is one stop: the tiles, the tabs, the chips; of the cards,
    // the controls of one card.
    const auto count = [&reached](const QString& pattern) {
        return int(reached.filter(QRegularExpression(pattern)).size());
    };
    // Counts cards, not stops: the part after the @ is the same for all controls of one card.
    // Open, pin and remove of one document are three stops but one path in the set.
    const auto cardsReached = [&reached](const QString& pattern) {
        QSet<QString> cards;
        for (const QString& r : reached.filter(QRegularExpression(pattern)))
            cards << r.section(QLatin1Char('@'), 1);
        return cards.size();
    };
    QVERIFY2(count(QStringLiteral("^[a-z]+\\.new-tile@")) == 1, qPrintable(all));
    QVERIFY2(count(QStringLiteral("^#tab-")) == 1 && reached.contains(QStringLiteral("#tab-vrd@vrd")), qPrintable(all));
    QVERIFY2(count(QStringLiteral("^button\\.chip@")) == 1, qPrintable(all));
    QVERIFY2(cardsReached(QStringLiteral("@/.*/Documents/")) == 1, qPrintable(all));
    // One card of the gallery can be reached with Tab; the others are left to the arrow keys.
    QVERIFY2(cardsReached(QStringLiteral("^a\\.btn.*download@")) == 1, qPrintable(all));
    for (const QString& expected : {QStringLiteral("#shortcut"), QStringLiteral("#search"), QStringLiteral("#folder-change"),
                                    QStringLiteral("#autostart")})
        QVERIFY2(reached.contains(expected), qPrintable(expected + QStringLiteral(" not reached: ") + all));
    // A disabled button is skipped.
    QVERIFY2(!reached.contains(QStringLiteral("button.btn.btn-primary.btn-small.open@") + paths.first()), qPrintable(all));

    // The skip link, first in the page, goes to the search box.
    js(QStringLiteral("document.activeElement.blur()"));
    key(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("a.skip-link"));
    // The link may sit outside the page until it has the focus, so its upper edge must now lie
    // inside the view.
    QVERIFY(js(QStringLiteral("document.activeElement.getBoundingClientRect().top >= 0")).toBool());
    key(Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("#search"));

    // The tabs: arrows, Home and End choose, and the keyboard stays on the chosen tab.
    const auto selectedTab = [] {
        return js(QStringLiteral("document.querySelector(\"#app-tabs [role='tab'][aria-selected='true']\").id")).toString();
    };
    js(QStringLiteral("document.getElementById('tab-vrd').focus()"));
    key(Qt::Key_Right);
    QCOMPARE(focused(), QStringLiteral("#tab-sq@sq"));
    QCOMPARE(selectedTab(), QStringLiteral("tab-sq"));
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='2001']")));
    QCOMPARE(js(QStringLiteral("document.getElementById('gallery-panel').getAttribute('aria-labelledby')")).toString(),
             QStringLiteral("tab-sq"));
    key(Qt::Key_End);
    QCOMPARE(focused(), QStringLiteral("#tab-prz@prz"));
    // The order is vrd, sq, prz and goes round at both ends: Right on the last tab leads to the
    // first, and Left on the first back to the last.
    key(Qt::Key_Right);
    QCOMPARE(focused(), QStringLiteral("#tab-vrd@vrd"));
    key(Qt::Key_Left);
    QCOMPARE(selectedTab(), QStringLiteral("tab-prz"));
    key(Qt::Key_Home);
    QCOMPARE(focused(), QStringLiteral("#tab-vrd@vrd"));
    // Only the chosen tab can be reached with Tab, so exactly one has tabindex 0 after all the
    // moves.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll(\"#app-tabs [tabindex='0']\").length")).toInt(), 1);
    // Enter and Space keep the focus where the user was.
    js(QStringLiteral("document.getElementById('tab-sq').focus()"));
    key(Qt::Key_Space);
    QCOMPARE(selectedTab(), QStringLiteral("tab-sq"));
    QCOMPARE(focused(), QStringLiteral("#tab-sq@sq"));
    js(QStringLiteral("document.getElementById('tab-vrd').focus()"));
    key(Qt::Key_Return);
    QCOMPARE(selectedTab(), QStringLiteral("tab-vrd"));
    QCOMPARE(focused(), QStringLiteral("#tab-vrd@vrd"));

    // The chips: one stop, arrows between them, pressed on Enter or Space.
    key(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("button.chip@*"));
    // On the chips an arrow moves the focus and nothing else, whereas on the tabs it also chooses;
    // that is why a key press follows here.
    key(Qt::Key_Right);
    QCOMPARE(focused(), QStringLiteral("button.chip@business"));
    key(Qt::Key_Space);
    QCOMPARE(focused(), QStringLiteral("button.chip@business"));
    QVERIFY(exists(QStringLiteral(".chip[data-category='business'][aria-pressed='true']")));
    QVERIFY(exists(QStringLiteral(".chip[data-category='*'][aria-pressed='false']")));
    key(Qt::Key_End);
    const QString last = focused();
    key(Qt::Key_Return);
    // The list of chips or the gallery may be redrawn when one is chosen, and the focus has to be
    // on the same chip afterwards.
    QCOMPARE(focused(), last);
    key(Qt::Key_Home);
    // All categories again, because the steps through the gallery below need more than one row of
    // cards.
    key(Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("button.chip@*"));

    // The gallery: arrows go to the card beside, below or above, to the same control.
    const int perRow = js(QStringLiteral("(function(){ var c = document.querySelectorAll('#cards .tcard');"
                                         " for (var i = 1; i < c.length; i++) if (c[i].offsetTop !== c[0].offsetTop) return i;"
                                         " return c.length; })()"))
                           .toInt();
    const QStringList cards = wdidsShown();
    QVERIFY2(perRow > 1 && cards.size() > perRow, qPrintable(QString::number(perRow)));
    key(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("a.btn.btn-primary.btn-small.download@") + cards.first());
    key(Qt::Key_Right);
    QCOMPARE(focused(), QStringLiteral("a.btn.btn-primary.btn-small.download@") + cards.at(1));
    // Down keeps the column. From card 1 with four in a row it leads to card 5, which is perRow +
    // 1.
    key(Qt::Key_Down);
    QCOMPARE(focused(), QStringLiteral("a.btn.btn-primary.btn-small.download@") + cards.at(perRow + 1));
    key(Qt::Key_Up);
    key(Qt::Key_Left);
    QCOMPARE(focused(), QStringLiteral("a.btn.btn-primary.btn-small.download@") + cards.first());
    key(Qt::Key_End);
    QCOMPARE(focused(), QStringLiteral("a.btn.btn-primary.btn-small.download@") + cards.last());
    // Tab leaves the gallery after the card's own controls.
    key(Qt::Key_Tab);
    QVERIFY2(!focused().startsWith(QStringLiteral("a.btn.btn-primary.btn-small.download@")), qPrintable(focused()));

    // The recent documents: the same button of the next card.
    js(QStringLiteral("document.querySelector(\"#docs .doc-card:first-child button.pin\").focus()"));
    key(Qt::Key_Right);
    QCOMPARE(focused(), QStringLiteral("button.icon-btn.pin@") + js(QStringLiteral(
                            "document.querySelector('#docs .doc-card:nth-child(2)').getAttribute('data-path')")).toString());

    // From the top of the page to the first tile, and Enter.
    js(QStringLiteral("document.activeElement.blur()"));
    // Skips the few controls in front of the tiles. The limit stops the loop if the tile is never
    // reached, and the comparison after it then shows where the focus was.
    for (int i = 0; i < 5 && focused() != QLatin1String("a.new-tile@vrd"); ++i)
        key(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("a.new-tile@vrd"));
    key(Qt::Key_Right);
    QCOMPARE(focused(), QStringLiteral("button.new-tile@sq"));
    key(Qt::Key_Left);
    const int tabs = tabCount();
    key(Qt::Key_Return);
    QTRY_COMPARE(tabCount(), tabs + 1);
    closeDocumentTabs();

    // Enter on a recent document's Open, and Space on its pin.
    const QString minutes = paths.last();
    tab().activateWindow();
    js(QStringLiteral("document.querySelector(\"%1 button.pin\").focus()").arg(docCard(minutes)));
    key(Qt::Key_Space);
    QTRY_VERIFY(exists(docCard(minutes) + QStringLiteral(".is-pinned")));
    // The keyboard stays on the same button of the card, now the first.
    QCOMPARE(focused(), QStringLiteral("button.icon-btn.pin@") + minutes);
    // The description could fit a button of the old card as well, so this compares the element
    // itself with the pin now in the page, which must also be switched on.
    QVERIFY(js(QStringLiteral("document.activeElement === document.querySelector(\"%1 button.pin.is-on\")")
                   .arg(docCard(minutes)))
                .toBool());
    js(QStringLiteral("document.querySelector(\"%1 button.open\").focus()").arg(docCard(minutes)));
    key(Qt::Key_Return);
    QTRY_VERIFY2(documentTab(minutes), qPrintable(minutes));
    closeDocumentTabs();
    // Pins are kept by the plugin and not by the page, so this one is taken back here.
    KRecentPins::instance()->unpin(minutes);
}

void tst_DemoHomepage::recentListFollowsChanges_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("event");
    QTest::newRow("online") << false << "recentdocumentschange";
    // The page asks again as its window gets the focus, as before.
    QTest::newRow("online-window-focus") << false << "focus";
    QTest::newRow("local") << true << "recentdocumentschange";
}

// When the suite says the desktop's list changed, the cards follow, and the
// keyboard stays on the same button of the same document, or of the one
// that took its place.
void tst_DemoHomepage::recentListFollowsChanges()
{
    QFETCH(bool, local);
    QFETCH(QString, event);
    const QStringList paths = seedDocuments(); // newest first: old notes (gone), talk, budget, minutes
    if (local) {
        // The local page appears only when the load fails; init() starts the server again before
        // the next row.
        m_server->stop();
        navigateHome();
        QVERIFY2(waitForLocalPage(), qPrintable(QStringLiteral("no local page at ") + pageUrl()));
    }
    const QString budget = paths.at(2);
    QTRY_VERIFY(exists(docCard(budget)));
    const auto cardsShown = [] {
        return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#docs .doc-card'),"
                                 "function(c){ return c.getAttribute('data-path').split('/').pop(); })"))
            .toStringList();
    };
    // Sends the event by script, so the moment is known: after the list was changed and while the
    // focus is on the button being watched.
    const auto changed = [&event] {
        js(QStringLiteral("window.dispatchEvent(new Event('%1'))").arg(event));
    };
    tab().activateWindow();
    js(QStringLiteral("document.querySelector(\"%1 button.pin\").focus()").arg(docCard(budget)));

    // A document used meanwhile comes first; the keyboard stays on budget's pin.
    const QString report = hptest::homeDir() + QStringLiteral("/Documents/report.vrd");
    QVERIFY(hptest::writeFile(report, "<html><body><p>Report</p></body></html>"));
    // Recorded directly, without opening the document, so the homepage keeps the front and its
    // focus while the list changes.
    QVERIFY(KxRecentDocuments().record(report));
    changed();
    // The deleted file keeps its place too. The budget card has moved from the third to the fourth
    // place, and the focus with it.
    QTRY_COMPARE(cardsShown(), (QStringList {"report.vrd", "old notes.vrd", "talk.pzd", "budget.sq", "minutes.vrd"}));
    QCOMPARE(focused(), QStringLiteral("button.icon-btn.pin@") + budget);

    // The focused document leaves the list: the keyboard goes to the one in its place.
    QVERIFY(KxRecentDocuments().remove(budget));
    changed();
    QTRY_COMPARE(cardsShown(), (QStringList {"report.vrd", "old notes.vrd", "talk.pzd", "minutes.vrd"}));
    // Minutes now has the fourth place, where budget was, and the focus is on the same kind of
    // button there.
    QCOMPARE(focused(), QStringLiteral("button.icon-btn.pin@") + paths.last());
    QVERIFY(KxRecentDocuments().remove(report));
}

// The local page searches what it has without the store: its blank
// documents, the downloaded templates, and the recent documents.
void tst_DemoHomepage::localPageSearch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("groups");
    // The suite's own templates, then those downloaded.
    QTest::newRow("other-application") << "budget"
                                       << QStringList {"sq-templates:inc-budget monthly-budget.sqt",
                                                       "sq-documents:budget.sq"};
    QTest::newRow("blank-document") << "spreadsheet" << QStringList {"sq-templates:new-sq"};
    // The category by the store's name, which the online page left for it.
    QTest::newRow("category") << "education" << QStringList {"sq-templates:attendance-sheet.sqt"};
    QTest::newRow("folder") << "documents"
                            << QStringList {"vrd-documents:old notes.vrd minutes.vrd", "sq-documents:budget.sq",
                                            "prz-documents:talk.pzd"};
    QTest::newRow("nothing") << "zebra" << QStringList();
}

void tst_DemoHomepage::localPageSearch()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, groups);
    // The rows share one load of the local page.
    if (!js(QStringLiteral("window.searchRows")).toBool()) {
        // Files and records must be there before the page loads, as it has no store to ask. Each
        // file gets exactly the content its record was made from.
        for (const QByteArray& wdid : {kBudget, QByteArray("2003")}) {
            const KDemoCatalog::Template& t = demoTemplate(wdid);
            QVERIFY(hptest::writeFile(targetOf(wdid), t.content));
            QVERIFY(recordDownload(wdid, targetOf(wdid), t.category, t.content, 1));
        }
        seedDocuments();
        m_server->stop();
        navigateHome();
        QVERIFY2(waitForLocalPage(), qPrintable(QStringLiteral("no local page at ") + pageUrl()));
        QTRY_VERIFY(exists(QStringLiteral("#docs .doc-card.is-missing")));
        // The skip link, first in the page, goes to the search box.
        tab().activateWindow();
        tab().mainView()->setFocus();
        js(QStringLiteral("document.activeElement && document.activeElement.blur()"));
        key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("a.skip-link.needs-api"));
        key(Qt::Key_Return);
        QCOMPARE(focused(), QStringLiteral("#search"));
        js(QStringLiteral("window.searchRows = true"));
    }
    tab().activateWindow();
    // Rows share the page, so a search left by a row that failed half-way is cleared before the
    // new text is typed.
    js(QStringLiteral("HP.runSearch(''); document.getElementById('search').focus()"));
    type(typed);
    QCOMPARE(resultGroups(), groups);
    QCOMPARE(text(QStringLiteral("#no-matches > span")),
             groups.isEmpty() ? QString::fromUtf8("No templates or documents match “%1”.").arg(typed) : QString());
    key(Qt::Key_Escape);
    QCOMPARE(js(QStringLiteral("document.getElementById('search').value")).toString(), QString());
    QCOMPARE(resultGroups(), QStringList());
    QCOMPARE(focused(), QStringLiteral("#search"));
}

void tst_DemoHomepage::languages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("htmlLang");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("downloads");
    QTest::addColumn<QString>("offline");
    QTest::addColumn<QString>("retry");
    // New, the tiles, Recent documents and its empty list, the search box.
    QTest::addColumn<QStringList>("start");
    // A template of an earlier run, under its category.
    QTest::addColumn<QString>("downloaded");
    QTest::newRow("en") << 1033 << "en" << "Word Processor" << "Downloads"
                        << "The online homepage cannot be reached" << "Retry"
                        << QStringLiteral("New|New document|New spreadsheet|New presentation|Open…|Recent documents|"
                                          "No recent documents yet. Documents you open or save appear here.|"
                                          "Search templates and documents")
                               .split(QLatin1Char('|'))
                        << QString::fromUtf8("Personal · ");
    QTest::newRow("zh") << 2052 << "zh-CN" << QString::fromUtf8("文字处理") << QString::fromUtf8("下载任务")
                        << QString::fromUtf8("无法连接在线首页") << QString::fromUtf8("重试")
                        << QString::fromUtf8("新建|新建文档|新建表格|新建演示文稿|打开…|最近使用的文档|"
                                             "还没有最近使用的文档。您打开或保存的文档会显示在这里。|搜索模板和文档")
                               .split(QLatin1Char('|'))
                        << QString::fromUtf8("个人 · ");
    QTest::newRow("ja") << 1041 << "ja" << QString::fromUtf8("ワープロ") << QString::fromUtf8("ダウンロード")
                        << QString::fromUtf8("オンラインのホームページに接続できません") << QString::fromUtf8("再試行")
                        << QString::fromUtf8("新規作成|新規文書|新規スプレッドシート|新規プレゼンテーション|開く…|"
                                             "最近使ったドキュメント|最近使ったドキュメントはまだありません。"
                                             "開いたり保存したりしたドキュメントがここに表示されます。|テンプレートとドキュメントを検索")
                               .split(QLatin1Char('|'))
                        << QString::fromUtf8("個人 · ");
}

void tst_DemoHomepage::languages()
{
    QFETCH(int, language);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_TEST_ARGS"), QStringLiteral("--lang %1").arg(language));
    // The row's language is passed as a start argument, so each row runs in a process of its own
    // and the pages are read there. Only the language is fetched before this point, since the
    // argument is made from it.
    HP_RUN_IN_CHILD(env);
    QFETCH(QString, htmlLang);
    QFETCH(QString, appName);
    QFETCH(QString, downloads);
    QFETCH(QString, offline);
    QFETCH(QString, retry);
    QFETCH(QStringList, start);
    QFETCH(QString, downloaded);
    // What the start of both pages says: the same texts online and offline.
    const auto startTexts = [] {
        return QStringList {text(QStringLiteral("#new-panel .section-title"))}
               + texts(QStringLiteral("#new-tiles .new-label"))
               + QStringList {text(QStringLiteral("#documents-panel .section-title")), text(QStringLiteral("#docs-empty"))};
    };

    QVERIFY2(frame()->url().path().startsWith(QStringLiteral("/home/%1/").arg(language)),
             qPrintable(pageUrl()));
    QCOMPARE(js(QStringLiteral("document.documentElement.lang")).toString(), htmlLang);
    QCOMPARE(text(QStringLiteral(".brand .app")), appName);
    QCOMPARE(text(QStringLiteral(".tab[data-app='vrd']")), appName);
    QCOMPARE(text(QStringLiteral("#downloads-panel .panel-title")), downloads);
    QCOMPARE(startTexts() + QStringList {js(QStringLiteral("document.getElementById('search').placeholder")).toString()},
             start);

    // Under its category's name in the page's language, as the store gave it.
    const QString resume = targetOf("1003");
    QVERIFY(hptest::writeFile(resume, demoTemplate("1003").content));
    QVERIFY(recordDownload("1003", resume, QStringLiteral("personal"), demoTemplate("1003").content, 3));
    // A document moved away: its note is shown whole, however long in the language.
    const QStringList paths = seedDocuments();
    const QString item = QStringLiteral("#recent .recent-item.is-history[data-path='%1'] .recent-state").arg(resume);
    // The first path is the file that seedDocuments() deleted, the only one of the four whose card
    // has to say that it is gone.
    const QString note = docCard(paths.first()) + QStringLiteral(" .doc-note");
    // Text that is cut off makes the scroll size larger than the visible one: a note 130 pixels
    // wide in a box of 120 fails.
    const auto shownWhole = [](const QString& selector) {
        return js(QStringLiteral("(function(){ var n = document.querySelector(\"%1\");"
                                 " return n.scrollWidth <= n.clientWidth && n.scrollHeight <= n.clientHeight; })()")
                      .arg(selector))
            .toBool();
    };
    // Only the beginning is compared, because the age that follows is worded differently in each
    // language.
    QTRY_VERIFY2(text(item).startsWith(downloaded), qPrintable(text(item)));
    QTRY_VERIFY(exists(note));
    QVERIFY2(shownWhole(note), qPrintable(text(note)));

    m_server->stop();
    navigateHome();
    QVERIFY2(waitForLocalPage(), qPrintable(QStringLiteral("no local page at ") + pageUrl()));
    QVERIFY2(exists(QStringLiteral("body.offline #retry")), qPrintable(pageUrl()));
    QCOMPARE(js(QStringLiteral("document.documentElement.lang")).toString(), htmlLang);
    QCOMPARE(text(QStringLiteral(".brand .app")), appName);
    QCOMPARE(text(QStringLiteral(".card h1")), offline);
    QCOMPARE(text(QStringLiteral("#retry")), retry);
    // The first seven texts; the placeholder at the end is an attribute and is compared on its own
    // in the next line.
    QCOMPARE(startTexts(), start.mid(0, start.size() - 1));
    QCOMPARE(js(QStringLiteral("document.getElementById('search').placeholder")).toString(), start.last());
    // The local page shows the category's name in the same language, though the store that
    // supplied it cannot be reached now.
    QTRY_VERIFY2(text(item).startsWith(downloaded), qPrintable(text(item)));
    QVERIFY2(shownWhole(note), qPrintable(text(note)));
}

HP_TEST_MAIN(tst_DemoHomepage)
#include "tst_demohomepage.moc"
