/*
 * Runs the shell's window: documents and plugin pages are tabs of m_mdiArea, and the menus, panes
 * and commands around them follow the current tab. The constructor builds menus and panes before
 * it connects the tab bar, because the handlers use them without testing. Opening from the dialog
 * goes through openInSuite to openDocument; saving goes from saveDocument through saveDocumentAs.
 * A change of tab or a triggered command leads to updateCommands, which then copies the commands'
 * state to their actions. Closing a document or the whole window goes through askToSaveChanges.
 */
#include "tav/kxmainwindow.h"

#include "kxactiontarget.h"
#include "kxfiledrop.h"
#include "kxopenfailurenotice.h"
#include "kxstartpane.h"
#include "kxtemplatesaver.h"
#include "tav/kcommand.h"
#include "tav/kcommandfactory.h"
#include "tav/kcommandfactoryitembase.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxrostrings.h"
#include "tav/kxsubwindow.h"
#include "tav/kxsuiteapplications.h"
#include "tav/kxsuitelauncher.h"
#include "tav/kxtaskpanemanager.h"
#include "tav/kxthumbnail.h"
#include "tav/kxusertemplates.h"
#include "tav/tav.h"
#include "tavlog.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {
const int kDefaultMaxTabs = 64;

// A program that is not in the suite's table is titled with its bare application name.
QString applicationTitle()
{
    const QString app = QCoreApplication::applicationName();
    const KxSuiteApplication* suite = KxSuiteApplications::byName(app);
    return suite ? suite->title() : app;
}

// Applications keep separate geometries: one named "demo" uses "MainWindow/demo", an unnamed one
// "MainWindow/app".
QString geometryKey()
{
    const QString app = QCoreApplication::applicationName();
    return QStringLiteral("MainWindow/") + (app.isEmpty() ? QStringLiteral("app") : app);
}

// Null for no sub-window and for one whose widget is not a KxSubWindow, so callers have to test
// the result.
KxSubWindow* documentOf(QMdiSubWindow* sub)
{
    return sub ? qobject_cast<KxSubWindow*>(sub->widget()) : nullptr;
}
} // namespace

class KxMainWindow::Private
{
public:
    // A command and the actions made for it. The pointers clear themselves when a command or
    // action is deleted, so an entry can outlive what it names and must be tested before use.
    struct Placed
    {
        QPointer<KCommand> command;
        QString className;
        QPointer<QAction> menuAction;
        QPointer<QAction> toolAction;
    };

    // Returns a pointer into placed, which holds only until that list changes; do not keep it.
    const Placed* find(const KCommand* command) const
    {
        for (const Placed& p : placed) {
            if (p.command == command)
                return &p;
        }
        return nullptr;
    }

    std::unique_ptr<KxActionTarget> actionTarget;
    KxTaskpaneManager* taskpane = nullptr;
    KxStartPane* startPane = nullptr;
    KxOpenFailureNotice* openFailures = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* fileMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QToolBar* toolBar = nullptr;
    // Separator in the View menu: command actions go before it, the task pane switch stays after
    // it.
    QAction* viewCommandsEnd = nullptr;
    QAction* taskpaneAction = nullptr;
    QAction* previewAction = nullptr;
    QAction* closePreviewAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* saveAsAction = nullptr;
    QAction* saveTemplateAction = nullptr;
    QList<Placed> placed;
    // The document whose preview was entered from this window; becomes null by itself when that
    // document is deleted.
    QPointer<KxSubWindow> previewDoc;
    // Folder of the last file chosen in the Open dialog or saved; openWithDialog and saveDocument
    // start there.
    QString lastFolder;
    // The user's choice, kept apart from whether the pane shows at the moment: onCurrentTabChanged
    // applies it again when a document becomes current.
    bool taskpaneWanted = true;
    bool commandsCreated = false;
    // True while updateCommands makes its passes; a call that arrives meanwhile only sets
    // updateAgain.
    bool updating = false;
    bool updateAgain = false;
    // Set first in the destructor. From then on tab changes and command updates are ignored, and a
    // closing document asks nothing.
    bool destroying = false;
};

KxMainWindow::KxMainWindow(QWidget* parent) : KMainWindow(parent), d(new Private)
{
    d->actionTarget = std::make_unique<KxActionTarget>(this);
    resize(1024, 720);
    setupMenus();
    setupTaskpane();
    setupStartPane();
    new KxFileDrop(this);

    KDocTabbarEx* bar = m_mdiArea->tabBarEx();
    connect(bar, &KDocTabbarEx::currentSubWindowChanged, this, &KxMainWindow::onCurrentTabChanged);
    connect(bar, &KDocTabbarEx::tabsChanged, this, [this] {
        updateTitle();
        updateFileActions();
    });
    if (KxApplication* app = KxApplication::instance())
        app->addMainWindow(this);
    // The tab bar was connected only after setup, so the first title and the first state of the
    // file actions are set by hand.
    updateTitle();
    updateFileActions();
}

