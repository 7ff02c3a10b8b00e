/*
 * Drives a main window through its start pane: when the pane shows, where the keyboard goes, what
 * its entries do, how files that cannot be opened are reported and what a screen reader is told. A
 * command type is registered once, before the first window is created, and its placement flags put
 * it on the pane and at the strip's corner. init() gives each test a fresh, active window without
 * tabs; cleanup() removes it together with its tabs and any open notice. The tests find the pane
 * and its entries by object name, so those names must stay in step with the window's code.
 */
#include "hptest.h"

#include "tav/kcommandfactory.h"
#include "tav/kcommandfactoryitem.h"
#include "tav/kdoctabbar.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/knotabpagebutton.h"
#include "tav/ktriggercommand.h"
#include "tav/kxapplication.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxrostrings.h"
#include "tav/kxsubwindow.h"
#include "tav/tav.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// Opens a plugin page, as the homepage command opens its tab; placed on the
// start pane and at the corner of the tab strip.
class KxTstPageCommand : public KTriggerCommand
{
    Q_OBJECT
public:
    // The text carries a mnemonic on purpose: commandEntryFollowsCommand() expects the button to
    // show it with the ampersand, accessibleNames() expects "Go to Page" without it.
    KxTstPageCommand(QObject* host, QObject* second) : KTriggerCommand(host, second)
    {
        setText(QStringLiteral("&Go to Page"));
        setIcon(QIcon(QStringLiteral(":/icons/16x16/vrdhomewindow.png")));
        // Two of the flags are relied on here: StartPane for the entry found as
        // "startKxTstPageCommand", TabBarCorner for the KNoTabPageButton that accessibleNames()
        // looks for inside the strip.
        setPlacement(ViewMenu | StartPane | TabBarCorner);
    }
    // Does nothing when the host is not a KxMainWindow or when the window returns no page, so a
    // trigger without effect shows up in a test as a strip that is still empty.
    void onTrigger() override
    {
        if (auto* window = qobject_cast<KxMainWindow*>(host())) {
            if (KxPluginSubWindow* page = window->newPluginSubWindow()) {
                // The title goes on the page's parent, the MDI subwindow that wraps it, since that
                // is the widget whose windowTitle() stands for the tab.
                page->parentWidget()->setWindowTitle(QStringLiteral("Page"));
                page->activate();
            }
        }
    }
    // Builds the widget for the corner of the strip. The button gets this command as its default,
    // which is where its accessible name comes from, and it belongs to the parent passed in.
    QWidget* createPocketWidget(QWidget* parent) override
    {
        auto* button = new KNoTabPageButton(parent);
        button->setDefaultCommand(this);
        return button;
    }
};

namespace {
using PageItem = KCommandFactoryItem<KxTstPageCommand, KxMainWindow>;

// An object without an accessibility interface yields a readable placeholder instead of a null
// dereference, so a failed comparison prints what went wrong.
QString nameOf(QObject* o)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}

// An invalid QVariant removes the key, which brings back the limit that holds when nothing is
// stored; any valid value, such as 1, is written as it is.
void setMaxTabs(const QVariant& n)
{
    KxCommonSettings settings;
    if (n.isValid())
        settings.setValue(QStringLiteral("MaxTabs"), n);
    else
        settings.remove(QStringLiteral("MaxTabs"));
}

// processEvents() alone does not run deletions asked for with deleteLater(), so these are sent
// first. The second call then handles whatever the destroyed objects left in the queue.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Gives null while no visible notice exists, so callers poll it with QTRY_VERIFY. The visibility
// test matters: a notice that was dismissed but not yet deleted is still among the top-level
// widgets.
QMessageBox* openFailureNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("openFailureNotice") && w->isVisible())
            return qobject_cast<QMessageBox*>(w);
    }
    return nullptr;
}
} // namespace

