/*
 * Starts the shell with a local test server as the homepage and checks that the tab's web view
 * fills its room and holds the keyboard. Each test runs its rows in a child process with a chosen
 * language, starts the server, and calls startShell, which writes the plugin files and creates the
 * window. Then the tab opens by itself or through open, which plays one of the user's ways to it.
 * The checks compare the page's own viewport with the tab's contents, and count the server's
 * requests to tell a fresh load from a kept page. The server must be running before startShell,
 * because its address goes into the plugin's configuration.
 */
#include "hptest.h"
#include "hpxvfb.h"
#include "ktestserver.h"

#include "config/khomepagesettings.h"
#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kdoctabbar.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/knotabpagebutton.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxtaskpanemanager.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStackedLayout>
#include <QToolBar>
#include <QWebFrame>
#include <QWebPage>

#include <memory>

namespace {

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

// Writes the three files the homepage needs: the configuration with the online address, the local
// page and the waiting page. The texts "local page" and "waiting" let a test tell which one is up.
// A failing QVERIFY leaves only this function; the test is marked as failed, but the caller runs
// on.
void installPlugin(const QByteArray& online, int language)
{
    // The language id names both the section and the local page: 1033 gives "[1033]" in config.ini
    // and the file 1033_vrd.html. The id must match the interface language of the process.
    const QByteArray section = QByteArray::number(language);
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"),
                              "[" + section + "]\nvrd=" + online + "\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/") + QString::number(language)
                                  + QStringLiteral("_vrd.html"),
                              "<html><body><p id='where'>local page</p></body></html>"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/wait.html"),
                              "<html><body><p id='where'>waiting</p></body></html>"));
}

// The environment that hands a child process its interface language as a command line option, for
// example "--lang 2052".
QProcessEnvironment language(int lcid)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_TEST_ARGS"), QStringLiteral("--lang %1").arg(lcid));
    return env;
}

// The page's own idea of its viewport.
QString viewport(QWebView* view)
{
    // A missing view gives a text that can equal no size, so the comparison fails with a readable
    // message instead of a crash.
    if (!view)
        return QStringLiteral("no view");
    return view->page()->mainFrame()
        ->evaluateJavaScript(QStringLiteral("window.innerWidth + 'x' + window.innerHeight"))
        .toString();
}

// Must keep the form the script in viewport() builds, such as "800x560", because the two are
// compared as strings.
QString text(const QSize& s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// The room the tab gives its content.
QString tabRoom()
{
    KxPluginSubWindow* page = tab().subWindow();
    return page ? text(page->contentsRect().size()) : QStringLiteral("no tab");
}

// The MDI frame around the plugin's window, found as its direct parent. Null when there is no tab
// or the parent is of another type, which HP_VERIFY_FILLS reports as a failure.
QMdiSubWindow* tabPage()
{
    return tab().subWindow() ? qobject_cast<QMdiSubWindow*>(tab().subWindow()->parentWidget()) : nullptr;
}

} // namespace

// Whether the view's page sees exactly the tab's room; a failure names the step.
#define HP_VERIFY_FILLS(view, step)                                                                 \
    do {                                                                                           \
        QTRY_VERIFY2(viewport(view) == tabRoom(), qPrintable(QStringLiteral("%1: page viewport %2, tab %3") \
                                                                 .arg(QLatin1String(step), viewport(view), tabRoom()))); \
        QVERIFY2(tabPage() && tabPage()->geometry() == tabPage()->mdiArea()->viewport()->rect(),        \
                 qPrintable(QStringLiteral("%1: the tab does not fill the document area").arg(QLatin1String(step)))); \
    } while (0)

class tst_HomepageView : public QObject
{
    Q_OBJECT

private slots:
    void viewFillsTab_data();
    void viewFillsTab();
    void waitingViewFillsTab_data();
    void waitingViewFillsTab();
    void deferredTabAfterAnEarlierOne();
    void keyboardInThePage_data();
    void keyboardInThePage();

private:
    // Starts the shell as its executable does, with the start-up option and
    // documents given; the homepage serves from server.
    KxMainWindow* startShell(KTestServer& server, bool showAtStart, int documents, bool taskpane);
    // Opens the homepage the way road names and checks that it is in front on return. An unknown
    // road fails the test.
    void open(KxMainWindow* window, const QString& road);
};