KxMainWindow::~KxMainWindow()
{
    d->destroying = true;
    if (KxApplication* app = KxApplication::instance())
        app->removeMainWindow(this);
    // closeAllTabs below would otherwise run the tab handlers on a window that is being taken
    // apart.
    disconnect(m_mdiArea->tabBarEx(), nullptr, this, nullptr);
    m_mdiArea->setEmptyPane(nullptr);
    // Plugin pages hear that they close before the window and its commands go.
    m_mdiArea->closeAllTabs();
    // A command deleted earlier has left a null pointer here, and deleting null does nothing.
    for (const Private::Placed& p : qAsConst(d->placed))
        delete p.command.data();
}

// The caller gets null when the tab limit is reached and has to test for it.
KxPluginSubWindow* KxMainWindow::newPluginSubWindow()
{
    if (!allowNewSubWindow())
        return nullptr;
    auto* page = new KxPluginSubWindow;
    // Read before the page is added; afterwards the count could no longer tell.
    const bool onlyTab = m_mdiArea->tabBarEx()->count() == 0;
    m_mdiArea->addTabSubWindow(page, QString(), onlyTab);
    if (onlyTab) {
        // The page became current before its owner could connect to it: say
        // so again once the owner can listen.
        QPointer<KxPluginSubWindow> guard(page);
        // Runs from the event loop, after the caller has had its turn to connect. By then the page
        // may be gone or another tab current, so both are tested.
        QTimer::singleShot(0, page, [guard] {
            if (guard && guard->isActive())
                emit guard->windowActivateEvent();
        });
    }
    return page;
}

// Null asks for a blank document, while an empty list opens nothing. A path that fails does not
// stop the ones after it.
void KxMainWindow::notifyNewFiles(const KxROStrings* files)
{
    if (!files) {
        newBlankDocument();
        return;
    }
    for (int i = 0; i < files->count(); ++i) {
        const QString path = files->at(i);
        if (openDocument(path))
            continue;
        // Asked for from outside the window (the command line, a module): say why here, not only in the log.
        if (!d->openFailures)
            d->openFailures = new KxOpenFailureNotice(this);
        // openDocument returns null for either cause. Room left for a tab means that the file
        // itself is the reason.
        d->openFailures->add(path, allowNewSubWindow() ? KxOpenFailureNotice::reason(path)
                                                       : tr("No more tabs can be opened in this window."));
    }
}

// Plugin pages count as well. With the default limit a window holding 63 tabs takes one more, and
// with 64 it refuses.
bool KxMainWindow::allowNewSubWindow() const
{
    return m_mdiArea->tabBarEx()->count() < maxTabs();
}

// The stored value is read as text: " 12 " gives 12, while an empty, non-numeric, zero or negative
// value gives 64.
int KxMainWindow::maxTabs() const
{
    bool ok = false;
    const int n = KxCommonSettings::storedValue(QStringLiteral("MaxTabs")).toString().trimmed().toInt(&ok);
    return ok && n > 0 ? n : kDefaultMaxTabs;
}

KxTaskpaneManager* KxMainWindow::taskpaneManager() const
{
    return d->taskpane;
}

KxMainWindow* KxMainWindow::coreMainWindow()
{
    return this;
}

bool KxMainWindow::isTaskpaneWanted() const
{
    return d->taskpaneWanted;
}

// Records the choice, then brings the check mark and the pane in line with it. setChecked does not
// emit triggered, so the menu action does not call back into this method.
void KxMainWindow::setTaskpaneWanted(bool wanted)
{
    d->taskpaneWanted = wanted;
    d->taskpaneAction->setChecked(wanted);
    d->taskpane->showTaskpane(wanted);
}

IActionTarget* KxMainWindow::actionTarget() const
{
    return d->actionTarget.get();
}

void KxMainWindow::createCommands()
{
    if (d->commandsCreated)
        return;
    // Set before the commands are made, so that a call coming back in during creation does not
    // make a second set.
    d->commandsCreated = true;
    const QList<KCommandFactoryItemBase*> items = KCommandFactory::items();
    for (KCommandFactoryItemBase* item : items) {
        if (item->hostClassName() != QLatin1String("KxMainWindow"))
            continue;
        KCommand* command = item->create(this, nullptr);
        // An item may decline to make a command; it is then passed over.
        if (!command)
            continue;
        // The window takes ownership whatever parent the item chose, so the command cannot outlive
        // it.
        if (command->parent() != this)
            command->setParent(this);
        placeCommand(command, item->className());
    }
    updateCommands();
}

// Leaves out commands that were deleted after they were placed.
QList<KCommand*> KxMainWindow::commands() const
{
    QList<KCommand*> list;
    for (const Private::Placed& p : qAsConst(d->placed)) {
        if (p.command)
            list << p.command;
    }
    return list;
}

