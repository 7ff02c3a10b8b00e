/*
 * Runs the shell's command system end to end: command classes that count what is asked of them are
 * registered with KCommandFactory, a main window is created, and the tests compare the counters
 * with what the View menu, toolbar and tab bar corner show. Registration has to come before the
 * window, because a window gets its commands when it is made. The common items last for the whole
 * run, while each row gets a new window with new commands, so counts don't carry over between
 * rows. The shortcut test drops that window and builds its own after registering further items.
 */
#include "hptest.h"

#include "tav/kcommandfactory.h"
#include "tav/kcommandfactoryitem.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/knotabpagebutton.h"
#include "tav/ktriggercommand.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QToolBar>

#include <memory>

// Records what the shell asks of it; a trigger toggles the checked hint.
class KxTstCommand : public KTriggerCommand
{
    Q_OBJECT
public:
    KxTstCommand(QObject* host, QObject* second) : KTriggerCommand(host, second)
    {
        // The startup event goes to the host window and not to the command, so a filter on the
        // host is the way for a command to count it.
        host->installEventFilter(this);
    }
    void update() override { ++updates; }
    void onTrigger() override
    {
        ++triggers;
        // Flipping the hint gives each trigger a visible result: from false, one trigger leaves
        // true, which triggerPaths() then expects on the menu item and the button.
        setCheckedHint(!checkedHint());
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == host() && e->type() == QEvent::Type(KxApplication::StartupEventType))
            ++startupEvents;
        // False lets the event go on to the other commands' filters on the same host and to the
        // host itself. With true, the first filter reached would swallow it and the other commands
        // would count 0.
        return false;
    }
    int updates = 0;
    int triggers = 0;
    int startupEvents = 0;
};

// Checked in the View menu, and on the toolbar.
class KxTstToggleCommand : public KxTstCommand
{
    Q_OBJECT
public:
    KxTstToggleCommand(QObject* host, QObject* second) : KxTstCommand(host, second)
    {
        setText(QStringLiteral("Toggle"));
        // Setting a placement replaces the default one, which is the View menu, so ViewMenu has to
        // be named again beside ToolBar.
        setPlacement(ViewMenu | Checkable | ToolBar);
    }
};

// Shown only in the tab bar corner, through a widget it makes itself; placement() checks that it
// has no View menu item.
class KxTstCornerCommand : public KxTstCommand
{
    Q_OBJECT
public:
    KxTstCornerCommand(QObject* host, QObject* second) : KxTstCommand(host, second)
    {
        setPlacement(TabBarCorner);
    }
    QWidget* createPocketWidget(QWidget* parent) override
    {
        // The button belongs to the parent widget, so the command keeps no pointer to it. Tests
        // find it again with cornerButton().
        auto* button = new KNoTabPageButton(parent);
        button->setDefaultCommand(this);
        return button;
    }
};

// Asks for a key for its View menu item; the class name says which.
class KxTstKeyCommand : public KxTstCommand
{
    Q_OBJECT
public:
    KxTstKeyCommand(QObject* host, QObject* second) : KxTstCommand(host, second)
    {
        setText(QStringLiteral("Keyed"));
        // declaredShortcut() registers this class under two names, so two commands in one window
        // ask for Alt+Home.
        setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    }
};

// Asks for Ctrl+W, a key the shell already uses to close the current tab.
class KxTstCloseKeyCommand : public KxTstCommand
{
    Q_OBJECT
public:
    KxTstCloseKeyCommand(QObject* host, QObject* second) : KxTstCommand(host, second)
    {
        setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    }
};

namespace {
using Item = KCommandFactoryItem<KxTstCommand, KxMainWindow>;
using KeyItem = KCommandFactoryItem<KxTstKeyCommand, KxMainWindow>;
using CloseKeyItem = KCommandFactoryItem<KxTstCloseKeyCommand, KxMainWindow>;
using ToggleItem = KCommandFactoryItem<KxTstToggleCommand, KxMainWindow>;
using CornerItem = KCommandFactoryItem<KxTstCornerCommand, KxMainWindow>;

// Matches the object name, which is the registered class name, and not the text:
// KxTstToggleCommand shows "Toggle". Null means the command has no item in the menu, which
// placement() uses as a check of its own.
QAction* viewAction(KxMainWindow* w, const QString& className)
{
    for (QAction* a : w->viewMenu()->actions()) {
        if (a->objectName() == className)
            return a;
    }
    return nullptr;
}

// Returns the first KToolButton on the toolbar; placement() confirms that it belongs to the toggle
// command. The action handed back is the toolbar's wrapper around the widget, which is where a
// toolbar keeps an item's visibility. It is left untouched when no button is found.
KToolButton* toolbarButton(KxMainWindow* w, QAction** action = nullptr)
{
    for (QAction* a : w->toolBar()->actions()) {
        if (auto* b = qobject_cast<KToolButton*>(w->toolBar()->widgetForAction(a))) {
            if (action)
                *action = a;
            return b;
        }
    }
    return nullptr;
}

KNoTabPageButton* cornerButton(KxMainWindow* w)
{
    return w->getMdiArea()->tabBarEx()->findChild<KNoTabPageButton*>();
}
} // namespace

