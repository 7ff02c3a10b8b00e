/*
 * Drives the tabbed main window within the test process: opening, ordering, activating, closing
 * and deleting tabs, the tab limit, the recognition of file contents, print preview, the task pane
 * and the tab keys. init gives each test a new window and empty settings, and cleanup deletes the
 * window. A tab has three sides that must agree, the entry in the tab bar, the QMdiSubWindow and
 * the page widget inside it, and the tests change one side and then check the others. Closed tabs
 * may wait for a deferred delete, so flushDeletes comes before a check that they are gone.
 */
#include "hptest.h"

#include "tav/iactiontarget.h"
#include "tav/kdoctab.h"
#include "tav/kdoctabbar.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxsubwindow.h"
#include "tav/kxtaskpanemanager.h"
#include "tav/tav.h"
#include "tav/tavcmditem.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>

#include <memory>

namespace {
// Counts the Show events a widget receives.
class ShowCounter : public QObject
{
public:
    // Counting starts here, so Show events from before the counter was made are left out. Qt drops
    // an event filter when its object is destroyed, so a counter on the stack may go before its
    // widget.
    explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            ++shows;
        // False passes the event on; returning true would swallow it and change the behaviour
        // being watched.
        return false;
    }
};

// The same name gives the same path again, and openDocument answers a path that is already open
// with the existing tab. Tests that want several tabs therefore use different names.
QString writeDoc(const QString& name, const QByteArray& content)
{
    const QString path = hptest::rootDir() + QStringLiteral("/docs/") + name;
    hptest::writeFile(path, content);
    return path;
}

// Objects given to deleteLater() normally wait until control returns to an event loop, which does
// not happen inside a test function. Asking for DeferredDelete events by type destroys them now;
// processEvents then handles what that set off.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
} // namespace

class tst_TavTabs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newPluginSubWindow_data();
    void newPluginSubWindow();
    void insertSubWindow_data();
    void insertSubWindow();
    void hiddenPageGetsNoShowUntilFront();
    void activationSignals_data();
    void activationSignals();
    void closePage_data();
    void closePage();
    void refusedClose();
    void closingWindowClosesPages_data();
    void closingWindowClosesPages();
    void deletedSubWindowLeavesBar_data();
    void deletedSubWindowLeavesBar();
    void deletedAreaActivatesNothing_data();
    void deletedAreaActivatesNothing();
    void captionFollowsParentTitle();
    void tabLimit_data();
    void tabLimit();
    void tabLimitFollowsTheFile_data();
    void tabLimitFollowsTheFile();
    void documentContent_data();
    void documentContent();
    void openDocumentTwiceOrMissing();
    void printPreviewProbe_data();
    void printPreviewProbe();
    void printPreviewEndsWithItsTab();
    void taskpane();
    void tabKeys_data();
    void tabKeys();

private:
    KxMainWindow* window() { return m_window.data(); }
    KDocTabbarEx* bar() { return m_window->getMdiArea()->tabBarEx(); }
    KxSubWindow* openDoc(const QString& name)
    {
        return m_window->openDocument(writeDoc(name, "text of " + name.toUtf8()));
    }
    // A failing QCOMPARE returns from this helper only: the failure is recorded, but the calling
    // test goes on. With no tabs at all nothing is checked.
    void checkOnlyCurrentVisible()
    {
        for (int i = 0; i < bar()->count(); ++i) {
            QMdiSubWindow* sub = bar()->subWindowAt(i);
            QCOMPARE(sub->isVisible(), sub == bar()->currentSubWindow());
        }
    }

    // Clears itself when the window is destroyed. closingWindowClosesPages deletes the window on
    // its own, and cleanup then deletes a null pointer, which does nothing.
    QPointer<KxMainWindow> m_window;
};