// The window without tabs, and what the shell's own widgets tell a screen
// reader, on a display of the test's own.
class tst_TavStartPane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void shownOnlyWithoutTabs();
    void lastTabClosedTakesFocus();
    void keyboardReachesEveryEntry();
    void commandEntryFollowsCommand();
    void entriesAct_data();
    void entriesAct();
    void unopenedFiles_data();
    void unopenedFiles();
    void unopenedFilesJoinOneNotice();
    void accessibleNames();
    void withoutMnemonic_data();
    void withoutMnemonic();

private:
    // Looked up on each call rather than kept, because every test has another window.
    QWidget* pane() const { return m_window->findChild<QWidget*>(QStringLiteral("startpane")); }
    // Null when the pane has no button of that name. The pane itself is dereferenced unchecked,
    // which is why init() verifies it before a test body runs.
    QPushButton* entry(const QString& name) const { return pane()->findChild<QPushButton*>(name); }
    KDocTabbarEx* strip() const { return m_window->getMdiArea()->tabBarEx(); }
    // The instance that belongs to the current window, found by the name given at registration.
    // Changing it therefore affects this window's entry and not the next test's.
    KxTstPageCommand* pageCommand() const
    {
        return qobject_cast<KxTstPageCommand*>(m_window->command(QStringLiteral("KxTstPageCommand")));
    }
    // True only if the area reports success and the strip is really empty. The deferred deletions
    // run in between, so a tab that goes away only with its window is not counted.
    bool closeAll()
    {
        const bool closed = m_window->getMdiArea()->closeAllTabs();
        flushDeletes();
        return closed && strip()->count() == 0;
    }

    // Owned here and lent to the factory as a plain pointer, so it has to outlive the windows
    // created while it is registered.
    std::unique_ptr<PageItem> m_item;
    // Turns null by itself if the window is destroyed during a test, which keeps the delete in
    // cleanup() from hitting a dead object.
    QPointer<KxMainWindow> m_window;
    QString m_files;
};

void tst_TavStartPane::initTestCase()
{
    m_item = std::make_unique<PageItem>("KxTstPageCommand", "KxMainWindow");
    // Must come before init() creates the first window, since the tests expect each new window to
    // have the command already.
    KCommandFactory::registerCommand(m_item.get());
    m_files = hptest::rootDir() + QStringLiteral("/files");
    // Written once and shared by all tests, so no test may change or remove notes.txt.
    QVERIFY(hptest::writeFile(m_files + QStringLiteral("/notes.txt"), "some notes\n"));
}

void tst_TavStartPane::cleanupTestCase()
{
    // By now the last cleanup() has deleted its window, so no window is left that could still use
    // the item.
    m_item.reset();
}

