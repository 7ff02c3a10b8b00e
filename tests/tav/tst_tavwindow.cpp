/*
 * Opens main windows through KxApplication and checks what a user would see: a window that comes
 * back where it was left, separately for two application names, and a corner button that stays put
 * while the task pane comes and goes. KxCommonSettings carries the geometry from a closed window
 * to the next one, so init empties it before a test row starts. The corner command is registered
 * in initTestCase, before a window exists that could show it. Tests keep the window under
 * examination in m_window, and cleanup deletes it even when a check has failed halfway.
 */
#include "hptest.h"

#include "tav/kcommandfactory.h"
#include "tav/kcommandfactoryitem.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/knotabpagebutton.h"
#include "tav/ktriggercommand.h"
#include "tav/kxapplication.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"
#include "tav/kxtaskpanemanager.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>

#include <memory>

// A button at the corner of the tab bar, as the homepage has one.
class KxTstCornerCommand : public KTriggerCommand
{
    Q_OBJECT
public:
    KxTstCornerCommand(QObject* host, QObject* second) : KTriggerCommand(host, second) { setPlacement(TabBarCorner); }
    QWidget* createPocketWidget(QWidget* parent) override
    {
        // cornerButtonKeepsPlace later looks for this button by its type among the descendants of
        // the tab bar, so the parent handed in here matters.
        auto* button = new KNoTabPageButton(parent);
        button->setDefaultCommand(this);
        return button;
    }
};

namespace {
using CornerItem = KCommandFactoryItem<KxTstCornerCommand, KxMainWindow>;

// The result has to be checked by the caller: a QVERIFY in here would leave this helper but let
// the test run on. Geometry is read after the wait because the window system may still change it
// until the window is exposed.
bool showAndWait(QWidget* w, bool maximized = false)
{
    if (maximized)
        w->showMaximized();
    else
        w->show();
    return QTest::qWaitForWindowExposed(w);
}

void flushDeletes()
{
    // Without a running event loop, processEvents() leaves deleteLater() requests pending, so they
    // are sent explicitly first; nullptr means for whatever object they were posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
} // namespace

class tst_TavWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void geometryRemembered_data();
    void geometryRemembered();
    void geometryPerApplication();
    void cornerButtonKeepsPlace_data();
    void cornerButtonKeepsPlace();

private:
    // The factory is given the raw pointer, so ownership stays here and the item lives until
    // cleanupTestCase.
    std::unique_ptr<CornerItem> m_corner;
    // Turns null by itself when the window is destroyed, so the delete in cleanup does nothing for
    // a window that is already gone.
    QPointer<KxMainWindow> m_window;
};

void tst_TavWindow::initTestCase()
{
    m_corner = std::make_unique<CornerItem>("KxTstCornerCommand", "KxMainWindow");
    KCommandFactory::registerCommand(m_corner.get());
}

void tst_TavWindow::cleanupTestCase()
{
    m_corner.reset();
}

void tst_TavWindow::init()
{
    // A geometry left by the row before would make "first-start" find something to restore.
    KxCommonSettings().clear();
}

void tst_TavWindow::cleanup()
{
    delete m_window.data();
    flushDeletes();
    // geometryPerApplication ends under the name "sq", while geometryRemembered looks for the key
    // "MainWindow/vrd".
    QCoreApplication::setApplicationName(QStringLiteral("vrd"));
}

void tst_TavWindow::geometryRemembered_data()
{
    QTest::addColumn<QString>("last");   // how the last window was left: "rect", "maximized", "none", "garbage"
    QTest::addColumn<bool>("restored");
    QTest::newRow("moved-and-sized") << "rect" << true;
    QTest::newRow("maximized") << "maximized" << true;
    QTest::newRow("first-start") << "none" << false;
    QTest::newRow("unreadable-setting") << "garbage" << false;
}

void tst_TavWindow::geometryRemembered()
{
    QFETCH(QString, last);
    QFETCH(bool, restored);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Measured from the available area, so panels at the top or left of the screen do not push the
    // window away from the chosen place.
    const QRect chosen(available.topLeft() + QPoint(40, 30), QSize(520, 380));
    if (last == QLatin1String("rect") || last == QLatin1String("maximized")) {
        QPointer<KxMainWindow> first = KxApplication::instance()->createMainWindow();
        // Set before showing, so the maximized row has a normal rectangle underneath as well.
        first->setGeometry(chosen);
        QVERIFY(showAndWait(first, last == QLatin1String("maximized")));
        QVERIFY(first->close());
        // close() may leave the deletion to the event queue; once it is carried out, the QPointer
        // must be null, and the second window cannot be the first one again.
        flushDeletes();
        QVERIFY2(!first, "the closed window stayed");
        QVERIFY2(KxCommonSettings().contains(QStringLiteral("MainWindow/vrd")),
                 qPrintable(KxCommonSettings().allKeys().join(QLatin1Char(' '))));
    } else if (last == QLatin1String("garbage")) {
        // The key exists but holds no geometry: its mere presence must not count as restored.
        KxCommonSettings().setValue(QStringLiteral("MainWindow/vrd"), QByteArray("not a geometry"));
    }

    m_window = KxApplication::instance()->createMainWindow();
    QVERIFY(showAndWait(m_window));
    if (last == QLatin1String("maximized")) {
        QVERIFY2(m_window->isMaximized(), qPrintable(QStringLiteral("state %1").arg(int(m_window->windowState()))));
    } else if (restored) {
        // geometry() and setGeometry() both leave out the window frame, so the comparison holds
        // whatever the frame's size.
        QCOMPARE(m_window->geometry(), chosen);
    } else {
        // A fresh window is placed as the system places it, at its own size clipped to the screen.
        QVERIFY2(!m_window->isMaximized(), "a first window starts maximized");
        QVERIFY2(available.contains(m_window->frameGeometry().topLeft()), "the window starts off the screen");
    }
    QCOMPARE(m_window->restoreWindowGeometry(), restored);
}