void tst_TavTabs::init()
{
    // Removes values such as the MaxTabs of an earlier test, which would otherwise limit the tabs
    // of the next one.
    KxCommonSettings().clear();
    m_window = new KxMainWindow;
    // A child widget counts as visible only while its window is shown, so the visibility checks in
    // the tests depend on this.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_TavTabs::cleanup()
{
    delete m_window.data();
    flushDeletes();
}

void tst_TavTabs::newPluginSubWindow_data()
{
    QTest::addColumn<int>("documents");
    // Whether the new page comes to the front. It does so only as the first tab; behind documents
    // it opens in the background.
    QTest::addColumn<bool>("current");
    QTest::newRow("only-tab") << 0 << true;
    QTest::newRow("after-one") << 1 << false;
    QTest::newRow("after-two") << 2 << false;
}

void tst_TavTabs::newPluginSubWindow()
{
    QFETCH(int, documents);
    QFETCH(bool, current);
    for (int i = 0; i < documents; ++i)
        QVERIFY(openDoc(QStringLiteral("d%1.txt").arg(i)));
    // Null when no document is open. That is the row where the new page becomes current, so the
    // value is not used there.
    QMdiSubWindow* before = bar()->currentSubWindow();

    KxPluginSubWindow* page = window()->newPluginSubWindow();
    QVERIFY(page);
    auto* sub = qobject_cast<QMdiSubWindow*>(page->parentWidget());
    QVERIFY(sub);
    QCOMPARE(bar()->count(), documents + 1);
    // New pages go to the end: after two documents the page has index 2 and the bar holds 3 tabs.
    QCOMPARE(bar()->indexOf(sub), documents);
    QCOMPARE(page->isActive(), current);
    QCOMPARE(page->isVisible(), current);
    QCOMPARE(bar()->currentSubWindow(), current ? sub : before);
    QCOMPARE(window()->getMdiArea()->currentSubWindow(), bar()->currentSubWindow());
    // Through the base class too.
    QMdiArea* area = window()->getMdiArea();
    // QMdiArea::currentSubWindow() is not virtual, so a call through the base pointer reads Qt's
    // own record. That record has to agree with the tab bar as well.
    QCOMPARE(area->currentSubWindow(), bar()->currentSubWindow());
    checkOnlyCurrentVisible();
}

void tst_TavTabs::insertSubWindow_data()
{
    QTest::addColumn<int>("documents");
    QTest::addColumn<bool>("activate");
    QTest::addColumn<bool>("current");
    QTest::newRow("front-activate") << 2 << true << true;
    QTest::newRow("front-stay-behind") << 2 << false << false;
    // The only tab is always the current one.
    QTest::newRow("only-tab-not-asked") << 0 << false << true;
    QTest::newRow("only-tab-asked") << 0 << true << true;
}

// The move to the front that a plugin makes with its new tab.
void tst_TavTabs::insertSubWindow()
{
    QFETCH(int, documents);
    QFETCH(bool, activate);
    QFETCH(bool, current);
    for (int i = 0; i < documents; ++i)
        QVERIFY(openDoc(QStringLiteral("d%1.txt").arg(i)));
    QMdiSubWindow* before = bar()->currentSubWindow();
    KxPluginSubWindow* page = window()->newPluginSubWindow();
    QVERIFY(page);
    // Installed after the page was created, so only Show events from the removal and the insertion
    // below are counted.
    ShowCounter shows(page);
    auto* sub = qobject_cast<QMdiSubWindow*>(page->parentWidget());

    // Takes the tab off the bar but must leave the sub-window alive and hidden, since the same
    // object is inserted again below.
    bar()->removeTab(sub);
    QCOMPARE(bar()->count(), documents);
    QCOMPARE(bar()->indexOf(sub), -1);
    QVERIFY(!sub->isVisible());
    bar()->insertSubWindow(0, sub, activate);

    QCOMPARE(bar()->count(), documents + 1);
    QCOMPARE(bar()->subWindowAt(0), sub);
    // The inner tab bar has to keep the same number of tabs as the list behind subWindowAt, or
    // indices would point at the wrong page.
    QCOMPARE(bar()->tabbar()->count(), documents + 1);
    QCOMPARE(bar()->currentSubWindow(), current ? sub : before);
    QCOMPARE(page->isActive(), current);
    QCOMPARE(page->isVisible(), current);
    // Catches a page that was shown for a moment and hidden again, which the visibility checks
    // above cannot notice.
    if (!current)
        QCOMPARE(shows.shows, 0);
    checkOnlyCurrentVisible();
}

void tst_TavTabs::hiddenPageGetsNoShowUntilFront()
{
    KxSubWindow* doc = openDoc(QStringLiteral("front.txt"));
    QVERIFY(doc);
    KxPluginSubWindow* page = window()->newPluginSubWindow();
    ShowCounter shows(page);
    // Gives posted events a chance to run, so that a delayed Show would be counted before the
    // check for zero.
    QCoreApplication::processEvents();
    QCOMPARE(shows.shows, 0);
    QVERIFY(!page->isVisible());

    page->activate();
    QCOMPARE(shows.shows, 1);
    QVERIFY(page->isVisible());
    QVERIFY(!doc->isVisible());
    checkOnlyCurrentVisible();

    // Index 0 is the document, which was opened first. Going back to it hides the page, and the
    // count of shows stays at 1.
    bar()->tabbar()->setCurrentIndex(0);
    QVERIFY(!page->isVisible());
    QVERIFY(doc->isVisible());
    QCOMPARE(shows.shows, 1);
    checkOnlyCurrentVisible();
}

void tst_TavTabs::activationSignals_data()
{
    // Steps: "front <name>" brings a tab to the front through the tab bar,
    // "activate <name>" through the page, "close <name>" closes a page.
    // Pages p1 and p2 follow the document tab "doc", which is current.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("front-and-back")
        << QStringList{"front p1", "front doc"} << QStringList{"activate p1", "deactivate p1"};
    QTest::newRow("page-to-page")
        << QStringList{"activate p1", "activate p2"} << QStringList{"activate p1", "deactivate p1", "activate p2"};
    // The second step finds p2 already in front, so it must not be reported again.
    QTest::newRow("same-tab-again") << QStringList{"front p2", "activate p2"} << QStringList{"activate p2"};
    // A page in the background closes without being activated first, and no other page hears of
    // it.
    QTest::newRow("close-behind") << QStringList{"close p1"} << QStringList{"close p1"};
    // A page that closes hears nothing after its close; its neighbour comes to the front.
    QTest::newRow("close-current-last")
        << QStringList{"front p2", "close p2"} << QStringList{"activate p2", "close p2", "activate p1"};
    // With tabs on both sides the right-hand neighbour takes over, here p2; the last tab in the
    // row above has none and hands over to p1 on its left.
    QTest::newRow("close-current-middle")
        << QStringList{"front p1", "close p1"} << QStringList{"activate p1", "close p1", "activate p2"};
}

void tst_TavTabs::activationSignals()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, log);
    QVERIFY(openDoc(QStringLiteral("doc.txt")));
    QMap<QString, KxPluginSubWindow*> pages;
    QStringList seen;
    // Bounds the life of the connections. The lambdas hold a reference to "seen" while the pages
    // live on until cleanup; "context" is declared later and so destroyed earlier, which cuts the
    // connections while the list still exists.
    QObject context;
    for (const QString& name : {QStringLiteral("p1"), QStringLiteral("p2")}) {
        KxPluginSubWindow* page = window()->newPluginSubWindow();
        page->parentWidget()->setWindowTitle(name);
        pages.insert(name, page);
        connect(page, &KxPluginSubWindow::windowActivateEvent, &context, [&seen, name] { seen << "activate " + name; });
        connect(page, &KxPluginSubWindow::windowDeactivateEvent, &context, [&seen, name] { seen << "deactivate " + name; });
        connect(page, &KxPluginSubWindow::windowCloseEvent, &context, [&seen, name] { seen << "close " + name; });
    }
    for (const QString& step : steps) {
        // "front p1" splits into the verb "front" and the name "p1", which is everything after the
        // first space.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString name = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("front")) {
            int index = -1;
            for (int i = 0; i < bar()->count(); ++i) {
                const QString title = bar()->subWindowAt(i)->windowTitle();
                if (title == name || (name == QLatin1String("doc") && title == QLatin1String("doc.txt")))
                    index = i;
            }
            QVERIFY(index >= 0);
            // Changes the inner tab bar, as a click on a tab would, so the switch has to find its
            // way from there to the page.
            bar()->tabbar()->setCurrentIndex(index);
        } else if (verb == QLatin1String("activate")) {
            pages.value(name)->activate();
        } else {
            QVERIFY(pages.value(name)->close());
        }
        for (KxPluginSubWindow* page : qAsConst(pages)) {
            // Closed pages stay in the map and are still read here, so they must not be destroyed
            // before the test ends. A flushDeletes in this loop would leave dangling pointers.
            auto* sub = qobject_cast<QMdiSubWindow*>(page->parentWidget());
            // A closed page is no longer on the bar and has index -1, so its state is not
            // compared.
            if (bar()->indexOf(sub) >= 0)
                QCOMPARE(page->isActive(), bar()->currentSubWindow() == sub);
        }
    }
    QCOMPARE(seen, log);
    checkOnlyCurrentVisible();
}