void tst_TavStartPane::init()
{
    // Needed although unopenedFilesJoinOneNotice() restores the setting itself: a check that fails
    // there returns early and would leave the limit of 1 to the following tests.
    setMaxTabs(QVariant());
    m_window = KxApplication::instance()->createMainWindow();
    m_window->resize(900, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->activateWindow();
    // QApplication::focusWidget() gives null while the application has no active window, so the
    // focus checks depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QVERIFY(pane());
}

void tst_TavStartPane::cleanup()
{
    // A notice is a top-level widget of its own. Left open, it could be taken by the next test's
    // openFailureNotice() for the one that test is waiting for.
    if (QMessageBox* notice = openFailureNotice())
        notice->close();
    if (m_window)
        m_window->getMdiArea()->closeAllTabs();
    delete m_window.data();
    flushDeletes();
}

void tst_TavStartPane::shownOnlyWithoutTabs()
{
    // A new window without tabs shows the pane, over the whole document place.
    QVERIFY(pane()->isVisible());
    QWidget* viewport = m_window->getMdiArea()->viewport();
    QCOMPARE(pane()->parentWidget(), viewport);
    QCOMPARE(pane()->geometry(), viewport->rect());
    // The pane's geometry is relative to the viewport, so its rectangle is first mapped into the
    // MDI area's coordinates; only there can it be compared with the strip's place.
    QVERIFY2(!strip()->geometry().intersects(QRect(pane()->mapTo(m_window->getMdiArea(), QPoint()), pane()->size())),
             "the pane covers the tab strip");

    QVERIFY(m_window->newBlankDocument());
    // Checked for both kinds of tab: first with a document alone, then with a plugin page added
    // beside it.
    QVERIFY(!pane()->isVisible());
    QVERIFY(m_window->newPluginSubWindow());
    QVERIFY(!pane()->isVisible());

    // It follows the window's size while it shows.
    QVERIFY(closeAll());
    QVERIFY(pane()->isVisible());
    m_window->resize(1000, 700);
    // Retried, because the new size may reach the pane only through events handled after resize()
    // has returned.
    QTRY_COMPARE(pane()->geometry(), viewport->rect());
}

void tst_TavStartPane::lastTabClosedTakesFocus()
{
    // Two tabs are closed by two routes, closeCurrentTab() and then Ctrl+W sent to the window, so
    // both the method and the shortcut are covered.
    KxSubWindow* first = m_window->newBlankDocument();
    KxSubWindow* second = m_window->openDocument(m_files + QStringLiteral("/notes.txt"));
    QVERIFY(first && second);
    // QCOMPARE needs both sides to have the same type, hence the casts to QWidget* here and in the
    // other focus checks.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(second));

    // Closing one of two leaves the other in front, with the keyboard.
    m_window->closeCurrentTab();
    flushDeletes();
    QVERIFY(!pane()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(first));

    // Closing the last shows the pane, and the keyboard lands on its first entry.
    QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier);
    flushDeletes();
    QCOMPARE(strip()->count(), 0);
    QVERIFY(pane()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry(QStringLiteral("startKxTstPageCommand"))));
}

void tst_TavStartPane::keyboardReachesEveryEntry()
{
    // The order in which the entries stand in the column: the command's entry comes before the
    // window's own two. The key presses below are checked against these positions.
    const QList<QPushButton*> order {entry(QStringLiteral("startKxTstPageCommand")),
                                     entry(QStringLiteral("startNewDocument")), entry(QStringLiteral("startOpen"))};
    for (QPushButton* b : order)
        QVERIFY(b && b->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(order.at(0)));
    // Down and Up move along the column and stop at its ends; Tab goes the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(order.at(1)));
    // Two presses from position 1 go to 2 and then stay there. The three presses of Up that follow
    // go 2, 1, 0 and stay at 0, so one press too many at either end must not wrap around.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(order.at(2)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(order.at(0)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(order.at(1)));

    // Return on an entry acts on it, as a click does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The focus was on position 1, New Document, so one tab holding a document must have come from
    // the key press.
    QCOMPARE(strip()->count(), 1);
    QVERIFY(qobject_cast<KxSubWindow*>(strip()->currentSubWindow()->widget()));
}

// The command's entry shows what the command says of itself: the window
// knows only the placement.
void tst_TavStartPane::commandEntryFollowsCommand()
{
    KxTstPageCommand* command = pageCommand();
    QVERIFY(command);
    // The same pointer is used to the end of the test, so the entry has to be updated in place; a
    // window that rebuilt its buttons would break the later checks.
    QPushButton* button = entry(QStringLiteral("startKxTstPageCommand"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("&Go to Page"));
    QVERIFY(!button->icon().isNull());

    command->setText(QStringLiteral("&Open the Page"));
    QCOMPARE(button->text(), QStringLiteral("&Open the Page"));
    command->setEnabled(false);
    QVERIFY(!button->isEnabled());
    command->setEnabled(true);
    // Hidden as the homepage's command is when its plugin is switched off.
    command->setProperty("forcevisible", false);
    // The command was enabled again just before, so what is seen here comes from the hiding alone.
    QVERIFY(!button->isVisible());
    QVERIFY(closeAll());
    // Opening and closing a document makes the pane appear anew. Its focus must then skip the
    // hidden first entry and land on the next one, New Document.
    QVERIFY(m_window->newBlankDocument());
    QVERIFY(closeAll());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry(QStringLiteral("startNewDocument"))));
    command->setProperty("forcevisible", true);
    QVERIFY(button->isVisible());

}