// When several commands share a class name, the first one placed that is still alive is returned;
// null when there is none.
KCommand* KxMainWindow::command(const QString& className) const
{
    for (const Private::Placed& p : qAsConst(d->placed)) {
        if (p.className == className && p.command)
            return p.command;
    }
    return nullptr;
}

// Works in two steps: the commands update themselves, then their state is copied to the menu and
// tool bar. The copying waits for the last pass, so that actions do not show states in between.
void KxMainWindow::updateCommands()
{
    if (d->destroying)
        return;
    // An update may change the tabs, which asks for another update: run it after this one.
    if (d->updating) {
        d->updateAgain = true;
        return;
    }
    {
        const QScopedValueRollback<bool> updating(d->updating, true);
        int rounds = 0;
        // Makes three passes at most: rounds becomes 1, then 2, and at 3 the test fails. Commands
        // that ask for an update from within every update would otherwise hang the window.
        do {
            d->updateAgain = false;
            // A copy of guarded pointers, because an update may delete commands or change placed
            // while the loop runs.
            QList<QPointer<KCommand>> list;
            for (const Private::Placed& p : qAsConst(d->placed))
                list << p.command;
            for (const QPointer<KCommand>& command : qAsConst(list)) {
                if (command)
                    command->update();
            }
        } while (d->updateAgain && ++rounds < 3);
    }
    for (KCommand* command : commands())
        syncCommand(command);
}

QMenuBar* KxMainWindow::menuBar() const { return d->menuBar; }
QMenu* KxMainWindow::fileMenu() const { return d->fileMenu; }
QMenu* KxMainWindow::viewMenu() const { return d->viewMenu; }
QToolBar* KxMainWindow::toolBar() const { return d->toolBar; }

// Also false when the document has been deleted or has ended its preview by itself.
bool KxMainWindow::isInPrintPreview() const
{
    return d->previewDoc && d->previewDoc->isInPrintPreview();
}

// Does nothing without a current document or while a preview is already on, so one window has one
// preview at a time.
void KxMainWindow::enterPrintPreview()
{
    KxSubWindow* doc = currentDocument();
    if (!doc || isInPrintPreview())
        return;
    doc->setPrintPreview(true);
    // Has to be set before the two updates, which learn of the preview through isInPrintPreview.
    d->previewDoc = doc;
    updateFileActions();
    updateCommands();
}

// Works on the remembered document, not the current one: after a change of tab these differ.
void KxMainWindow::leavePrintPreview()
{
    if (!d->previewDoc)
        return;
    d->previewDoc->setPrintPreview(false);
    d->previewDoc = nullptr;
    updateFileActions();
    updateCommands();
}

// Returns the tab that already shows the file, or a new one, or null with a line in the log. The
// checks come before the document is made, so a failure leaves no tab behind.
KxSubWindow* KxMainWindow::openDocument(const QString& path)
{
    // Gives the path one spelling, "/a/../b" becoming "/b". The search below compares text, and
    // saveDocumentAs prepares its target in the same way.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A template is a pattern for new documents, never edited itself.
    const bool fromTemplate = KxSubWindow::isTemplateFile(absolute) || KxUserTemplates::isInFolder(absolute);
    KDocTabbarEx* bar = m_mdiArea->tabBarEx();
    // For a template the loop does not run at all: opening it twice gives two new documents.
    for (int i = 0; i < bar->count() && !fromTemplate; ++i) {
        KxSubWindow* doc = documentOf(bar->subWindowAt(i));
        if (doc && doc->filePath() == absolute) {
            bar->setCurrentSubWindow(bar->subWindowAt(i));
            return doc;
        }
    }
    const QString problem = KxOpenFailureNotice::reason(absolute);
    if (!problem.isEmpty()) {
        qCWarning(lcTavShell).noquote() << "cannot open" << absolute << "-" << problem;
        return nullptr;
    }
    // Tested after the search for an open tab, so a full window can still switch to a file it
    // already shows.
    if (!allowNewSubWindow()) {
        qCWarning(lcTavShell) << "cannot open" << absolute << "(tab limit reached)";
        return nullptr;
    }
    auto* doc = new KxSubWindow(absolute, fromTemplate ? KxSubWindow::Source::Template : KxSubWindow::Source::File);
    addDocumentTab(doc);
    // The template was only the pattern: the document is recorded once it has a file of its own.
    if (!fromTemplate)
        noteDocument(doc, false);
    emit documentOpened(absolute);
    return doc;
}

// The empty path marks a document without a file, for which saveDocument asks a name. Returns null
// at the tab limit.
KxSubWindow* KxMainWindow::newBlankDocument()
{
    if (!allowNewSubWindow())
        return nullptr;
    auto* doc = new KxSubWindow(QString());
    addDocumentTab(doc);
    return doc;
}