// "how" picks the way to close, and "current" tells whether the page is brought to the front
// first. The shortcut and the menu act on the current tab, so their rows need true.
void tst_TavTabs::closePage_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("current");
    QTest::newRow("close-call") << "close" << false;
    QTest::newRow("close-call-current") << "close" << true;
    QTest::newRow("widget-close") << "widget-close" << true;
    QTest::newRow("tab-close-button") << "button" << false;
    QTest::newRow("ctrl-w") << "ctrl-w" << true;
    QTest::newRow("file-close") << "file-close" << true;
}

void tst_TavTabs::closePage()
{
    QFETCH(QString, how);
    QFETCH(bool, current);
    KxSubWindow* doc = openDoc(QStringLiteral("stays.txt"));
    KxPluginSubWindow* page = window()->newPluginSubWindow();
    if (current)
        page->activate();
    // Both pointers turn null when their object is destroyed, which is how the end of the test
    // sees that the sub-window and the page are really gone.
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(page->parentWidget());
    QPointer<KxPluginSubWindow> guard = page;
    QSignalSpy closes(page, &KxPluginSubWindow::windowCloseEvent);

    if (how == QLatin1String("close")) {
        QVERIFY(page->close());
    } else if (how == QLatin1String("widget-close")) {
        // QWidget::close() is not virtual, so the cast decides which function runs. Closing the
        // page as a plain widget has to lead to the same result.
        QVERIFY(static_cast<QWidget*>(page)->close());
    } else if (how == QLatin1String("button")) {
        // Stands in for a click on the close button of the tab.
        emit bar()->tabbar()->tabCloseRequested(bar()->indexOf(sub));
    } else if (how == QLatin1String("ctrl-w")) {
        // A window shortcut works only in the active window, and showing the window in init does
        // not guarantee that it is active.
        QApplication::setActiveWindow(window());
        QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier);
    } else {
        QAction* close = nullptr;
        // Found by its shortcut and not by its text, so the wording of the menu entry does not
        // matter.
        for (QAction* a : window()->fileMenu()->actions()) {
            if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_W))
                close = a;
        }
        QVERIFY(close);
        close->trigger();
    }
    // One close event whichever way was taken. A close that passes through both the sub-window and
    // the page must not be announced twice.
    QCOMPARE(closes.count(), 1);
    QCOMPARE(bar()->count(), 1);
    QCOMPARE(bar()->currentSubWindow()->widget(), doc);
    flushDeletes();
    QVERIFY(!sub);
    QVERIFY(!guard);
    checkOnlyCurrentVisible();
}