// Each application of the suite has a window of its own to remember.
void tst_TavWindow::geometryPerApplication()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect words(available.topLeft() + QPoint(10, 20), QSize(500, 400));
    const QRect sheets(available.topLeft() + QPoint(60, 50), QSize(560, 420));
    // Both windows are saved before either is reopened. With one shared entry, the 560x420 of "sq"
    // would overwrite the 500x400 of "vrd", and the first comparison below would fail.
    for (const auto& app : {std::make_pair(QStringLiteral("vrd"), words), std::make_pair(QStringLiteral("sq"), sheets)}) {
        QCoreApplication::setApplicationName(app.first);
        QPointer<KxMainWindow> w = KxApplication::instance()->createMainWindow();
        w->setGeometry(app.second);
        QVERIFY(showAndWait(w));
        QVERIFY(w->close());
        flushDeletes();
    }
    QCoreApplication::setApplicationName(QStringLiteral("vrd"));
    m_window = KxApplication::instance()->createMainWindow();
    QVERIFY(showAndWait(m_window));
    QCOMPARE(m_window->geometry(), words);
    delete m_window.data();

    QCoreApplication::setApplicationName(QStringLiteral("sq"));
    m_window = KxApplication::instance()->createMainWindow();
    QVERIFY(showAndWait(m_window));
    QCOMPARE(m_window->geometry(), sheets);
}

void tst_TavWindow::cornerButtonKeepsPlace_data()
{
    QTest::addColumn<QString>("front"); // the current tab: "document" or "page"
    QTest::newRow("document-in-front") << "document";
    QTest::newRow("plugin-page-in-front") << "page";
}

void tst_TavWindow::cornerButtonKeepsPlace()
{
    QFETCH(QString, front);
    m_window = KxApplication::instance()->createMainWindow();
    m_window->resize(760, 520);
    QVERIFY(showAndWait(m_window));
    QVERIFY(m_window->newBlankDocument());
    if (front == QLatin1String("page"))
        QVERIFY(m_window->newPluginSubWindow());
    KMdiArea* area = m_window->getMdiArea();
    KDocTabbarEx* strip = area->tabBarEx();
    // Brought to the front explicitly, so the row does not depend on which tab is current after
    // creation.
    strip->setCurrentSubWindow(strip->subWindowAt(strip->count() - 1));
    auto* button = strip->findChild<KNoTabPageButton*>();
    QVERIFY(button);
    auto* pane = m_window->findChild<QWidget*>(QStringLiteral("taskpane"));
    QVERIFY(pane);
    KxTaskpaneManager* panes = m_window->taskpaneManager();

    // Places by pane state. The first pass has nothing to compare with; the second (hidden) is
    // held against the first, and the third (shown again) against the second, which catches a
    // button that does not find its way back.
    QMap<bool, QRect> places;
    for (bool shown : {true, false, true}) {
        panes->showTaskpane(shown);
        // Lets posted layout requests run before positions are read.
        QCoreApplication::processEvents();
        QCOMPARE(pane->isVisible(), shown);
        const QRect place(button->mapTo(m_window, QPoint(0, 0)), button->size());
        if (places.contains(!shown))
            QCOMPARE(place, places.value(!shown));
        places.insert(shown, place);

        // The strip spans the area; the pane sits below it; the current tab fills the rest.
        QCOMPARE(strip->width(), area->width());
        QMdiSubWindow* current = strip->currentSubWindow();
        QVERIFY(current);
        // A sub-window's own position is relative to the viewport; mapped to the area, it can be
        // compared with the strip and the pane.
        const QRect tab(current->mapTo(area, QPoint(0, 0)), current->size());
        // QRect::bottom() is the last row inside: a strip at 0 with a height of 30 has bottom 29,
        // and a tab directly below it starts at 30.
        QVERIFY2(tab.top() >= strip->geometry().bottom(), "the tab lies under the strip");
        if (shown) {
            const QRect side = pane->geometry();
            QVERIFY2(side.top() >= strip->geometry().bottom(), "the pane lies under the strip");
            QCOMPARE(side.right(), area->rect().right());
            QVERIFY2(tab.right() < side.left(), qPrintable(QStringLiteral("the tab (right edge %1) runs under the pane (left edge %2)")
                                                               .arg(tab.right())
                                                               .arg(side.left())));
        } else {
            // The tab reaches the viewport's edge and the viewport is as wide as the area, so no
            // room stays reserved for the hidden pane.
            QCOMPARE(tab.right(), area->viewport()->mapTo(area, area->viewport()->rect().bottomRight()).x());
            QCOMPARE(area->viewport()->width(), area->width());
        }
    }
    // At the right end of the strip, which ends at the window's right edge.
    QVERIFY2(places.value(true).right() >= m_window->width() - 8, qPrintable(QString::number(places.value(true).right())));
}

HP_TEST_MAIN_XVFB(tst_TavWindow)
#include "tst_tavwindow.moc"
