/*
 * Checks the life of the homepage tab inside a real main window: where it is inserted, how it
 * opens, closes and reopens, and what it does to its views, cache and task pane. The controller
 * comes from one KHomepage instance and outlives the single tests, while init and cleanup give
 * each test its own main window. A test must therefore leave no tab behind, and deferredOpen,
 * which needs a controller that has requested nothing yet, runs in a child process. The login
 * script is checked apart from this, as plain text.
 */
#include "hptest.h"

#include "plugin/khomepage.h"
#include "web/kwebpage.h"
#include "web/kwebview.h"

#include "tav/kdoctab.h"
#include "tav/kdoctabbar.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxtaskpanemanager.h"

#include <QDir>
#include <QMdiSubWindow>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QStackedLayout>

namespace {
KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}
} // namespace

class tst_HomepageTab : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabPosition_data();
    void tabPosition();
    void openTwiceChangesNothing();
    void closeWithoutTab();
    void reopenMakesNewViews();
    void closedByTheShell();
    void diskCache();
    void deferredOpen_data();
    void deferredOpen();
    void captionIgnoresCase();
    void taskpane();
    void taskpaneWhenOnlyTab();
    void loginScript_data();
    void loginScript();

private:
    // The tab bar is indexed by the QMdiSubWindow around the plugin's sub-window, not by the
    // sub-window itself. Null when no homepage tab is open.
    QMdiSubWindow* homepagePage() const
    {
        return tab().subWindow() ? qobject_cast<QMdiSubWindow*>(tab().subWindow()->parentWidget()) : nullptr;
    }
    KDocTabbarEx* bar() const { return m_window->getMdiArea()->tabBarEx(); }

    // Owned by the test: made in init, deleted in cleanup.
    KxMainWindow* m_window = nullptr;
};