void tst_TavTabs::refusedClose()
{
    KxPluginSubWindow* page = window()->newPluginSubWindow();
    // The signal is delivered directly, so the event is already refused when close() looks at it
    // and returns false.
    connect(page, &KxPluginSubWindow::windowCloseEvent, this, [](QCloseEvent* e) { e->ignore(); });
    QVERIFY(!page->close());
    // Carries out a delete that might have been queued in spite of the refusal. Without it the
    // checks below could pass on a page that is about to go.
    flushDeletes();
    QCOMPARE(bar()->count(), 1);
    QVERIFY(page->isActive());
    QVERIFY(page->isVisible());
}

void tst_TavTabs::closingWindowClosesPages_data()
{
    QTest::addColumn<bool>("deleteDirectly");
    QTest::newRow("close") << false;
    QTest::newRow("delete") << true;
}

void tst_TavTabs::closingWindowClosesPages()
{
    QFETCH(bool, deleteDirectly);
    QVERIFY(openDoc(QStringLiteral("a.txt")));
    KxPluginSubWindow* page = window()->newPluginSubWindow();
    QSignalSpy closes(page, &KxPluginSubWindow::windowCloseEvent);
    // Only the close branch looks at the bar. After the delete m_window is null, and bar() would
    // go through that null pointer.
    if (deleteDirectly) {
        delete window();
    } else {
        QVERIFY(window()->close());
        QCOMPARE(bar()->count(), 0);
    }
    QCOMPARE(closes.count(), 1);
}

void tst_TavTabs::deletedSubWindowLeavesBar_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("after");
    // Of a, b and c the middle one goes while it is current; c moves up to index 1 and becomes
    // current.
    QTest::newRow("current-middle") << 1 << 1 << "c.txt";
    QTest::newRow("current-last") << 2 << 2 << "b.txt";
    // The deleted tab is not the current one, so a.txt stays in front and no change may be
    // signalled.
    QTest::newRow("behind") << 0 << 2 << "a.txt";
}

// A sub-window deleted outright, not closed through the area.
void tst_TavTabs::deletedSubWindowLeavesBar()
{
    QFETCH(int, current);
    QFETCH(int, deleted);
    QFETCH(QString, after);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(openDoc(QString::fromLatin1(name)));
    bar()->setCurrentSubWindow(bar()->subWindowAt(current));
    // Created after the current tab was set, so that switch is not counted and only the delete can
    // add to it.
    QSignalSpy changes(bar(), &KDocTabbarEx::currentSubWindowChanged);

    delete bar()->subWindowAt(deleted);
    QCOMPARE(bar()->count(), 2);
    QCOMPARE(bar()->tabbar()->count(), 2);
    QCOMPARE(bar()->currentSubWindow()->windowTitle(), after);
    // Exactly one change when the current tab was deleted. A signal for each intermediate state
    // would make it more.
    QCOMPARE(changes.count(), current == deleted ? 1 : 0);
    checkOnlyCurrentVisible();
}