void tst_TavStartPane::entriesAct_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected"); // what is in front afterwards: "page", "document" or "dialog"
    QTest::newRow("command") << "startKxTstPageCommand" << "page";
    QTest::newRow("new-document") << "startNewDocument" << "document";
    QTest::newRow("open") << "startOpen" << "dialog";
}

void tst_TavStartPane::entriesAct()
{
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    // Shared with the handler below rather than captured by reference: a failed check can end this
    // function before the handler has run, and the string must still exist then.
    auto dialogTitle = std::make_shared<QString>();
    if (expected == QLatin1String("dialog")) {
        const QString file = m_files + QStringLiteral("/notes.txt");
        // Set up before the click, because a click that opens a modal dialog does not return until
        // the dialog is answered.
        hptest::answerNextModal([dialogTitle, file](QWidget* w) {
            *dialogTitle = w->windowTitle();
            auto* dialog = qobject_cast<QFileDialog*>(w);
            // Any other dialog is closed, so an unexpected one fails the test instead of blocking
            // it.
            if (!dialog) {
                w->close();
                return;
            }
            // Typed, as the user would: the dialog's view fills in only later.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(file);
            // QFileDialog declares accept() protected while QDialog has it public. The cast only
            // gets past the access check; the call is virtual and still runs the file dialog's
            // version.
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    // The local variable entry hides the method of the same name, hence this->.
    QTest::mouseClick(this->entry(entry), Qt::LeftButton);
    QCOMPARE(strip()->count(), 1);
    QVERIFY(!pane()->isVisible());
    QWidget* front = strip()->currentSubWindow()->widget();
    if (expected == QLatin1String("page")) {
        QVERIFY(qobject_cast<KxPluginSubWindow*>(front));
    } else if (expected == QLatin1String("document")) {
        QVERIFY(qobject_cast<KxSubWindow*>(front));
    } else {
        // The title stays empty if no file dialog ever came up, so this also proves that one did.
        QCOMPARE(*dialogTitle, QStringLiteral("Open"));
        auto* doc = qobject_cast<KxSubWindow*>(front);
        QVERIFY(doc);
        QCOMPARE(doc->filePath(), m_files + QStringLiteral("/notes.txt"));
    }
}

void tst_TavStartPane::unopenedFiles_data()
{
    QTest::addColumn<QString>("name");   // below the files folder
    QTest::addColumn<QString>("make");   // "", "folder", "fifo", "dangling", "unreadable"
    QTest::addColumn<QString>("reason");
    // An empty "make" creates nothing, so the path simply does not exist. The reason is the
    // sentence expected after the quoted path in the notice.
    QTest::newRow("missing") << "gone.txt" << "" << "There is no such file.";
    QTest::newRow("folder") << "a folder" << "folder" << "It is a folder, not a file.";
    QTest::newRow("fifo") << "pipe" << "fifo" << "It is not a regular file.";
    QTest::newRow("dangling-link") << "link.txt" << "dangling" << "It is a link to a file that does not exist.";
    QTest::newRow("unreadable") << "secret.txt" << "unreadable" << "You are not allowed to read it.";
}

// A file the window was asked to open and could not: a message that names
// it and says why, which holds nothing up; the window stays usable.
void tst_TavStartPane::unopenedFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, make);
    QFETCH(QString, reason);
    const QString path = m_files + QLatin1Char('/') + name;
    if (make == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (make == QLatin1String("fifo")) {
        // mkfifo() fails when the name is taken, so a leftover goes first. Opening a pipe for
        // reading would wait for a writer, so the window has to recognise it without opening it.
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (make == QLatin1String("dangling")) {
        QFile::remove(path);
        QVERIFY(QFile::link(m_files + QStringLiteral("/nothing-here"), path));
    } else if (make == QLatin1String("unreadable")) {
        // Permission bits do not stop root, so for root the file would open and the expected
        // refusal would never come.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        QVERIFY(hptest::writeFile(path, "private"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    const KxROStrings files(QStringList {path});
    m_window->notifyNewFiles(&files);
    QCOMPARE(strip()->count(), 0);
    QVERIFY(pane()->isVisible());
    QMessageBox* notice = nullptr;
    QTRY_VERIFY((notice = openFailureNotice()));
    // The whole text is compared. For the "missing" row it is the quoted path of gone.txt, then
    // "cannot be opened." and "There is no such file."
    QCOMPARE(notice->text(), QStringLiteral("\"%1\" cannot be opened. %2").arg(path, reason));
    QVERIFY(!notice->isModal());
    QCOMPARE(notice->windowModality(), Qt::NonModal);
    QVERIFY(!nameOf(notice).isEmpty());
    // The window goes on while the notice is there.
    QTest::mouseClick(entry(QStringLiteral("startNewDocument")), Qt::LeftButton);
    QCOMPARE(strip()->count(), 1);
}

void tst_TavStartPane::unopenedFilesJoinOneNotice()
{
    const QString good = m_files + QStringLiteral("/notes.txt");
    const QString gone = m_files + QStringLiteral("/gone.txt");
    // With room for one tab, gone.txt fails without using it, notes.txt takes it, and other.txt is
    // refused because of the limit.
    setMaxTabs(1);
    const KxROStrings files(QStringList {gone, good, m_files + QStringLiteral("/other.txt")});
    // It has to exist before notifyNewFiles() runs; otherwise it would be reported as missing and
    // not as one tab too many.
    QVERIFY(hptest::writeFile(m_files + QStringLiteral("/other.txt"), "more"));
    m_window->notifyNewFiles(&files);
    QCOMPARE(strip()->count(), 1);
    QMessageBox* notice = nullptr;
    QTRY_VERIFY((notice = openFailureNotice()));
    // One line for each file that failed, in the order they were passed; the file that did open is
    // not mentioned.
    QCOMPARE(notice->text().split(QLatin1Char('\n')),
             QStringList({QStringLiteral("\"%1\" cannot be opened. There is no such file.").arg(gone),
                          QStringLiteral("\"%1\" cannot be opened. No more tabs can be opened in this window.")
                              .arg(m_files + QStringLiteral("/other.txt"))}));
    // Lifted before the second round: one tab is still open, and under a limit of 1 gone.txt could
    // be refused for that reason instead.
    setMaxTabs(QVariant());

    // Dismissed, the next failure opens a notice of its own.
    notice->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!openFailureNotice());
    const KxROStrings again(QStringList {gone});
    m_window->notifyNewFiles(&again);
    QTRY_VERIFY((notice = openFailureNotice()));
    // A single line again, so nothing of the dismissed notice is carried over.
    QCOMPARE(notice->text(), QStringLiteral("\"%1\" cannot be opened. There is no such file.").arg(gone));
}

// What a screen reader announces for the shell's own widgets, read through
// the accessibility interfaces it uses.
void tst_TavStartPane::accessibleNames()
{
    // Qt keeps accessibility support idle until something asks for it, and the test cannot count
    // on a screen reader being connected.
    QAccessible::setActive(true);
    QCOMPARE(nameOf(m_window->menuBar()), QStringLiteral("Menu Bar"));
    QCOMPARE(nameOf(m_window->fileMenu()), QStringLiteral("File"));
    QCOMPARE(nameOf(m_window->viewMenu()), QStringLiteral("View"));
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(m_window->menuBar());
    QVERIFY(bar);
    QStringList items;
    for (int i = 0; i < bar->childCount(); ++i)
        items << bar->child(i)->text(QAccessible::Name);
    QCOMPARE(items, QStringList({QStringLiteral("File"), QStringLiteral("View")}));

    QCOMPARE(nameOf(m_window->toolBar()), QStringLiteral("Standard"));
    for (QToolButton* button : m_window->toolBar()->findChildren<QToolButton*>()) {
        // Hidden buttons are skipped, since a QToolBar also has an overflow button of its own that
        // shows only when the bar is too narrow.
        if (button->isVisible())
            QVERIFY2(!nameOf(button).isEmpty() && !nameOf(button).contains(QLatin1Char('&')),
                     qPrintable(button->objectName() + QStringLiteral(": ") + nameOf(button)));
    }

    QCOMPARE(nameOf(pane()), QStringLiteral("Start"));
    QVERIFY(!QAccessible::queryAccessibleInterface(pane())->text(QAccessible::Description).isEmpty());
    QCOMPARE(nameOf(entry(QStringLiteral("startNewDocument"))), QStringLiteral("New Document"));
    QCOMPARE(nameOf(entry(QStringLiteral("startKxTstPageCommand"))), QStringLiteral("Go to Page"));

    // The strip, its tabs by their titles, and the button at its corner.
    QVERIFY(m_window->openDocument(m_files + QStringLiteral("/notes.txt")));
    QVERIFY(m_window->newBlankDocument());
    QCOMPARE(nameOf(strip()), QStringLiteral("Tab Strip"));
    // The tab bar itself is read as its current tab.
    QCOMPARE(nameOf(strip()->tabbar()), strip()->currentSubWindow()->windowTitle());
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(strip()->tabbar());
    QStringList titles;
    // The tab bar's accessible children include its scroll buttons as well as its tabs, so the
    // role decides what counts; two titles must remain.
    for (int i = 0; i < tabs->childCount(); ++i) {
        if (tabs->child(i)->role() == QAccessible::PageTab)
            titles << tabs->child(i)->text(QAccessible::Name);
    }
    QCOMPARE(titles.size(), 2);
    QCOMPARE(titles.first(), QStringLiteral("notes.txt"));
    // Only the beginning is fixed, because the rest of a blank document's title is not known here.
    QVERIFY2(titles.last().startsWith(QLatin1String("Document ")), qPrintable(titles.last()));
    auto* corner = strip()->findChild<KNoTabPageButton*>();
    QVERIFY(corner);
    QCOMPARE(nameOf(corner), QStringLiteral("Go to Page"));
}

void tst_TavStartPane::withoutMnemonic_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::newRow("leading") << "&Open" << "Open";
    QTest::newRow("inside") << "Save &As…" << "Save As…";
    // Here the mnemonic is a bracketed letter appended to the word, so the whole group must go;
    // removing only the ampersand would leave "打开(O)". Dots after the group stay.
    QTest::newRow("east-asian") << "打开(&O)" << "打开";
    QTest::newRow("east-asian-after-word") << "ホーム タブ(&H)" << "ホーム タブ";
    QTest::newRow("east-asian-with-dots") << "打开(&O)..." << "打开...";
    // A doubled ampersand stands for a literal one, so it becomes a single "&" and does not mark
    // the letter after it.
    QTest::newRow("doubled") << "Fish && Chips" << "Fish & Chips";
    QTest::newRow("doubled-and-mnemonic") << "&Fish && Chips" << "Fish & Chips";
    QTest::newRow("none") << "Homepage" << "Homepage";
}

void tst_TavStartPane::withoutMnemonic()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(tav::withoutMnemonic(text), plain);
}

// Both Q_OBJECT classes are declared in this .cpp, so their moc output has to be included below
// them.
HP_TEST_MAIN_XVFB(tst_TavStartPane)
#include "tst_tavstartpane.moc"