// Saves without asking for a name. The last folder, the desktop's records and the signal follow
// only a save that worked; on failure false comes back, with the reason in error unless that is
// null.
bool KxMainWindow::saveDocumentAs(KxSubWindow* document, const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!document)
        return fail(tr("There is no document to save."));
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    KDocTabbarEx* bar = m_mdiArea->tabBarEx();
    // Two tabs on one file would overwrite each other's work, and openDocument expects a path to
    // lead to one tab. The document's own tab is skipped, so saving to its present path is
    // allowed.
    for (int i = 0; i < bar->count(); ++i) {
        KxSubWindow* other = documentOf(bar->subWindowAt(i));
        if (other && other != document && other->filePath() == target)
            return fail(tr("%1 is open in another tab. Close that tab first, or choose another name.")
                            .arg(QDir::toNativeSeparators(target)));
    }
    if (!document->saveAs(target, error))
        return false;
    d->lastFolder = QFileInfo(target).absolutePath();
    noteDocument(document, true);
    updateFileActions();
    emit documentSaved(target);
    return true;
}

void KxMainWindow::closeCurrentTab()
{
    if (QMdiSubWindow* sub = m_mdiArea->tabBarEx()->currentSubWindow())
        m_mdiArea->closeTab(sub);
}

void KxMainWindow::activateNextTab()
{
    cycleTabs(1);
}

void KxMainWindow::activatePreviousTab()
{
    cycleTabs(-1);
}

// False when nothing is stored or Qt does not accept the stored bytes; the caller can then choose
// a geometry of its own.
bool KxMainWindow::restoreWindowGeometry()
{
    const QByteArray geometry = KxCommonSettings().value(geometryKey()).toByteArray();
    return !geometry.isEmpty() && restoreGeometry(geometry);
}

void KxMainWindow::saveWindowGeometry() const
{
    KxCommonSettings().setValue(geometryKey(), saveGeometry());
}

void KxMainWindow::closeEvent(QCloseEvent* event)
{
    // Every document with changes is asked about before any tab closes, so
    // that Cancel keeps the whole window as it was.
    KDocTabbarEx* bar = m_mdiArea->tabBarEx();
    for (int i = 0; i < bar->count(); ++i) {
        KxSubWindow* doc = documentOf(bar->subWindowAt(i));
        if (doc && !askToSaveChanges(doc)) {
            event->ignore();
            return;
        }
    }
    saveWindowGeometry();
    // A document whose changes were given up above is marked unmodified by now, so eventFilter
    // lets it go without a second question. A tab may still refuse, and then the window stays.
    if (!m_mdiArea->closeAllTabs()) {
        event->ignore();
        return;
    }
    KMainWindow::closeEvent(event);
}

bool KxMainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Tells the application which of its windows the user works in now.
        if (KxApplication* app = KxApplication::instance())
            app->setCurrentMainWindow(this);
    }
    return KMainWindow::event(event);
}

// addDocumentTab installs this filter on its documents. Returning true ends the Close event here,
// so the accepted flag is the whole answer: an ignored event keeps the document open.
bool KxMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        if (auto* doc = qobject_cast<KxSubWindow*>(watched)) {
            // A dying window asks nobody.
            event->setAccepted(d->destroying || askToSaveChanges(doc));
            return true;
        }
    }
    return KMainWindow::eventFilter(watched, event);
}