class tst_TavCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void placement();
    void shownState_data();
    void shownState();
    void triggerPaths_data();
    void triggerPaths();
    void updateRequests_data();
    void updateRequests();
    void startupEventReachesCommands();
    void declaredShortcut_data();
    void declaredShortcut();

private:
    // Null when the window has no command of that name, or one that isn't a KxTstCommand.
    KxTstCommand* cmd(const QString& className) { return qobject_cast<KxTstCommand*>(m_window->command(className)); }

    // Owns the items, of which the factory is given plain pointers. They have to stay alive as
    // long as windows may be created from them.
    std::vector<std::unique_ptr<KCommandFactoryItemBase>> m_items;
    // Turns null when a test deletes the window itself, so the delete in cleanup() then does
    // nothing.
    QPointer<KxMainWindow> m_window;
};

void tst_TavCommands::initTestCase()
{
    m_items.push_back(std::make_unique<ToggleItem>("KxTstToggleCommand", "KxMainWindow"));
    // The registered name, not the C++ class, tells commands apart: this item and
    // KxTstOtherCommand share one class yet are found separately.
    m_items.push_back(std::make_unique<Item>("KxTstMenuCommand", "KxMainWindow"));
    m_items.push_back(std::make_unique<CornerItem>("KxTstCornerCommand", "KxMainWindow"));
    m_items.push_back(std::make_unique<Item>("KxTstOtherCommand", "KxMainWindow"));
    // Names a window class other than the one created here, so this command must not appear. Of
    // the five items, KxMainWindow gets four.
    m_items.push_back(std::make_unique<Item>("KxTstForeignCommand", "KxOtherWindow"));
    for (const auto& item : m_items)
        KCommandFactory::registerCommand(item.get());
}

void tst_TavCommands::cleanupTestCase()
{
    // Destroying an item also takes it out of the factory, which the next line checks.
    m_items.clear();
    QVERIFY(KCommandFactory::items().isEmpty());
}

void tst_TavCommands::init()
{
    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    // Later mouse clicks and isVisible() checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_TavCommands::cleanup()
{
    delete m_window.data();
}

void tst_TavCommands::placement()
{
    for (const char* name : {"KxTstToggleCommand", "KxTstMenuCommand", "KxTstCornerCommand",
                             "KxTstOtherCommand"}) {
        QVERIFY2(cmd(name), name);
        QCOMPARE(cmd(name)->host(), m_window.data());
    }
    QVERIFY(!m_window->command(QStringLiteral("KxTstForeignCommand")));
    QCOMPARE(m_window->commands().size(), 4);

    QAction* toggle = viewAction(m_window, QStringLiteral("KxTstToggleCommand"));
    QVERIFY(toggle);
    QVERIFY(toggle->isCheckable());
    QCOMPARE(toggle->text(), QStringLiteral("Toggle"));
    // Without a placement of its own a command is a View menu item; without
    // text it shows its class name.
    QAction* plain = viewAction(m_window, QStringLiteral("KxTstMenuCommand"));
    QVERIFY(plain);
    QVERIFY(!plain->isCheckable());
    QCOMPARE(plain->text(), QStringLiteral("KxTstMenuCommand"));
    QVERIFY(viewAction(m_window, QStringLiteral("KxTstOtherCommand")));
    QVERIFY(!viewAction(m_window, QStringLiteral("KxTstCornerCommand")));

    KToolButton* button = toolbarButton(m_window);
    QVERIFY(button);
    QCOMPARE(button->defaultCommand(), cmd("KxTstToggleCommand"));
    QVERIFY(button->isCheckable());
    KNoTabPageButton* corner = cornerButton(m_window);
    QVERIFY(corner);
    QCOMPARE(corner->defaultCommand(), cmd("KxTstCornerCommand"));
    QVERIFY(corner->isVisible());

    // The window owns its commands.
    QPointer<KCommand> gone = cmd("KxTstToggleCommand");
    // Deleted early to watch the command go with it.
    delete m_window.data();
    QVERIFY(!gone);
}

void tst_TavCommands::shownState_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    QTest::newRow("own-hidden") << "setVisible(false)" << false << true << false;
    QTest::newRow("own-disabled") << "setEnabled(false)" << true << false << false;
    // The force rows set a property by name from outside the command, where the own rows call its
    // setters. Either one alone is enough to hide or disable it.
    QTest::newRow("force-hidden") << "forcevisible=false" << false << true << false;
    QTest::newRow("force-disabled") << "forceenabled=false" << true << false << false;
    // A property set to true does not override the command's own state.
    QTest::newRow("force-enabled-own-disabled") << "setEnabled(false),forceenabled=true" << true << false << false;
    QTest::newRow("checked") << "setCheckedHint(true)" << true << true << true;
}