void tst_TavTabs::deletedAreaActivatesNothing_data()
{
    QTest::addColumn<int>("current");
    QTest::newRow("document-current") << 0;
    QTest::newRow("first-page-current") << 1;
    QTest::newRow("last-page-current") << 2;
}

// Tabs that are still open when their area goes die with it: none of them
// comes to the front in an area that is half destroyed.
void tst_TavTabs::deletedAreaActivatesNothing()
{
    QFETCH(int, current);
    // An area of its own, outside the window from init. It has no parent, so the test has to
    // delete it.
    auto* area = new KMdiArea;
    area->resize(400, 300);
    area->show();
    area->addTabSubWindow(new QWidget, QStringLiteral("doc"), true);
    int activations = 0;
    for (const QString& name : {QStringLiteral("p1"), QStringLiteral("p2")}) {
        auto* page = new KxPluginSubWindow;
        area->addTabSubWindow(page, name, false);
        // The context object is the test class, which outlives the local counter. The reference
        // stays valid because the pages die with the area before the function returns.
        connect(page, &KxPluginSubWindow::windowActivateEvent, this, [&activations] { ++activations; });
    }
    area->tabBarEx()->setCurrentSubWindow(area->tabBarEx()->subWindowAt(current));
    // Choosing p1 or p2 as the current tab may itself activate the page, so the count starts again
    // just before the delete.
    activations = 0;
    QSignalSpy changes(area->tabBarEx(), &KDocTabbarEx::currentSubWindowChanged);

    delete area;
    QCOMPARE(activations, 0);
    QCOMPARE(changes.count(), 0);
}

void tst_TavTabs::captionFollowsParentTitle()
{
    QVERIFY(openDoc(QStringLiteral("first.txt")));
    KxPluginSubWindow* page = window()->newPluginSubWindow();
    auto* sub = qobject_cast<QMdiSubWindow*>(page->parentWidget());
    // The caption comes from the title of the sub-window around the page, not from the page
    // itself.
    page->parentWidget()->setWindowTitle(QStringLiteral("Homepage"));
    page->setTooltip(QStringLiteral("the tip"));
    page->setDefaultIcon(QIcon(QStringLiteral(":/icons/16x16/vrdhomewindow.png")));
    // Title, tooltip and icon were set before the tab left the bar, so inserting it again has to
    // pick all of them up anew.
    bar()->removeTab(sub);
    bar()->insertSubWindow(0, sub, true);

    auto* tabbar = bar()->findChild<KDocTabbar*>();
    QVERIFY(tabbar);
    QCOMPARE(tabbar->tabButton(tabbar->currentIndex())->text(), QStringLiteral("Homepage"));
    QCOMPARE(tabbar->tabButton(1)->text(), QStringLiteral("first.txt"));
    // Two tabs have the indices 0 and 1. Null at 2 shows that the removal left no stale button
    // behind.
    QVERIFY(!tabbar->tabButton(2));
    QCOMPARE(tabbar->tabToolTip(0), QStringLiteral("the tip"));
    QVERIFY(!tabbar->tabIcon(0).isNull());

    page->parentWidget()->setWindowTitle(QStringLiteral("Renamed"));
    QCOMPARE(tabbar->tabButton(0)->text(), QStringLiteral("Renamed"));
    QVERIFY(window()->windowTitle().startsWith(QStringLiteral("Renamed")));

    // Moves the tab in the inner bar, as dragging does. The list of sub-windows and the caption
    // buttons have to follow: the page goes from index 0 to 1 and first.txt to 0.
    tabbar->moveTab(0, 1);
    QCOMPARE(bar()->subWindowAt(1), sub);
    QCOMPARE(tabbar->tabButton(1)->text(), QStringLiteral("Renamed"));
    QCOMPARE(tabbar->tabButton(0)->text(), QStringLiteral("first.txt"));
}

void tst_TavTabs::tabLimit_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("limit");
    // An invalid QVariant means that no setting is written at all. Text that is no number and the
    // value 0 lead to the same limit as this row, 64.
    QTest::newRow("default") << QVariant() << 64;
    QTest::newRow("three") << QVariant(QStringLiteral("3")) << 3;
    QTest::newRow("garbage") << QVariant(QStringLiteral("many")) << 64;
    QTest::newRow("zero") << QVariant(QStringLiteral("0")) << 64;
}