// Creates the actions that updateFileActions and setTaskpaneWanted use without a null test, so it
// has to run before either of them.
void KxMainWindow::setupMenus()
{
    // A sub-window that hides repaints the menu bar of its main window, to
    // take back the buttons of a maximized sub-window that ours never are;
    // every change of tab hides one. A bar in a holder is no such menu bar.
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    d->menuBar = new QMenuBar(holder);
    holderLayout->addWidget(d->menuBar);
    setMenuWidget(holder);

    QStyle* s = style();
    d->fileMenu = d->menuBar->addMenu(tr("&File"));
    QAction* newAction = d->fileMenu->addAction(tr("&New"), this, [this] { newBlankDocument(); });
    newAction->setShortcut(QKeySequence::New);
    QAction* openAction = d->fileMenu->addAction(s->standardIcon(QStyle::SP_DialogOpenButton), tr("&Open..."),
                                                 this, &KxMainWindow::openFileDialog);
    openAction->setShortcut(QKeySequence::Open);
    d->fileMenu->addSeparator();
    // The current document is looked up at the moment of the click, not when the menu is built;
    // saveDocument copes with null.
    d->saveAction = d->fileMenu->addAction(s->standardIcon(QStyle::SP_DialogSaveButton), tr("&Save"), this,
                                           [this] { saveDocument(currentDocument(), false); });
    d->saveAction->setShortcut(QKeySequence::Save);
    d->saveAsAction = d->fileMenu->addAction(tr("Save &As…"), this, [this] { saveDocument(currentDocument(), true); });
    d->saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    d->saveTemplateAction = d->fileMenu->addAction(tr("Save as &Template…"), this,
                                                   [this] { saveAsTemplate(currentDocument()); });
    d->saveTemplateAction->setObjectName(QStringLiteral("SaveAsTemplate"));
    d->fileMenu->addSeparator();
    d->previewAction = d->fileMenu->addAction(tr("Print Pre&view"), this, &KxMainWindow::enterPrintPreview);
    d->closePreviewAction = d->fileMenu->addAction(tr("Close Pre&view"), this, &KxMainWindow::leavePrintPreview);
    QString closing = tav::previewClosingCommand(QCoreApplication::applicationName());
    // Without a name for this application the action is called "ClosePreview", so its object name
    // is not empty.
    d->closePreviewAction->setObjectName(closing.isEmpty() ? QStringLiteral("ClosePreview") : closing);
    // Outside a preview updateFileActions disables this action, and a disabled action does not
    // take its key, so Escape stays free for other uses.
    d->closePreviewAction->setShortcut(Qt::Key_Escape);
    d->fileMenu->addSeparator();
    d->closeAction = d->fileMenu->addAction(tr("&Close"), this, &KxMainWindow::closeCurrentTab);
    d->closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    d->fileMenu->addSeparator();
    // Windows are closed one after another through their close events, so Cancel in a question
    // about changes stops the quit.
    QAction* quitAction = d->fileMenu->addAction(tr("&Quit"), this, [] { QApplication::closeAllWindows(); });
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction->setMenuRole(QAction::QuitRole);
    // Brings the actions up to date as the menu opens, for changes that came without a signal from
    // the tab bar.
    connect(d->fileMenu, &QMenu::aboutToShow, this, &KxMainWindow::updateFileActions);

    d->viewMenu = d->menuBar->addMenu(tr("&View"));
    d->viewCommandsEnd = d->viewMenu->addSeparator();
    d->taskpaneAction = d->viewMenu->addAction(tr("&Task Pane"));
    d->taskpaneAction->setCheckable(true);
    d->taskpaneAction->setChecked(true);
    connect(d->taskpaneAction, &QAction::triggered, this, &KxMainWindow::setTaskpaneWanted);
    connect(d->viewMenu, &QMenu::aboutToShow, this, &KxMainWindow::updateCommands);

    d->toolBar = addToolBar(tr("Standard"));
    d->toolBar->setObjectName(QStringLiteral("standard"));
    d->toolBar->setMovable(false);
    // What a screen reader says of each: a title is a window's name only.
    d->menuBar->setAccessibleName(tr("Menu Bar"));
    for (QMenu* menu : {d->fileMenu, d->viewMenu})
        menu->setAccessibleName(tav::withoutMnemonic(menu->title()));
    d->toolBar->setAccessibleName(d->toolBar->windowTitle());
    // The same action objects as in the menu, so enabling or disabling one shows in both places.
    d->toolBar->addAction(openAction);
    d->toolBar->addAction(d->saveAction);

    // Not in a menu: the keys every tabbed program has.
    auto* nextTab = new QAction(tr("Next Tab"), this);
    nextTab->setObjectName(QStringLiteral("NextTab"));
    nextTab->setShortcuts(QKeySequence::NextChild);
    connect(nextTab, &QAction::triggered, this, &KxMainWindow::activateNextTab);
    // An action that is in no menu or tool bar gets its keys only by being added to a widget.
    addAction(nextTab);
    auto* previousTab = new QAction(tr("Previous Tab"), this);
    previousTab->setObjectName(QStringLiteral("PreviousTab"));
    previousTab->setShortcuts(QKeySequence::PreviousChild);
    connect(previousTab, &QAction::triggered, this, &KxMainWindow::activatePreviousTab);
    addAction(previousTab);
}

// The pane sits below the tab strip, so that the strip and the buttons at
// its corner keep their place whether the pane shows or not.
void KxMainWindow::setupTaskpane()
{
    auto* pane = new QFrame(m_mdiArea);
    pane->setObjectName(QStringLiteral("taskpane"));
    pane->setWindowTitle(tr("Task Pane"));
    pane->setAccessibleName(pane->windowTitle());
    pane->setFrameShape(QFrame::StyledPanel);
    pane->setMinimumWidth(200);
    auto* layout = new QVBoxLayout(pane);
    auto* heading = new QLabel(pane->windowTitle(), pane);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto* newButton = new QPushButton(tr("New Document"), pane);
    auto* openButton = new QPushButton(tr("Open..."), pane);
    connect(newButton, &QPushButton::clicked, this, [this] { newBlankDocument(); });
    connect(openButton, &QPushButton::clicked, this, &KxMainWindow::openFileDialog);
    layout->addWidget(new QLabel(tr("Start"), pane));
    layout->addWidget(newButton);
    layout->addWidget(openButton);
    layout->addStretch(1);
    m_mdiArea->setSidePane(pane);
    d->taskpane = new KxTaskpaneManager(pane, this);
}