void tst_TavCommands::shownState()
{
    QFETCH(QString, change);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    // Parts are applied from left to right: "setEnabled(false),forceenabled=true" first disables
    // the command, then sets the property, and the row still expects it disabled.
    for (const QString& part : change.split(QLatin1Char(','))) {
        for (const char* name : {"KxTstToggleCommand", "KxTstCornerCommand"}) {
            KxTstCommand* c = cmd(name);
            // A part that names no setter is split at the equals sign: "forcevisible=false" sets
            // the property forcevisible to false, since only the word "true" counts as true.
            if (part == QLatin1String("setVisible(false)"))
                c->setVisible(false);
            else if (part == QLatin1String("setEnabled(false)"))
                c->setEnabled(false);
            else if (part == QLatin1String("setCheckedHint(true)"))
                c->setCheckedHint(true);
            else
                c->setProperty(part.section(QLatin1Char('='), 0, 0).toLatin1(),
                               part.section(QLatin1Char('='), 1) == QLatin1String("true"));
        }
    }
    QAction* menu = viewAction(m_window, QStringLiteral("KxTstToggleCommand"));
    QCOMPARE(menu->isVisible(), visible);
    // A hidden action reports itself disabled too.
    QCOMPARE(menu->isEnabled(), enabled && visible);
    QCOMPARE(menu->isChecked(), checked);
    QAction* toolAction = nullptr;
    KToolButton* button = toolbarButton(m_window, &toolAction);
    QCOMPARE(toolAction->isVisible(), visible);
    QCOMPARE(button->isEnabled(), enabled && visible);
    QCOMPARE(button->isChecked(), checked);
    KNoTabPageButton* corner = cornerButton(m_window);
    QCOMPARE(corner->isVisible(), visible);
    // The corner button is a plain widget with no action in between, so hiding it doesn't change
    // its enabled state. In the own-hidden row it is still enabled, while the menu item reports
    // disabled.
    QCOMPARE(corner->isEnabled(), enabled);
}

void tst_TavCommands::triggerPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("className");
    QTest::newRow("view-menu") << "menu" << "KxTstToggleCommand";
    QTest::newRow("toolbar") << "toolbar" << "KxTstToggleCommand";
    QTest::newRow("menu-only") << "menu" << "KxTstMenuCommand";
    QTest::newRow("tab-corner") << "corner" << "KxTstCornerCommand";
    QTest::newRow("other") << "menu" << "KxTstOtherCommand";
}

void tst_TavCommands::triggerPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, className);
    KxTstCommand* target = cmd(className);
    // Building and showing the window may already have caused updates, so only growth from here on
    // is judged.
    QMap<KxTstCommand*, int> updatesBefore;
    for (KCommand* c : m_window->commands())
        updatesBefore.insert(qobject_cast<KxTstCommand*>(c), qobject_cast<KxTstCommand*>(c)->updates);

    if (path == QLatin1String("menu"))
        viewAction(m_window, className)->trigger();
    else if (path == QLatin1String("toolbar"))
        QTest::mouseClick(toolbarButton(m_window), Qt::LeftButton);
    else
        QTest::mouseClick(cornerButton(m_window), Qt::LeftButton);

    // Exactly one, so that a click delivered both by the button and by its action would be
    // noticed.
    QCOMPARE(target->triggers, 1);
    for (KCommand* c : m_window->commands()) {
        auto* t = qobject_cast<KxTstCommand*>(c);
        // One trigger has to refresh the commands of the whole window, not just the one triggered,
        // as its effect may change the state of the others.
        QVERIFY2(t->updates > updatesBefore.value(t), qPrintable(t->text()));
        if (t != target)
            QCOMPARE(t->triggers, 0);
    }
    // What the command decided shows, whatever the widget did on its own.
    QCOMPARE(viewAction(m_window, QStringLiteral("KxTstToggleCommand"))->isChecked(),
             cmd("KxTstToggleCommand")->checkedHint());
    // After a toggle row the hint is true; after the other rows it is still false and the button
    // has to be unchecked.
    QCOMPARE(toolbarButton(m_window)->isChecked(), cmd("KxTstToggleCommand")->checkedHint());
}

void tst_TavCommands::updateRequests_data()
{
    QTest::addColumn<QString>("occasion");
    QTest::newRow("view-menu-opens") << "menu";
    QTest::newRow("current-tab-changes") << "tab";
    QTest::newRow("print-preview") << "preview";
}