void tst_TavTabs::tabLimit()
{
    QFETCH(QVariant, setting);
    QFETCH(int, limit);
    if (setting.isValid())
        KxCommonSettings().setValue(QStringLiteral("MaxTabs"), setting);
    // With a limit of 3 the question is answered with yes at 0, 1 and 2 open tabs and with no at
    // 3.
    for (int i = 0; i < limit; ++i) {
        QVERIFY(window()->allowNewSubWindow());
        QVERIFY(window()->newPluginSubWindow());
    }
    QCOMPARE(bar()->count(), limit);
    QVERIFY(!window()->allowNewSubWindow());
    QVERIFY(!window()->newPluginSubWindow());
    // Has to stand before the call that warns. Qt Test also fails the test if the announced
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("tab limit")));
    QVERIFY(!window()->openDocument(writeDoc(QStringLiteral("over.txt"), "x")));
    QVERIFY(!window()->newBlankDocument());
    QCOMPARE(bar()->count(), limit);

    // Closing one tab makes room at once, without waiting for the deferred delete.
    QVERIFY(window()->getMdiArea()->closeTab(bar()->subWindowAt(0)));
    QVERIFY(window()->allowNewSubWindow());
}

void tst_TavTabs::tabLimitFollowsTheFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("limit");
    QTest::newRow("saved-by-settings") << "save" << 4;
    // As another program would: the same file, not a new one.
    QTest::newRow("written-in-place") << "in-place" << 12;
    QTest::newRow("file-removed") << "remove" << 64;
}

// The limit is the file's at every question, not the one read first.
void tst_TavTabs::tabLimitFollowsTheFile()
{
    QFETCH(QString, change);
    QFETCH(int, limit);
    KxCommonSettings().setValue(QStringLiteral("MaxTabs"), 2);
    QVERIFY(window()->newPluginSubWindow());
    QVERIFY(window()->newPluginSubWindow());
    QVERIFY2(!window()->allowNewSubWindow(), "a third tab under a limit of two");

    const QString file = KxCommonSettings().fileName();
    if (change == QLatin1String("save")) {
        KxCommonSettings().setValue(QStringLiteral("MaxTabs"), limit);
    } else if (change == QLatin1String("in-place")) {
        // Truncating rewrites the existing file and does not replace it. The file object leaves
        // its scope at the end of the branch, which flushes and closes it before the limit is
        // asked for again.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write("[General]\nMaxTabs=" + QByteArray::number(limit) + "\n") > 0);
    } else {
        QVERIFY(QFile::remove(file));
    }
    // Starts at 2 because two pages are open already. With a limit of 4 it adds the third and the
    // fourth, and the next one must be refused.
    for (int i = 2; i < limit; ++i)
        QVERIFY2(window()->newPluginSubWindow(), qPrintable(QStringLiteral("tab %1 of %2 refused").arg(i + 1).arg(limit)));
    QVERIFY2(!window()->allowNewSubWindow(), qPrintable(QStringLiteral("more than %1 tabs allowed").arg(limit)));
}

// The content decides the kind, not the file name: a .txt file can turn out as html or binary.
// "shown" is the whole text for readable kinds and only its beginning for binary ones.
void tst_TavTabs::documentContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("html") << "page.html"
                          << QByteArray("<!DOCTYPE html><html><body><p>Hello <b>there</b></p></body></html>")
                          << "html" << "Hello there";
    QTest::newRow("html-by-content") << "notes.txt"
                                     << QByteArray("\n  <html><head><title>t</title></head><body>Shown</body></html>")
                                     << "html" << "Shown";
    // The tag inside the text must stay visible as typed, so plain text may not pass through the
    // html display.
    QTest::newRow("plain") << "notes.txt" << QByteArray("line one\nline <b>two</b>\n") << "text"
                           << "line one\nline <b>two</b>";
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // escape before it.
    QTest::newRow("utf8") << "gruss.txt" << QByteArray("Gr\xc3\xbc\xc3\x9f" "e") << "text" << QString::fromUtf8("Grüße");
    // The size is given because the bytes contain zeros; without it QByteArray would stop at the
    // first one.
    QTest::newRow("utf16-bom") << "wide.txt" << QByteArray("\xff\xfeh\0i\0", 6) << "text" << "hi";
    // A lone 0xe9 followed by a space is not valid UTF-8, so the text has to be read as Latin-1.
    QTest::newRow("latin1") << "old.txt" << QByteArray("caf\xe9 cr\xe8me") << "text" << QString::fromUtf8("café crème");
    QTest::newRow("empty") << "empty.txt" << QByteArray() << "text" << "";
    QTest::newRow("binary-by-content") << "image.txt" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "binary"
                                       << "image.txt\n";
    QTest::newRow("control-bytes") << "data.bin" << QByteArray("\x01\x02\x03\x04") << "binary" << "data.bin\n";
}