// placeCommand adds commands to this pane, so it must exist before createCommands is called. The
// destructor takes it back from m_mdiArea before the tabs close.
void KxMainWindow::setupStartPane()
{
    d->startPane = new KxStartPane(m_mdiArea->viewport());
    d->startPane->setTitle(applicationTitle());
    connect(d->startPane, &KxStartPane::newDocumentRequested, this, [this] { newBlankDocument(); });
    connect(d->startPane, &KxStartPane::openRequested, this, &KxMainWindow::openFileDialog);
    m_mdiArea->setEmptyPane(d->startPane);
}

// Puts a command wherever its placement flags say, which may be several places at once. Placed
// remembers only the View menu action and the tool bar action; syncCommand does not reach a corner
// widget or the start pane.
void KxMainWindow::placeCommand(KCommand* command, const QString& className)
{
    Private::Placed p;
    p.command = command;
    p.className = className;
    // An action without a text would be an empty menu line, so the class name stands in.
    if (command->text().isEmpty())
        command->setText(className);
    const KCommand::Placement where = command->placement();
    const bool checkable = where.testFlag(KCommand::Checkable);
    if (where.testFlag(KCommand::ViewMenu))
        p.menuAction = addViewAction(command, className, checkable);
    if (where.testFlag(KCommand::ToolBar)) {
        // A command may return no widget; it then simply has no place in the tool bar.
        if (QWidget* w = command->createPocketWidget(d->toolBar)) {
            if (auto* button = qobject_cast<QToolButton*>(w)) {
                button->setIcon(command->icon());
                button->setCheckable(checkable);
                button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            }
            p.toolAction = d->toolBar->addWidget(w);
        }
    }
    if (where.testFlag(KCommand::TabBarCorner)) {
        if (QWidget* w = command->createPocketWidget(m_mdiArea->tabBarEx())) {
            if (auto* button = qobject_cast<QToolButton*>(w)) {
                // Here an icon that the button already has is kept, while in the tool bar the
                // command's icon replaces it.
                if (button->icon().isNull())
                    button->setIcon(command->icon());
            }
            m_mdiArea->tabBarEx()->addCornerWidget(w);
        }
    }
    if (where.testFlag(KCommand::StartPane))
        d->startPane->addCommand(command);
    // Must come before the signal at the end: syncCommand looks the command up in this list and
    // ignores one it does not find.
    d->placed << p;
    connect(command, &KCommand::changed, this, [this, command] { syncCommand(command); });
    // Running one command can change what the others allow, so they are updated together.
    connect(command, &KCommand::triggered, this, &KxMainWindow::updateCommands);
    // Placed widgets follow the command from here on.
    emit command->changed();
}

// Adds the command at the end of the command part of the View menu. A key that is already taken
// stays with its first owner; the new action still works from the menu, only without the key.
QAction* KxMainWindow::addViewAction(KCommand* command, const QString& className, bool checkable)
{
    auto* action = new QAction(command->text(), this);
    action->setObjectName(className);
    action->setCheckable(checkable);
    action->setIcon(command->icon());
    const QKeySequence key = command->shortcut();
    if (!key.isEmpty()) {
        // Two owners of one key would leave it to neither. Commands made
        // from one another share their keys; a key of the shell's own is a mistake.
        QAction* owner = actionWithShortcut(key);
        // Without an owner this may be true for an entry that has no menu action, as both pointers
        // are null. That does no harm because the test for a missing owner comes first.
        const bool ownerIsCommand = std::any_of(d->placed.cbegin(), d->placed.cend(),
                                                [owner](const Private::Placed& p) { return p.menuAction == owner; });
        if (!owner)
            action->setShortcut(key);
        else if (!ownerIsCommand)
            qCWarning(lcTavShell) << "the key" << key.toString() << "of" << className << "is the shell's"
                                  << owner->text().remove(QLatin1Char('&'));
    }
    d->viewMenu->insertAction(d->viewCommandsEnd, action);
    // The command is the context of the connection, so the connection ends when the command is
    // deleted.
    connect(action, &QAction::triggered, command, [command] { command->trigger(); });
    return action;
}

// Searches the window's child objects at every depth, menus and tool bar included, and looks at
// alternative keys as well as the main one.
QAction* KxMainWindow::actionWithShortcut(const QKeySequence& key) const
{
    const QList<QAction*> actions = findChildren<QAction*>();
    for (QAction* a : actions) {
        if (a->shortcuts().contains(key))
            return a;
    }
    return nullptr;
}