void tst_HomepageTab::init()
{
    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_HomepageTab::cleanup()
{
    // The tab is closed before the window that hosts it is deleted, so the controller keeps no
    // pointers into a dead window. Tests that have closed the tab themselves are fine here, since
    // closing without a tab does nothing, as closeWithoutTab checks.
    tab().closeWindow();
    delete m_window;
    m_window = nullptr;
}

void tst_HomepageTab::tabPosition_data()
{
    QTest::addColumn<int>("documents");
    QTest::addColumn<bool>("homepageCurrent");
    QTest::newRow("only-tab") << 0 << true;
    QTest::newRow("one-document") << 1 << false;
    // With three documents the homepage still goes to index 0, the bar then counts 4 tabs and a
    // document stays current.
    QTest::newRow("three-documents") << 3 << false;
}

void tst_HomepageTab::tabPosition()
{
    QFETCH(int, documents);
    QFETCH(bool, homepageCurrent);
    for (int i = 0; i < documents; ++i)
        QVERIFY(m_window->newBlankDocument());

    tab().openWindow();
    QVERIFY(tab().hasWindow());
    QCOMPARE(bar()->indexOf(homepagePage()), 0);
    QCOMPARE(bar()->count(), documents + 1);
    // The insert call makes the tab current only when it is the only one.
    QCOMPARE(tab().isWindowActive(), homepageCurrent);
    QCOMPARE(homepagePage()->windowTitle(), QStringLiteral("Homepage"));

    // Activation changes which tab is current but must not move the homepage from the front of the
    // bar.
    tab().activateWindow();
    QVERIFY(tab().isWindowActive());
    QCOMPARE(bar()->indexOf(homepagePage()), 0);
}

void tst_HomepageTab::openTwiceChangesNothing()
{
    tab().openWindow();
    KxPluginSubWindow* first = tab().subWindow();
    KWebView* view = tab().mainView();
    tab().openWindow();
    QCOMPARE(tab().subWindow(), first);
    QCOMPARE(tab().mainView(), view);
    QCOMPARE(bar()->count(), 1);
}

void tst_HomepageTab::closeWithoutTab()
{
    QVERIFY(!tab().hasWindow());
    tab().closeWindow();
    QVERIFY(!tab().hasWindow());
    QCOMPARE(bar()->count(), 0);
}

void tst_HomepageTab::reopenMakesNewViews()
{
    // The document keeps a tab in the bar, so the count after closing the homepage is 1 and not 0.
    QVERIFY(m_window->newBlankDocument());
    tab().openWindow();
    // A QPointer turns null when its object is deleted, which is how the test sees that the old
    // page and view are gone.
    QPointer<KxPluginSubWindow> firstPage = tab().subWindow();
    QPointer<KWebView> firstView = tab().mainView();
    QPointer<KWebView> firstWait = tab().waitView();
    QVERIFY(firstView);
    QVERIFY(firstWait);
    QVERIFY2(firstView != firstWait, "one view serves as both");
    QCOMPARE(firstView->contextMenuPolicy(), Qt::NoContextMenu);

    tab().closeWindow();
    QVERIFY(!tab().hasWindow());
    QVERIFY(!tab().mainView());
    QCOMPARE(bar()->count(), 1);
    // The controller forgets the tab at once, but the page itself is deleted later from the event
    // loop, hence the retry. The view must be gone as soon as the page is.
    QTRY_VERIFY(!firstPage);   // the shell deletes the page
    QVERIFY(!firstView);

    tab().openWindow();
    QVERIFY(tab().hasWindow());
    QVERIFY(tab().mainView());
    QVERIFY2(tab().mainView() != firstView.data(), "the old view was kept");
    QCOMPARE(bar()->indexOf(homepagePage()), 0);
}

void tst_HomepageTab::closedByTheShell()
{
    tab().openWindow();
    QPointer<KxPluginSubWindow> page = tab().subWindow();
    QSignalSpy closing(page.data(), &KxPluginSubWindow::windowCloseEvent);
    // The user closes the tab: the controller forgets it.
    QVERIFY(page->close());
    // Closing from the shell's side sends the signal exactly once, and the controller has let go
    // of tab and view by the time close() returns. Otherwise the next openWindow would take the
    // dead tab for an open one.
    QCOMPARE(closing.count(), 1);
    QVERIFY(!tab().hasWindow());
    QVERIFY(!tab().mainView());
    tab().openWindow();
    QVERIFY(tab().hasWindow());
}

// Each tab's main view caches on disk, in the same folder, up to 512 MiB.
void tst_HomepageTab::diskCache()
{
    const QString folder = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/brenmoor/")
                           + QCoreApplication::applicationName() + QStringLiteral("/cache");
    QPointer<QNetworkDiskCache> first;
    // Two openings show that a reopened tab gets a cache of its own in the same folder. The second
    // tab is left for cleanup to close.
    for (int opening = 1; opening <= 2; ++opening) {
        tab().openWindow();
        QVERIFY(tab().mainView());
        QNetworkAccessManager* manager = tab().mainView()->page()->networkAccessManager();
        auto* cache = qobject_cast<QNetworkDiskCache*>(manager->cache());
        QVERIFY2(cache, qPrintable(QStringLiteral("no disk cache at opening %1").arg(opening)));
        // QCOMPARE needs the same type on both sides, so the 512 MiB are computed as qint64, like
        // maximumCacheSize().
        QCOMPARE(cache->maximumCacheSize(), qint64(512) * 1024 * 1024);
        // QNetworkDiskCache adds a slash to the end of its directory; cleanPath drops it so that
        // the paths compare equal.
        QCOMPARE(QDir::cleanPath(cache->cacheDirectory()), folder);
        QVERIFY2(!tab().waitView()->page()->networkAccessManager()->cache(), "the waiting view has a cache");
        if (opening == 1) {
            first = cache;
            tab().closeWindow();
            QTRY_VERIFY2(!first, "the first tab's cache outlived its tab");
        }
    }
}

void tst_HomepageTab::deferredOpen_data()
{
    QTest::addColumn<int>("documents");
    QTest::newRow("homepage-current") << 0;
    QTest::newRow("document-current") << 1;
}

void tst_HomepageTab::deferredOpen()
{
    QFETCH(int, documents);
    // The controller remembers for the process that the homepage was requested.
    HP_RUN_IN_CHILD(QProcessEnvironment());
    // Precondition of the test: with a homepage already requested in this process, the checks
    // below would prove nothing.
    QVERIFY2(!tab().homeRequested() && !tab().layout(), "the controller has opened a tab before");
    for (int i = 0; i < documents; ++i)
        QVERIFY(m_window->newBlankDocument());

    // The tab and its views exist at once, while the layout and the homepage request wait for the
    // first show event.
    tab().openWindowDeferred();
    QVERIFY(tab().hasWindow());
    QVERIFY(tab().mainView());
    QVERIFY2(qobject_cast<KWebPage*>(tab().mainView()->page()), "the main view has no page of ours");
    if (documents > 0) {
        // Nothing loads while the tab is behind the document...
        QVERIFY(!homepagePage()->isVisible());
        QVERIFY2(!tab().homeRequested(), "the homepage was requested behind the document");
        QVERIFY2(!tab().layout(), "the layout was made behind the document");
        // ...until it is first shown.
        tab().activateWindow();
    }
    // Without documents the tab is current from the start, so this show comes without
    // activateWindow; the retry leaves time for the event.
    QTRY_VERIFY2(tab().homeRequested(), "showing the tab requested no homepage");
    QStackedLayout* layout = tab().layout();
    QVERIFY2(layout, "no layout on the shown tab");
    QCOMPARE(tab().subWindow()->layout(), layout);

    // Later show events make nothing again.
    QVERIFY(m_window->newBlankDocument());
    // The new document hides the homepage, so the activation below causes a second show event. The
    // layout pointer must stay the same.
    QVERIFY(!homepagePage()->isVisible());
    tab().activateWindow();
    QTRY_VERIFY(homepagePage()->isVisible());
    QCOMPARE(tab().layout(), layout);
}

void tst_HomepageTab::captionIgnoresCase()
{
    tab().openWindow();
    tab().activateWindow();
    // The check goes by the caption of the current tab: "HOMEpage" matches, "Home page" with a
    // space does not. The right caption is not enough either, as the last step shows with a
    // document in front.
    QVERIFY(tab().isHomepageTabCurrent());
    tab().setTabTitle(QStringLiteral("HOMEpage"));
    QVERIFY(tab().isHomepageTabCurrent());
    tab().setTabTitle(QStringLiteral("Home page"));
    QVERIFY(!tab().isHomepageTabCurrent());
    tab().setTabTitle(QStringLiteral("Homepage"));
    QVERIFY(m_window->newBlankDocument());
    QVERIFY(!tab().isHomepageTabCurrent());
}

void tst_HomepageTab::taskpane()
{
    KxTaskpaneManager* panes = m_window->taskpaneManager();
    QVERIFY(panes);
    QVERIFY(m_window->newBlankDocument());
    panes->showTaskpane(true);
    // Showing the pane also records that the user wants it. The homepage hides the pane without
    // clearing that wish, and so the pane can return when a document comes in front.
    QVERIFY(m_window->isTaskpaneWanted());

    tab().openWindow();
    tab().activateWindow();
    QVERIFY(!panes->isTaskpaneVisible());     // hidden on activation

    QVERIFY(m_window->newBlankDocument());   // the homepage goes behind
    QVERIFY(!tab().isWindowActive());
    QCOMPARE(panes->isTaskpaneVisible(), m_window->isTaskpaneWanted());
}

void tst_HomepageTab::taskpaneWhenOnlyTab()
{
    KxTaskpaneManager* panes = m_window->taskpaneManager();
    panes->showTaskpane(true);
    tab().openWindow();
    tab().activateWindow();
    // The only tab is current from its creation; its activation still reaches the controller.
    QTRY_VERIFY(!panes->isTaskpaneVisible());
}

void tst_HomepageTab::loginScript_data()
{
    QTest::addColumn<bool>("logined");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("script");
    QTest::newRow("plain") << true << "abc123" << "{\"name\":\"ann\"}"
                           << "notifyIsLogined(true, 'abc123', '{\"name\":\"ann\"}')";
    QTest::newRow("logged-out") << false << "" << "" << "notifyIsLogined(false, '', '')";
    QTest::newRow("quotes-backslashes") << true << "k'\\" << "O'Brien \\ x"
                                        << "notifyIsLogined(true, 'k\\'\\\\', 'O\\'Brien \\\\ x')";
    QTest::newRow("line-breaks") << true << "a\r\nb" << "x\ny" << "notifyIsLogined(true, 'a\\r\\nb', 'x\\ny')";
    // Values that look like QString::arg placeholders must come through untouched. Filling them in
    // one after the other would replace the "%3" of the key with the info text.
    QTest::newRow("placeholders-in-values") << true << "%3" << "%2 %1" << "notifyIsLogined(true, '%3', '%2 %1')";
}

void tst_HomepageTab::loginScript()
{
    QFETCH(bool, logined);
    QFETCH(QString, key);
    QFETCH(QString, info);
    QFETCH(QString, script);
    QCOMPARE(KHomepageMainWindow::loginScript(logined, key, info), script);
}

HP_TEST_MAIN(tst_HomepageTab)
#include "tst_homepagetab.moc"