void tst_TavTabs::documentContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    KxSubWindow* doc = window()->openDocument(writeDoc(name, content));
    QVERIFY(doc);
    QCOMPARE(doc->contentKind(), kind);
    QCOMPARE(bar()->tabbar()->tabText(bar()->indexOf(bar()->currentSubWindow())), name);
    if (kind == QLatin1String("binary")) {
        QVERIFY2(doc->displayedText().startsWith(shown), qPrintable(doc->displayedText()));
        // The size is that of the file's content: the row with four control bytes expects "(4
        // bytes)".
        QVERIFY2(doc->displayedText().contains(QStringLiteral("(%1 bytes)").arg(content.size())), qPrintable(doc->displayedText()));
    } else {
        QCOMPARE(doc->displayedText().trimmed(), shown.trimmed());
    }
}

void tst_TavTabs::openDocumentTwiceOrMissing()
{
    const QString path = writeDoc(QStringLiteral("once.txt"), "x");
    KxSubWindow* first = window()->openDocument(path);
    // Puts another tab in front, so that opening the path again has to bring the first one back
    // and not merely find it.
    QVERIFY(window()->newBlankDocument());
    QCOMPARE(window()->openDocument(path), first);
    QCOMPARE(bar()->count(), 2);
    QCOMPARE(bar()->currentSubWindow()->widget(), first);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open .*missing.txt")));
    QVERIFY(!window()->openDocument(hptest::rootDir() + QStringLiteral("/missing.txt")));
    QCOMPARE(bar()->count(), 2);
}

void tst_TavTabs::printPreviewProbe_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<quint32>("request");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<quint32>("answer");
    // Four rows for each of the three names, 12 in all. The answer is 1 only for request 0x0203
    // during a preview; the other requests and the editing state give 0.
    for (const char* name : {"ClosePreview", "ExitPreview", "PrevClose"}) {
        QTest::addRow("%s-probe-in-preview", name) << name << quint32(0x0203) << true << quint32(1);
        QTest::addRow("%s-probe-editing", name) << name << quint32(0x0203) << false << quint32(0);
        QTest::addRow("%s-first-call", name) << name << quint32(0) << true << quint32(0);
        QTest::addRow("%s-last-call", name) << name << quint32(0xffff) << true << quint32(0);
    }
    QTest::newRow("unflagged-command") << "FileOpen" << quint32(0x0203) << true << quint32(0);
}

void tst_TavTabs::printPreviewProbe()
{
    QFETCH(QString, command);
    QFETCH(quint32, request);
    QFETCH(bool, preview);
    QFETCH(quint32, answer);
    QVERIFY(openDoc(QStringLiteral("printed.txt")));
    if (preview)
        window()->enterPrintPreview();
    QCOMPARE(window()->isInPrintPreview(), preview);
    const tagTavCmdItem* item = tav::findTavCmd(command);
    QVERIFY(item);
    // The command sits in the low 16 bits and the request in the high ones, so request 0x0203 adds
    // 0x02030000.
    const quint32 code = item->command | (request << 16);

    // The window and the application each have a target, and both must give the same answer about
    // the preview.
    IActionTarget* targets[] = {window()->actionTarget(), KxApplication::instance()->actionTarget()};
    for (IActionTarget* target : targets) {
        QVERIFY(target);
        // A start value that no row expects. Many rows expect 0, and with 0 here a target that
        // never wrote its answer would pass unnoticed.
        quint32 got = 0xdead;
        QVERIFY(target->sendCommand(item->identifier, code, 0, &got));
        QCOMPARE(got, answer);
    }

    // Also called in rows that never entered the preview, where it must do no harm. After it each
    // command has to answer 0.
    window()->leavePrintPreview();
    quint32 after = 0xdead;
    QVERIFY(window()->actionTarget()->sendCommand(item->identifier, code, 0, &after));
    QCOMPARE(after, quint32(0));
}