// Runs on a command's changed signal and at the end of updateCommands. The actions only mirror the
// command; a state set on them directly is overwritten here.
void KxMainWindow::syncCommand(KCommand* command)
{
    const Private::Placed* p = d->find(command);
    if (!p)
        return;
    if (QAction* a = p->menuAction) {
        a->setVisible(command->effectiveVisible());
        a->setEnabled(command->effectiveEnabled());
        if (a->isCheckable())
            a->setChecked(command->checkedHint());
        // An empty text leaves the action with the last one it had.
        if (!command->text().isEmpty())
            a->setText(command->text());
    }
    // A widget in a tool bar is shown and hidden through the action that addWidget returned, not
    // through the widget itself.
    if (QAction* a = p->toolAction)
        a->setVisible(command->effectiveVisible());
}

// subWindow may be null, so it is tested before its widget is looked at.
void KxMainWindow::onCurrentTabChanged(QMdiSubWindow* subWindow)
{
    if (d->destroying)
        return;
    // A preview does not outlast a change of tab: going from document A in preview to B ends the
    // preview of A. If A itself is reported as current, the preview stays.
    if (d->previewDoc && (!subWindow || subWindow->widget() != d->previewDoc))
        leavePrintPreview();
    // Back on a document, the task pane is as the user wants it.
    if (subWindow && qobject_cast<KxSubWindow*>(subWindow->widget()))
        d->taskpane->showTaskpane(d->taskpaneWanted);
    updateTitle();
    updateFileActions();
    updateCommands();
}

// Saving depends on canSave, while saving as a template needs only a document. Close also serves
// tabs that hold no document, so it goes by the number of tabs.
void KxMainWindow::updateFileActions()
{
    KxSubWindow* doc = currentDocument();
    const bool hasDoc = doc != nullptr;
    d->saveAction->setEnabled(hasDoc && doc->canSave());
    d->saveAsAction->setEnabled(hasDoc && doc->canSave());
    d->saveTemplateAction->setEnabled(hasDoc);
    d->previewAction->setEnabled(hasDoc && !isInPrintPreview());
    d->closePreviewAction->setEnabled(isInPrintPreview());
    d->closeAction->setEnabled(m_mdiArea->tabBarEx()->count() > 0);
}

// A tab titled "Plan" gives "Plan - " followed by the application's title. No tab, or one without
// a title, gives the application's title alone.
void KxMainWindow::updateTitle()
{
    QMdiSubWindow* sub = m_mdiArea->tabBarEx()->currentSubWindow();
    const QString tab = sub ? sub->windowTitle() : QString();
    setWindowTitle(tab.isEmpty() ? applicationTitle() : tr("%1 - %2").arg(tab, applicationTitle()));
}

void KxMainWindow::openFileDialog()
{
    openWithDialog();
}

// Opens the file here only when no other application of the suite claims it. On false the caller
// shows the text in error.
bool KxMainWindow::openInSuite(const QString& path, QString* error)
{
    // Another application's document opens in that application, as from the homepage.
    if (const KxSuiteApplication* other = KxSuiteLauncher::otherApplicationFor(path))
        return KxSuiteLauncher::open(*other, {path}, error);
    if (openDocument(path))
        return true;
    // The tab count tells the two causes apart: with room left, the file was at fault.
    if (error)
        *error = allowNewSubWindow() ? tr("The file cannot be read.") : tr("No more tabs can be opened in this window.");
    return false;
}

// Opens the chosen files one by one, with a message for each that fails. The result says whether
// something was chosen, not whether it could be opened.
bool KxMainWindow::openWithDialog()
{
    QStringList filters;
    QStringList all;
    // Suffixes "aaa" and "bbb" become "*.aaa *.bbb" in the application's own filter and are added
    // to the joint list as well.
    for (const KxSuiteApplication& app : KxSuiteApplications::all()) {
        QStringList patterns;
        for (const QString& suffix : app.documentSuffixes + app.templateSuffixes)
            patterns << QStringLiteral("*.") + suffix;
        filters << tr("%1 files (%2)").arg(app.title(), patterns.join(QLatin1Char(' ')));
        all << patterns;
    }
    // Goes to the front because the dialog starts with its first filter.
    filters.prepend(tr("Documents and templates of the suite (%1)").arg(all.join(QLatin1Char(' '))));
    filters << tr("All files (*)");
    // QFileDialog expects two semicolons between filters. Cancel returns an empty list, so the
    // loop does nothing.
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Open"), d->lastFolder, filters.join(QStringLiteral(";;")));
    for (const QString& file : files) {
        // Kept even if the file then fails to open, so the next dialog starts where the user last
        // was.
        d->lastFolder = QFileInfo(file).absolutePath();
        QString error;
        if (!openInSuite(file, &error))
            QMessageBox::warning(this, applicationTitle(),
                                 tr("Cannot open %1.").arg(QDir::toNativeSeparators(file)) + QLatin1Char('\n') + error);
    }
    return !files.isEmpty();
}

// Without a document nothing is asked and the result is an empty string.
QString KxMainWindow::saveAsTemplate(KxSubWindow* document)
{
    return document ? KxTemplateSaver::run(this, *document) : QString();
}