// The order matters: the files and the start-up option are in place before the window exists, and
// the documents are there before the start-up event, so that a row can have the homepage open
// behind one. The caller owns the returned window.
KxMainWindow* tst_HomepageView::startShell(KTestServer& server, bool showAtStart, int documents, bool taskpane)
{
    installPlugin(server.base() + "/home.html", KxApplication::instance()->uiLanguageId());
    // The option is stored the other way round: showing the homepage at start means not starting
    // blank.
    setStartWithBlank(!showAtStart);
    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    window->resize(1024, 720);
    for (int i = 0; i < documents; ++i)
        window->newBlankDocument();
    window->taskpaneManager()->showTaskpane(taskpane);
    window->setTaskpaneWanted(taskpane);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the main window was not exposed");
    // The pending events are worked off before returning, so callers can check at once, without
    // waiting, whether a homepage tab exists.
    KxApplication::instance()->postStartupEvent(window);
    QCoreApplication::processEvents();
    return window;
}

void tst_HomepageView::open(KxMainWindow* window, const QString& road)
{
    if (road == QLatin1String("toolbar")) {
        QToolButton* button = nullptr;
        // The button is found by its type, not by a name or text; with several of that type the
        // last would win.
        for (QAction* a : window->toolBar()->actions()) {
            if (auto* b = qobject_cast<KToolButton*>(window->toolBar()->widgetForAction(a)))
                button = b;
        }
        QVERIFY2(button, "no toolbar button");
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (road == QLatin1String("view-menu") || road == QLatin1String("open-command")) {
        // Both commands sit in the view menu and are told apart by object name alone, so the test
        // does not depend on the menu's visible texts.
        const QString name = road == QLatin1String("view-menu") ? QStringLiteral("KxTavHomepageCommand")
                                                                : QStringLiteral("KxTavNewHomepageCommand");
        QAction* action = nullptr;
        for (QAction* a : window->viewMenu()->actions()) {
            if (a->objectName() == name)
                action = a;
        }
        QVERIFY2(action, qPrintable(name));
        action->trigger();
    } else if (road == QLatin1String("corner")) {
        auto* corner = window->getMdiArea()->tabBarEx()->findChild<KNoTabPageButton*>();
        QVERIFY2(corner, "no corner button");
        QTest::mouseClick(corner, Qt::LeftButton);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown road ") + road));
    }
    // Checked without waiting: each road has to bring the tab forward before the click or trigger
    // returns.
    QVERIFY2(tab().isWindowActive(), qPrintable(road + QStringLiteral(" did not bring the homepage forward")));
}

void tst_HomepageView::viewFillsTab_data()
{
    QTest::addColumn<bool>("showAtStart");
    QTest::addColumn<int>("documents");
    QTest::addColumn<QString>("road"); // "startup", or how the user opens it
    QTest::addColumn<bool>("taskpane");

    QTest::newRow("startup-current") << true << 0 << "startup" << true;
    // With a document open, the start-up tab is created in the background and so gets its first
    // real size only when it is brought forward.
    QTest::newRow("startup-behind-document") << true << 1 << "startup" << true;
    QTest::newRow("startup-no-taskpane") << true << 0 << "startup" << false;
    QTest::newRow("toolbar") << false << 1 << "toolbar" << true;
    QTest::newRow("toolbar-no-taskpane") << false << 1 << "toolbar" << false;
    // Without documents the homepage becomes the only tab, so the document area goes from empty to
    // filled in the same step.
    QTest::newRow("toolbar-only-tab") << false << 0 << "toolbar" << true;
    QTest::newRow("view-menu") << false << 1 << "view-menu" << true;
    QTest::newRow("open-command") << false << 1 << "open-command" << true;
    QTest::newRow("corner") << false << 1 << "corner" << true;
    QTest::newRow("corner-only-tab") << false << 0 << "corner" << false;
}

// Each row is a fresh start of the suite, then what a user does next: resize
// the window, put a document in front and come back, close and reopen.
void tst_HomepageView::viewFillsTab()
{
    HP_RUN_IN_CHILD(language(1033));
    QFETCH(bool, showAtStart);
    QFETCH(int, documents);
    QFETCH(QString, road);
    QFETCH(bool, taskpane);

    KTestServer server;
    server.setReply("/home.html", KTestServer::Reply::content("<html><body><p>online</p></body></html>", "text/html"));
    QVERIFY(server.start());
    std::unique_ptr<KxMainWindow> window(startShell(server, showAtStart, documents, taskpane));

    if (road == QLatin1String("startup")) {
        QVERIFY2(tab().hasWindow(), "no homepage at start-up");
        // A document given at start keeps the front; the homepage has to exist behind it and is
        // shown only now.
        if (documents > 0) {
            QVERIFY(!tab().isWindowActive());
            tab().activateWindow();
        }
    } else {
        QVERIFY2(!tab().hasWindow(), "a homepage at start-up although the option is off");
        open(window.get(), road);
    }
    HP_VERIFY_FILLS(tab().mainView(), "opened");
    // One request in all: opening the tab, in whichever way, must load the homepage once. The
    // count is read again at the end, where it has to be 2.
    QTRY_COMPARE(server.requestCount("/home.html"), 1);

    window->resize(800, 560);
    HP_VERIFY_FILLS(tab().mainView(), "resized smaller");
    window->resize(1100, 760);
    HP_VERIFY_FILLS(tab().mainView(), "resized larger");

    QVERIFY(window->newBlankDocument());
    QVERIFY(!tab().isWindowActive());
    // The size changes while the tab is hidden, so the page can learn of 900 by 700 only when it
    // is shown again.
    window->resize(900, 700);
    tab().activateWindow();
    HP_VERIFY_FILLS(tab().mainView(), "shown again after a document");

    tab().closeWindow();
    QVERIFY(!tab().hasWindow());
    // Start-up cannot be repeated in a running process, so those rows reopen from the toolbar; the
    // others take their first road again.
    open(window.get(), road == QLatin1String("startup") ? QStringLiteral("toolbar") : road);
    HP_VERIFY_FILLS(tab().mainView(), "reopened");
    QTRY_COMPARE(server.requestCount("/home.html"), 2);
}

void tst_HomepageView::waitingViewFillsTab_data()
{
    QTest::addColumn<bool>("showAtStart");
    QTest::addColumn<int>("documents");
    QTest::newRow("startup") << true << 0;
    QTest::newRow("toolbar") << false << 1;
}

void tst_HomepageView::waitingViewFillsTab()
{
    // The waiting page is checked with language 2052, in a process of its own because the language
    // is fixed at start.
    HP_RUN_IN_CHILD(language(2052));
    QFETCH(bool, showAtStart);
    QFETCH(int, documents);

    // The homepage answers nothing until released: the waiting page stays up.
    KTestServer server;
    KTestServer::Reply held = KTestServer::Reply::content("<html><body><p>online</p></body></html>", "text/html");
    // No part of the body is sent, and the stall of 60 seconds outlasts the checks below, so only
    // stopping the server ends the wait.
    held.stallAfter = 0;
    held.stallMs = 60000;
    server.setReply("/home.html", held);
    QVERIFY(server.start());
    std::unique_ptr<KxMainWindow> window(startShell(server, showAtStart, documents, true));
    if (!showAtStart)
        open(window.get(), QStringLiteral("toolbar"));

    QVERIFY(tab().hasWindow());
    QTRY_COMPARE(tab().waitView()->page()->mainFrame()->toPlainText(), QStringLiteral("waiting"));
    // Index 0 of the stacked layout is the waiting view and index 1 the main view; the switch from
    // 0 to 1 below marks the end of waiting.
    QCOMPARE(tab().layout()->currentIndex(), 0);
    HP_VERIFY_FILLS(tab().waitView(), "waiting");
    window->resize(800, 560);
    HP_VERIFY_FILLS(tab().waitView(), "waiting, resized");

    // The server gives up: the local page takes over in the main view.
    server.stop();
    QTRY_COMPARE(tab().layout()->currentIndex(), 1);
    HP_VERIFY_FILLS(tab().mainView(), "local page");
}

// The start-up open of a later window, after the homepage was requested once
// in this process: its tab still loads, and fills, when first shown.
void tst_HomepageView::deferredTabAfterAnEarlierOne()
{
    HP_RUN_IN_CHILD(language(1033));
    KTestServer server;
    server.setReply("/home.html", KTestServer::Reply::content("<html><body><p>online</p></body></html>", "text/html"));
    QVERIFY(server.start());
    std::unique_ptr<KxMainWindow> window(startShell(server, false, 0, true));
    open(window.get(), QStringLiteral("toolbar"));
    HP_VERIFY_FILLS(tab().mainView(), "first tab");
    tab().closeWindow();
    // The new document takes the front, so the deferred tab has something to stay behind.
    QVERIFY(window->newBlankDocument());

    tab().openWindowDeferred();
    QVERIFY(tab().hasWindow());
    QVERIFY(!tab().isWindowActive());
    // Gives a load that starts too early time to reach the server. The count must still be 1, from
    // the first tab, until the tab is activated.
    QTest::qWait(100);
    QCOMPARE(server.requestCount("/home.html"), 1);
    tab().activateWindow();
    HP_VERIFY_FILLS(tab().mainView(), "deferred tab shown");
    QTRY_COMPARE(server.requestCount("/home.html"), 2);
}

void tst_HomepageView::keyboardInThePage_data()
{
    QTest::addColumn<bool>("showAtStart");
    QTest::addColumn<int>("documents");
    QTest::addColumn<QString>("road");
    QTest::newRow("startup") << true << 0 << "startup";
    QTest::newRow("toolbar") << false << 1 << "toolbar";
    QTest::newRow("view-menu") << false << 1 << "view-menu";
    QTest::newRow("corner-only-tab") << false << 0 << "corner";
    // The homepage is already open behind the document here; activating its tab must move the
    // keyboard as opening it does.
    QTest::newRow("back-from-a-document") << true << 1 << "startup";
}

// Whichever way the tab comes forward, the keyboard is in its page: the next
// Tab press reaches the page's first control, not the toolbar's.
void tst_HomepageView::keyboardInThePage()
{
    HP_RUN_IN_CHILD(language(1033));
    QFETCH(bool, showAtStart);
    QFETCH(int, documents);
    QFETCH(QString, road);

    KTestServer server;
    server.setReply("/home.html", KTestServer::Reply::content(
                                      "<html><body><a id='first' href='#a'>first</a> <a id='second' href='#b'>second</a>"
                                      "</body></html>",
                                      "text/html"));
    QVERIFY(server.start());
    std::unique_ptr<KxMainWindow> window(startShell(server, showAtStart, documents, true));
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // checks below need this first.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    if (road == QLatin1String("startup")) {
        QVERIFY(tab().hasWindow());
        if (documents > 0)
            tab().activateWindow();
    } else {
        open(window.get(), road);
    }
    // Both links must be in the page before Tab is pressed, or the key would find nothing to
    // focus.
    QTRY_COMPARE(tab().mainView()->page()->mainFrame()->toPlainText(), QStringLiteral("first second"));
    QTRY_VERIFY2(QApplication::focusWidget() == tab().mainView(),
                 qPrintable(QStringLiteral("the keyboard is in %1")
                                .arg(QApplication::focusWidget() ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                                                                  : QStringLiteral("nothing"))));
    // The key goes to whatever widget has the focus, as a real key press would, and the page
    // itself then says which element received it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(tab().mainView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.activeElement.id")).toString(),
                 QStringLiteral("first"));
}

HP_TEST_MAIN_XVFB(tst_HomepageView)
#include "tst_homepageview.moc"