void tst_TavTabs::printPreviewEndsWithItsTab()
{
    KxSubWindow* doc = openDoc(QStringLiteral("printed.txt"));
    KxPluginSubWindow* page = window()->newPluginSubWindow();
    // Nothing to preview on a plugin page.
    page->activate();
    window()->enterPrintPreview();
    QVERIFY(!window()->isInPrintPreview());

    bar()->setCurrentSubWindow(qobject_cast<QMdiSubWindow*>(doc->parentWidget()));
    window()->enterPrintPreview();
    QVERIFY(window()->isInPrintPreview());
    QVERIFY(doc->isInPrintPreview());
    // Switching to another tab ends the preview, both for the window and for the document that was
    // left.
    page->activate();
    QVERIFY(!window()->isInPrintPreview());
    QVERIFY(!doc->isInPrintPreview());
}

void tst_TavTabs::taskpane()
{
    auto* dock = window()->findChild<QWidget*>(QStringLiteral("taskpane"));
    QVERIFY(dock);
    QCOMPARE(window()->coreMainWindow(), window());
    QVERIFY(window()->isTaskpaneWanted());
    QVERIFY(dock->isVisible());

    KxPluginSubWindow* page = window()->newPluginSubWindow();
    QVERIFY(page->isActive());
    // Hides the pane without touching what the user wants. Visibility and wish are separate
    // states, and only the menu entry further down changes the wish.
    window()->taskpaneManager()->showTaskpane(false);
    QVERIFY(!dock->isVisible());
    QVERIFY(!window()->taskpaneManager()->isTaskpaneVisible());
    QVERIFY(window()->isTaskpaneWanted());

    // Back on a document, the pane is as the user wants it.
    QVERIFY(openDoc(QStringLiteral("doc.txt")));
    QVERIFY(dock->isVisible());

    QAction* toggle = nullptr;
    for (QAction* a : window()->viewMenu()->actions()) {
        // The menu text may contain an ampersand for the keyboard mnemonic, so it is removed
        // before the comparison.
        if (a->isCheckable() && a->text().remove(QLatin1Char('&')) == QLatin1String("Task Pane"))
            toggle = a;
    }
    QVERIFY(toggle);
    toggle->trigger();
    QVERIFY(!window()->isTaskpaneWanted());
    QVERIFY(!dock->isVisible());
    page->activate();
    // The page was opened first, so the document has index 1. Returning to it must not bring back
    // a pane that the user has switched off.
    bar()->setCurrentSubWindow(bar()->subWindowAt(1));
    QVERIFY(!dock->isVisible());
}

void tst_TavTabs::tabKeys_data()
{
    // Tabs: a.txt, an editable blank document, a plugin page.
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("expected");
    QTest::newRow("next") << 0 << true << 1;
    QTest::newRow("next-from-editor") << 1 << true << 2;
    // The order wraps around: forward from index 2 leads to 0, and the last row goes back from 0
    // to 2.
    QTest::newRow("next-round-the-end") << 2 << true << 0;
    QTest::newRow("previous") << 2 << false << 1;
    QTest::newRow("previous-from-editor") << 1 << false << 0;
    QTest::newRow("previous-round-the-start") << 0 << false << 2;
}

// Ctrl+Tab and Ctrl+Shift+Tab, as the keyboard sends them to whatever has the focus.
void tst_TavTabs::tabKeys()
{
    QFETCH(int, start);
    QFETCH(bool, forward);
    QFETCH(int, expected);
    QVERIFY(openDoc(QStringLiteral("a.txt")));
    KxSubWindow* blank = window()->newBlankDocument();
    QVERIFY(blank);
    KxPluginSubWindow* page = window()->newPluginSubWindow();
    QVERIFY(page);
    QApplication::setActiveWindow(window());
    bar()->setCurrentSubWindow(bar()->subWindowAt(start));
    // Keys go to the widget that has the focus. Without one the window itself receives them, so
    // that sending a key has a target in each row.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window();
    // A text editor is the hard case, because it would take Tab as input for itself. The check of
    // displayedText() at the end proves that no tab character was typed into it.
    if (start == 1) {
        auto* editor = blank->findChild<QTextEdit*>();
        QVERIFY(editor);
        QVERIFY2(!editor->isReadOnly(), "the blank document is not editable");
        editor->setFocus();
        focus = editor;
    }

    // Qt reports Shift together with Tab as Key_Backtab, so going back needs a different key and
    // not just one more modifier.
    if (forward)
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    else
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(bar()->indexOf(bar()->currentSubWindow()), expected);
    QCOMPARE(bar()->tabbar()->currentIndex(), expected);
    QCOMPARE(page->isActive(), expected == 2);
    QVERIFY2(blank->displayedText().isEmpty(), qPrintable(blank->displayedText()));
    checkOnlyCurrentVisible();
}

HP_TEST_MAIN(tst_TavTabs)
#include "tst_tavtabs.moc"