// Saves to the document's own file, or asks for a name if askName is set or there is no file yet.
// False means that the save did not happen, be it a document that cannot be saved, a cancelled
// dialog or an error already shown; askToSaveChanges relies on this to keep the document open.
bool KxMainWindow::saveDocument(KxSubWindow* doc, bool askName)
{
    if (!doc || !doc->canSave())
        return false;
    QString target = doc->filePath();
    if (askName || target.isEmpty()) {
        // The last folder comes first, then the user's documents folder, then home. A last folder
        // that has been removed meanwhile leads straight to home.
        QString folder = d->lastFolder;
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
        const QString name = doc->suggestedFileName();
        // A suggested "Plan.abc" gives the filter "*.abc" and the default suffix "abc", so a typed
        // "Other" is saved as "Other.abc".
        const QString suffix = QFileInfo(name).suffix();
        QFileDialog dialog(this, tr("Save As"), QDir(folder).filePath(name));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({tr("Documents (*.%1)").arg(suffix), tr("All files (*)")});
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        target = dialog.selectedFiles().constFirst();
    }
    QString error;
    // A plain save takes this road too, with the document's own path as target, and gets the same
    // checks and records.
    if (!saveDocumentAs(doc, target, &error)) {
        QMessageBox::warning(this, applicationTitle(),
                             tr("Cannot save %1.").arg(QDir::toNativeSeparators(target)) + QLatin1Char('\n') + error);
        return false;
    }
    return true;
}

// True when the document may close: nothing unsaved, saved now, or its
// changes given up.
bool KxMainWindow::askToSaveChanges(KxSubWindow* doc)
{
    if (!doc->isModified())
        return true;
    // Brings the document to the front, so that the user sees what the question is about. If its
    // parent is not a sub-window, the question is asked without that.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(doc->parentWidget()))
        m_mdiArea->tabBarEx()->setCurrentSubWindow(sub);
    QMessageBox box(QMessageBox::Warning, applicationTitle(),
                    tr("Save the changes to %1 before closing?").arg(doc->title()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(tr("Your changes are lost if you don't save them."));
    box.setDefaultButton(QMessageBox::Save);
    box.exec();
    // Escape or closing the box counts as Cancel and ends in the default branch.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Save:
        // If the save fails or its dialog is cancelled, the answer is false and the document stays
        // open with its changes.
        return saveDocument(doc, false);
    case QMessageBox::Discard:
        // With the flag cleared, the Close event that follows finds nothing unsaved and does not
        // ask again.
        doc->setModified(false);
        return true;
    default:
        return false;
    }
}

// What the desktop keeps of an opened or saved file: its entry in the list
// of recent files and a picture of its first page. Only the picture is drawn
// here, where the document is; both are written on a worker thread, the
// picture first. Neither failing stops the document.
void KxMainWindow::noteDocument(KxSubWindow* doc, bool saved)
{
    const QString path = doc->filePath();
    // A save has changed the content, so the old picture no longer fits and a new one is drawn. On
    // opening, drawing is spared if a valid picture exists.
    if (saved || KxThumbnail::validThumbnail(path).isEmpty()) {
        const QImage page = doc->firstPageImage(KxThumbnail::LargeSize);
        // A document that yields no picture is still recorded below.
        if (!page.isNull())
            KxThumbnail::writeInBackground(path, page);
    }
    KxRecentDocuments().recordInBackground(path);
}

// Moves by step tabs and wraps around at both ends; with fewer than two tabs there is nowhere to
// go.
void KxMainWindow::cycleTabs(int step)
{
    KDocTabbarEx* bar = m_mdiArea->tabBarEx();
    const int count = bar->count();
    if (count < 2)
        return;
    // A negative index, for a current tab that is not found, is treated as the first tab.
    const int index = qMax(0, bar->indexOf(bar->currentSubWindow()));
    // % keeps the sign of its left side, so count is added first: with 3 tabs, stepping back from
    // 0 gives (0 - 1 + 3) % 3 = 2.
    bar->setCurrentSubWindow(bar->subWindowAt((index + step + count) % count));
}

// Null when there is no tab or the current one holds no document, even if documents are open in
// other tabs.
KxSubWindow* KxMainWindow::currentDocument() const
{
    return documentOf(m_mdiArea->tabBarEx()->currentSubWindow());
}

// The common last step of openDocument and newBlankDocument; both test the tab limit first, as it
// is not tested here.
QMdiSubWindow* KxMainWindow::addDocumentTab(KxSubWindow* doc)
{
    QMdiSubWindow* sub = m_mdiArea->addTabSubWindow(doc, doc->caption(), true);
    // Keeps the sub-window's title equal to the caption; updateTitle builds the window's title
    // from it.
    connect(doc, &KxSubWindow::captionChanged, sub, &QWidget::setWindowTitle);
    // Without this filter the document's tab could close with no question about unsaved changes.
    doc->installEventFilter(this);
    return sub;
}