void tst_TavCommands::updateRequests()
{
    QFETCH(QString, occasion);
    // The page is opened before the blank document, so that activating it later is a real change
    // of tab.
    KxPluginSubWindow* page = m_window->newPluginSubWindow();
    QVERIFY(m_window->newBlankDocument());
    KxTstCommand* c = cmd("KxTstToggleCommand");
    // Read after both tabs are open, because opening them may itself ask for updates.
    const int before = c->updates;
    if (occasion == QLatin1String("menu"))
        emit m_window->viewMenu()->aboutToShow();
    else if (occasion == QLatin1String("tab"))
        page->activate();
    else
        m_window->enterPrintPreview();
    QVERIFY2(c->updates > before, qPrintable(QStringLiteral("%1 updates, %2 before").arg(c->updates).arg(before)));
}

void tst_TavCommands::startupEventReachesCommands()
{
    KxApplication::instance()->postStartupEvent(m_window);
    QTRY_COMPARE(cmd("KxTstToggleCommand")->startupEvents, 1);
    // No waiting is needed here: one delivery of the event runs through the filters of all
    // commands on the host, and the line above has already waited for it.
    QCOMPARE(cmd("KxTstOtherCommand")->startupEvents, 1);
}

void tst_TavCommands::declaredShortcut_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QKeySequence>("press");
    QTest::addColumn<QKeySequence>("shown");
    QTest::addColumn<int>("triggers");
    const QKeySequence altHome(Qt::ALT | Qt::Key_Home);
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    QTest::newRow("own-key") << "KxTstKeyCommand" << "" << altHome << altHome << 1;
    // The first command placed keeps a key that two ask for.
    QTest::newRow("key-of-an-earlier-command") << "KxTstSecondKeyCommand" << "" << altHome << QKeySequence() << 0;
    // The refused key isn't shown on the item either, so the menu doesn't promise a key that does
    // something else.
    QTest::newRow("key-of-the-shell") << "KxTstCloseKeyCommand" << "" << ctrlW << QKeySequence() << 0;
    // A disabled or hidden command keeps showing its key, but pressing it must not trigger.
    QTest::newRow("disabled-command") << "KxTstKeyCommand" << "forceenabled" << altHome << altHome << 0;
    QTest::newRow("hidden-command") << "KxTstKeyCommand" << "forcevisible" << altHome << altHome << 0;
}

void tst_TavCommands::declaredShortcut()
{
    QFETCH(QString, className);
    QFETCH(QString, change);
    QFETCH(QKeySequence, press);
    QFETCH(QKeySequence, shown);
    QFETCH(int, triggers);
    // The window from init() was made before the items below existed, so it can't hold their
    // commands.
    delete m_window.data();
    // Local, so the items leave the factory at the end of the row and the other tests still find
    // four commands.
    std::vector<std::unique_ptr<KCommandFactoryItemBase>> items;
    items.push_back(std::make_unique<KeyItem>("KxTstKeyCommand", "KxMainWindow"));
    items.push_back(std::make_unique<KeyItem>("KxTstSecondKeyCommand", "KxMainWindow"));
    items.push_back(std::make_unique<CloseKeyItem>("KxTstCloseKeyCommand", "KxMainWindow"));
    for (const auto& item : items)
        KCommandFactory::registerCommand(item.get());
    // Has to be set before the window is created, as the warning comes while shortcuts are placed.
    // QTest also fails the row if the message doesn't come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Ctrl\\+W.*KxTstCloseKeyCommand.*the shell's")));
    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Shortcuts are only matched in the active window.
    QApplication::setActiveWindow(m_window);
    QVERIFY(m_window->newBlankDocument());
    QVERIFY(m_window->newBlankDocument());

    auto* target = qobject_cast<KxTstCommand*>(m_window->command(className));
    QVERIFY(target);
    if (!change.isEmpty())
        target->setProperty(change.toLatin1(), false);
    QAction* action = viewAction(m_window, className);
    QVERIFY(action);
    QCOMPARE(action->shortcut(), shown);

    // Taken before the key press. With two tabs open, Ctrl+W has to leave one, and Alt+Home has to
    // leave both.
    const int tabs = m_window->getMdiArea()->tabBarEx()->count();
    QTest::keySequence(m_window, press);
    QCOMPARE(target->triggers, triggers);
    // The shell's own key still does the shell's work.
    QCOMPARE(m_window->getMdiArea()->tabBarEx()->count(), press == QKeySequence(Qt::CTRL | Qt::Key_W) ? tabs - 1 : tabs);
    // Deleted while the local items still exist, so commands go before the factory items that made
    // them.
    delete m_window.data();
}

HP_TEST_MAIN(tst_TavCommands)
#include "tst_tavcommands.moc"
