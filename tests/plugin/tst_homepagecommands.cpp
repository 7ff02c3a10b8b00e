/*
 * Exercises the three homepage commands of a main window: how they register and where they appear,
 * what a trigger does to the homepage tab, when they are enabled, and how the stored start count
 * moves. Each test works on a window that init() has created and shown; cleanup() closes the
 * homepage tab, deletes the window and undoes the application name and tab limit that some tests
 * change. Commands act on one homepage tab, which the tests read back through tab(), mostly after
 * trigger() has run a command. Switches and counts that are fixed once per process are tested in a
 * child process with its own environment and files.
 */
#include "hptest.h"
#include "ktestserver.h"

#include "plugin/khomepage.h"

#include "tav/kcommand.h"
#include "tav/kcommandfactory.h"
#include "tav/kcommandfactoryitembase.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxrostrings.h"
#include "tav/knotabpagebutton.h"
#include "tav/iactiontarget.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QToolBar>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace {
// Kept as an int, so building an event needs a cast back to QEvent::Type, while EventCounter can
// compare it directly.
const int StartupEvent = KxApplication::StartupEventType;
const QString kToggle = QStringLiteral("KxTavHomepageCommand");
const QString kOpen = QStringLiteral("KxTavNewHomepageCommand");
const QString kCorner = QStringLiteral("KxTavNoTabPageHomepageCommand");

// Asks the singleton at each call instead of keeping a pointer. The returned object is also used
// while no homepage tab is open, when hasWindow() is expected to be false.
KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

// Triggers a command the way the shell does: state first, then the action.
void trigger(KCommand* command)
{
    // reentrantTrigger() calls onTrigger() directly instead of using this helper, because an
    // update() in the middle would recompute the checked hint it compares.
    command->update();
    command->onTrigger();
}

// Records what it is sent and answers per request kind (the code's high word).
class RecordingTarget : public IActionTarget
{
public:
    struct Call
    {
        quint32 identifier;
        quint32 code;
        quintptr argument;
        // What the caller had left in its answer variable before this target wrote to it;
        // previewProbe() requires 0, so the caller has to clear it for each request.
        quint32 answerAtEntry;
    };
    QList<Call> calls;
    // Keyed by the high word of the code. A kind with no entry is answered with 0, the default of
    // QMap::value().
    QMap<quint32, quint32> answers;

    bool sendCommand(quint32 identifier, quint32 code, quintptr argument, quint32* answer) override
    {
        // The old answer has to be copied before the write below replaces it. A null answer
        // pointer is recorded as a nonzero marker, so it fails the test's comparison with 0.
        calls.append({identifier, code, argument, answer ? *answer : 0xDEADBEEFu});
        if (answer)
            *answer = answers.value(code >> 16);
        // The call reports success for every request, so the rows of previewProbe() differ in the
        // answer alone.
        return true;
    }
};

// A main window whose action target is the recording one.
class RecordingWindow : public KxMainWindow
{
public:
    IActionTarget* actionTarget() const override { return &m_target; }
    RecordingTarget& target() const { return m_target; }

private:
    // Mutable because both const accessors above hand out non-const access to it. It lives inside
    // the window, so references to it end with the window.
    mutable RecordingTarget m_target;
};
} // namespace

class tst_HomepageCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registeredItems();
    void placement();
    void needsAHost();
    void toggle_data();
    void toggle();
    void reentrantTrigger_data();
    void reentrantTrigger();
    void state_data();
    void state();
    void previewProbe_data();
    void previewProbe();
    void productSwitchOff();
    void startupEventOncePerCommand();
    void startupEventForOtherObjects();
    void startCounter_data();
    void startCounter();

private:
    // Set by init() and deleted by cleanup(), so it is valid only while a test runs.
    KxMainWindow* m_window = nullptr;
};

// Qt Test runs this before each test function and each data row, so no row inherits the window of
// the one before.
void tst_HomepageCommands::init()
{
    m_window = KxApplication::instance()->createMainWindow();
    QVERIFY2(m_window, "the application made no main window");
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Qt Test runs this after a failed test as well, so the changes undone here do not leak into later
// rows.
void tst_HomepageCommands::cleanup()
{
    // The homepage is reached through a singleton and not through m_window, so its tab is closed
    // first, while the window that holds it still exists.
    tab().closeWindow();
    QPointer<KxMainWindow> w = m_window;
    // Deleting null does nothing, which covers an init() that got no window.
    delete m_window;
    m_window = nullptr;
    // The name "vrd" is one under which the commands are enabled; state(), previewProbe() and the
    // startup event tests replace it.
    QCoreApplication::setApplicationName(QStringLiteral("vrd"));
    KxCommonSettings().remove(QStringLiteral("MaxTabs"));
}

void tst_HomepageCommands::registeredItems()
{
    QStringList names;
    for (KCommandFactoryItemBase* item : KCommandFactory::items()) {
        if (item->hostClassName() == QLatin1String("KxMainWindow"))
            names << item->className();
    }
    // Comparing whole lists checks order and number too: a command registered twice, or in another
    // order, fails here.
    QCOMPARE(names, QStringList({QStringLiteral("KxTavHomepageCommand"), QStringLiteral("KxTavNewHomepageCommand"),
                                 QStringLiteral("KxTavNoTabPageHomepageCommand")}));
    // The corner command answers with its base's meta-object.
    KCommand* corner = m_window->command(QStringLiteral("KxTavNoTabPageHomepageCommand"));
    QVERIFY2(corner, "no corner command on the window");
    QCOMPARE(corner->metaObject()->className(), "KxTavHomepageCommand");
    QCOMPARE(m_window->command(QStringLiteral("KxTavNewHomepageCommand"))->metaObject()->className(),
             "KxTavNewHomepageCommand");
}

// Where the commands ask to be shown: the shell knows none of them by name.
void tst_HomepageCommands::placement()
{
    // Actions are found by object name, which for these commands equals the class name, so the
    // check does not depend on their position in the menu.
    QMap<QString, QAction*> menu;
    for (QAction* a : m_window->viewMenu()->actions())
        menu.insert(a->objectName(), a);
    QAction* toggle = menu.value(QStringLiteral("KxTavHomepageCommand"));
    QVERIFY2(toggle, "no View > Homepage Tab");
    QCOMPARE(toggle->text(), QStringLiteral("&Homepage Tab"));
    QVERIFY(toggle->isCheckable());
    QVERIFY(!toggle->icon().isNull());
    QAction* open = menu.value(QStringLiteral("KxTavNewHomepageCommand"));
    QVERIFY2(open, "no View > Go to Homepage");
    QCOMPARE(open->text(), QStringLiteral("&Go to Homepage"));
    QVERIFY(!open->isCheckable());
    // The map holds the whole View menu, so a missing key proves that the corner command was not
    // added there.
    QVERIFY2(!menu.contains(QStringLiteral("KxTavNoTabPageHomepageCommand")), "the corner command is in the menu");

    KToolButton* tool = nullptr;
    for (QAction* a : m_window->toolBar()->actions()) {
        // The cast gives null for other toolbar widgets, which are skipped; with several
        // KToolButtons the last one found would be checked.
        if (auto* b = qobject_cast<KToolButton*>(m_window->toolBar()->widgetForAction(a)))
            tool = b;
    }
    QVERIFY2(tool, "no toolbar button");
    // Compares pointers: the button must drive the very command object the window returns, not a
    // second instance with its own state.
    QCOMPARE(tool->defaultCommand(), m_window->command(QStringLiteral("KxTavHomepageCommand")));
    QVERIFY(tool->isCheckable());
    auto* corner = m_window->getMdiArea()->tabBarEx()->findChild<KNoTabPageButton*>();
    QVERIFY2(corner, "no button at the tab bar's corner");
    QCOMPARE(corner->defaultCommand(), m_window->command(QStringLiteral("KxTavNoTabPageHomepageCommand")));
}

void tst_HomepageCommands::needsAHost()
{
    for (KCommandFactoryItemBase* item : KCommandFactory::items()) {
        if (item->hostClassName() != QLatin1String("KxMainWindow"))
            continue;
        QObject notAWindow;
        // The expected warning must be announced before create() runs. Qt Test also fails the test
        // if the message does not come, so this checks the wording as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("\"%1\" need a host \"KxMainWindow\"").arg(item->className())));
        QVERIFY2(!item->create(&notAWindow, nullptr), qPrintable(item->className()));
    }
}

void tst_HomepageCommands::toggle_data()
{
    QTest::addColumn<QString>("command");
    // "behind" means that the homepage tab is open while a document tab is the active one.
    QTest::addColumn<QString>("before");   // "absent", "active", "behind"
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<bool>("activeAfter");

    const QStringList toggles = {QStringLiteral("KxTavHomepageCommand"), QStringLiteral("KxTavNoTabPageHomepageCommand")};
    // Toggle and corner command must behave alike: they open an absent tab, close an active one,
    // and bring forward one that is behind instead of closing it.
    for (const QString& c : toggles) {
        QTest::newRow(qPrintable(c + QStringLiteral("-absent"))) << c << "absent" << true << true;
        QTest::newRow(qPrintable(c + QStringLiteral("-active"))) << c << "active" << false << false;
        QTest::newRow(qPrintable(c + QStringLiteral("-behind"))) << c << "behind" << true << true;
    }
    // The open command does not close the tab: its three rows all end with the tab open and
    // active.
    const QString open = QStringLiteral("KxTavNewHomepageCommand");
    QTest::newRow("KxTavNewHomepageCommand-absent") << open << "absent" << true << true;
    QTest::newRow("KxTavNewHomepageCommand-active") << open << "active" << true << true;
    QTest::newRow("KxTavNewHomepageCommand-behind") << open << "behind" << true << true;
}

void tst_HomepageCommands::toggle()
{
    QFETCH(QString, command);
    QFETCH(QString, before);
    QFETCH(bool, openAfter);
    QFETCH(bool, activeAfter);

    KCommand* c = m_window->command(command);
    QVERIFY2(c, qPrintable(QStringLiteral("no command ") + command));
    // Both "active" and "behind" start by opening the tab; "behind" then needs a new document to
    // take the activation away.
    if (before != QLatin1String("absent")) {
        trigger(m_window->command(QStringLiteral("KxTavNewHomepageCommand")));
        QVERIFY(tab().isWindowActive());
    }
    if (before == QLatin1String("behind")) {
        QVERIFY(m_window->newBlankDocument());
        QVERIFY(tab().hasWindow());
        QVERIFY(!tab().isWindowActive());
    }

    trigger(c);
    QCOMPARE(tab().hasWindow(), openAfter);
    QCOMPARE(tab().isWindowActive(), activeAfter);
    // The hint is read after a fresh update(), so it reflects the tab's state now and not before
    // the trigger. It is compared for the open command too, although its menu action is not
    // checkable.
    c->update();
    QCOMPARE(c->checkedHint(), activeAfter);
    if (openAfter) {
        // subWindow() is the content, and its parent is the QMdiSubWindow that the tab bar
        // indexes. The homepage must be the first tab, also when a document was opened after it.
        auto* page = qobject_cast<QMdiSubWindow*>(tab().subWindow()->parentWidget());
        QCOMPARE(m_window->getMdiArea()->tabBarEx()->indexOf(page), 0);
    }
}

void tst_HomepageCommands::reentrantTrigger_data()
{
    QTest::addColumn<QString>("before"); // "absent" or "behind"
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<bool>("innerRuns");

    // The toggle and the corner command share one flag; the open command has its own.
    QTest::newRow("toggle-in-toggle") << "absent" << kToggle << kToggle << false;
    QTest::newRow("corner-in-toggle") << "absent" << kToggle << kCorner << false;
    QTest::newRow("toggle-in-corner") << "absent" << kCorner << kToggle << false;
    QTest::newRow("corner-in-corner") << "absent" << kCorner << kCorner << false;
    QTest::newRow("open-in-open") << "absent" << kOpen << kOpen << false;
    // The one row whose inner trigger gets through, because the two commands use different flags.
    // The tab exists beforehand, so the tab count must not change.
    QTest::newRow("toggle-in-open") << "behind" << kOpen << kToggle << true;
}

// The inner trigger comes while the outer one activates the tab. With no tab
// before, that is while the tab is being built and not yet known, so an inner
// trigger that ran would build a second tab; with the tab behind, an inner
// toggle that ran inverts its checked hint.
void tst_HomepageCommands::reentrantTrigger()
{
    QFETCH(QString, before);
    QFETCH(QString, outer);
    QFETCH(QString, inner);
    QFETCH(bool, innerRuns);

    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    if (before == QLatin1String("behind")) {
        trigger(m_window->command(kOpen));
        QVERIFY2(m_window->newBlankDocument(), "no document tab");
        QVERIFY2(tab().hasWindow() && !tab().isWindowActive(), "the homepage tab is not behind a document");
    }
    // Taken after the setup, so in the "behind" row it already includes the homepage and the
    // document.
    const int tabsBefore = bar->count();
    // All commands are brought up to date here because both triggers below run without an update()
    // of their own.
    for (KCommand* c : m_window->commands())
        c->update();
    KCommand* outerCommand = m_window->command(outer);
    KCommand* innerCommand = m_window->command(inner);

    bool innerRan = false;
    bool innerInverted = false;
    int tabsDuringInner = -1;
    // Sender and receiver share a thread, so the lambda runs inside outerCommand->onTrigger(),
    // before that call has returned. This is what makes the inner trigger nested.
    QMetaObject::Connection conn = connect(m_window->getMdiArea(), &QMdiArea::subWindowActivated, this, [&] {
        // The signal can come more than once, even from the inner trigger itself. The flag is set
        // before that trigger, so the nested attempt happens once and cannot recurse.
        if (innerRan)
            return;
        innerRan = true;
        // The hint is read right before and right after the call, so a difference can be put down
        // to the inner trigger.
        const bool hint = innerCommand->checkedHint();
        innerCommand->onTrigger();
        innerInverted = innerCommand->checkedHint() != hint;
        tabsDuringInner = bar->count();
    });
    outerCommand->onTrigger();
    // The lambda refers to local variables, so it is detached before the checks below, which
    // return early on failure.
    disconnect(conn);

    QVERIFY2(innerRan, "the outer trigger activated no tab");
    QVERIFY(tab().isWindowActive());
    if (innerRuns) {
        QVERIFY2(innerInverted, "the inner toggle did not run");
    } else {
        QVERIFY2(!innerInverted, "the inner trigger ran");
        // With 0 tabs before, the outer trigger's own tab already counts, giving 1 at this moment;
        // an inner trigger that ran would build a second.
        QCOMPARE(tabsDuringInner, tabsBefore + 1);
    }
    QCOMPARE(bar->count(), before == QLatin1String("absent") ? tabsBefore + 1 : tabsBefore);
    // Recomputes the hint from the real tab state, which undoes an inversion left by the inner
    // toggle.
    outerCommand->update();
    QCOMPARE(outerCommand->checkedHint(), true);
}

void tst_HomepageCommands::state_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("normal") << "normal" << true;
    QTest::newRow("other-application") << "other-application" << false;
    QTest::newRow("print-preview") << "print-preview" << false;
    QTest::newRow("tab-limit") << "tab-limit" << false;
    QTest::newRow("below-tab-limit") << "below-tab-limit" << true;
}

void tst_HomepageCommands::state()
{
    QFETCH(QString, situation);
    QFETCH(bool, enabled);

    if (situation == QLatin1String("other-application")) {
        // A name that the commands do not serve, so they must be disabled though nothing else
        // about the window has changed.
        QCoreApplication::setApplicationName(QStringLiteral("notes"));
    } else if (situation == QLatin1String("print-preview")) {
        QVERIFY(m_window->newBlankDocument());
        m_window->enterPrintPreview();
        QVERIFY(m_window->isInPrintPreview());
    } else if (situation == QLatin1String("tab-limit") || situation == QLatin1String("below-tab-limit")) {
        // With a limit of 2, one blank document leaves a place for the homepage and the commands
        // stay enabled; the second document fills it and they must be disabled.
        KxCommonSettings().setValue(QStringLiteral("MaxTabs"), 2);
        QVERIFY(m_window->newBlankDocument());
        if (situation == QLatin1String("tab-limit"))
            QVERIFY(m_window->newBlankDocument());
    }

    for (const QString& name : {QStringLiteral("KxTavHomepageCommand"), QStringLiteral("KxTavNewHomepageCommand"),
                                QStringLiteral("KxTavNoTabPageHomepageCommand")}) {
        KCommand* c = m_window->command(name);
        c->update();
        QVERIFY2(c->isEnabled() == enabled, qPrintable(name));
    }

    // Being disabled must not stick: after the preview ends, the next update() has to enable the
    // command again.
    if (situation == QLatin1String("print-preview")) {
        m_window->leavePrintPreview();
        KCommand* c = m_window->command(QStringLiteral("KxTavHomepageCommand"));
        c->update();
        QVERIFY(c->isEnabled());
    }
}

void tst_HomepageCommands::previewProbe_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<quint32>("identifier"); // of its preview-closing command
    QTest::addColumn<quint32>("command");
    QTest::addColumn<quint32>("plainAnswer");
    QTest::addColumn<quint32>("probeAnswer");
    QTest::addColumn<quint32>("finishAnswer");
    QTest::addColumn<QList<quint32>>("requests"); // high words sent, in order
    QTest::addColumn<bool>("enabled");

    // The full sequence when the probe is answered with 0: the plain request, the probe, then the
    // finish request.
    const QList<quint32> all = {0x0000, 0x0203, 0xFFFF};
    QTest::newRow("vrd") << "vrd" << 0x00020011u << 0x2011u << 0u << 0u << 0u << all << true;
    QTest::newRow("sq") << "sq" << 0x00030011u << 0x3011u << 0u << 0u << 0u << all << true;
    QTest::newRow("prz") << "prz" << 0x00040011u << 0x4011u << 0u << 0u << 0u << all << true;
    // Nonzero answers to the first and last request must not disable the command; the probe's
    // answer alone decides.
    QTest::newRow("plain-and-finish-answers-ignored") << "vrd" << 0x00020011u << 0x2011u << 1u << 0u << 1u << all
                                                      << true;
    // A nonzero probe answer means the window is in preview, so the command is disabled. Only the
    // first two requests are listed, as later ones are not compared.
    QTest::newRow("probe-answers-in-preview")
        << "sq" << 0x00030011u << 0x3011u << 0u << 1u << 0u << QList<quint32> {0x0000, 0x0203} << false;
}

// What the commands' state test sends to the window's action target.
void tst_HomepageCommands::previewProbe()
{
    QFETCH(QString, application);
    QFETCH(quint32, identifier);
    QFETCH(quint32, command);
    QFETCH(quint32, plainAnswer);
    QFETCH(quint32, probeAnswer);
    QFETCH(quint32, finishAnswer);
    QFETCH(QList<quint32>, requests);
    QFETCH(bool, enabled);

    // The application name decides which identifier and low code word the commands send, so it is
    // set before the window and its commands exist.
    QCoreApplication::setApplicationName(application);
    RecordingWindow window;
    window.createCommands();
    RecordingTarget& target = window.target();
    target.answers = {{0x0000, plainAnswer}, {0x0203, probeAnswer}, {0xFFFF, finishAnswer}};
    // Drops whatever was sent while the commands were created, so the list starts with the
    // update() below.
    target.calls.clear();

    KCommand* c = window.command(kToggle);
    QVERIFY2(c, "no homepage command on the window");
    c->update();
    QCOMPARE(c->isEnabled(), enabled);

    // After a refusing probe nothing more is looked at.
    const QList<RecordingTarget::Call> calls = enabled ? target.calls : target.calls.mid(0, requests.size());
    // In the enabled rows the list is not cut, so an extra request fails here just as a missing
    // one does.
    QCOMPARE(calls.size(), requests.size());
    for (int i = 0; i < calls.size(); ++i) {
        const RecordingTarget::Call& call = calls.at(i);
        const QByteArray where = "call " + QByteArray::number(i + 1);
        QVERIFY2(call.identifier == identifier,
                 where + " identifier 0x" + QByteArray::number(call.identifier, 16));
        // The kind sits in the high word and the command in the low one: for "sq" the probe is
        // 0x0203 << 16 | 0x3011 = 0x02033011, and the target finds its answer under 0x0203.
        QVERIFY2(call.code == ((requests.at(i) << 16) | command),
                 where + " code 0x" + QByteArray::number(call.code, 16));
        QVERIFY2(call.argument == 0, where + " argument " + QByteArray::number(quint64(call.argument)));
        QVERIFY2(call.answerAtEntry == 0, where + " answer not cleared: " + QByteArray::number(call.answerAtEntry));
    }
}

void tst_HomepageCommands::productSwitchOff()
{
    // The product switches are read once per process.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_WRITE_FILES"),
               hptest::appFiles({{QStringLiteral("cfgs/oem.ini"), QStringLiteral("[HomepagePlugin]\nenabled=false\n")}}));
    HP_RUN_IN_CHILD(env);
    // The switch has to be in place before the process reads it, so the child builds its own
    // window after its files are written.
    KxMainWindow* w = KxApplication::instance()->createMainWindow();
    QEvent startup{QEvent::Type(StartupEvent)};
    QCoreApplication::sendEvent(w, &startup);
    for (KCommand* c : w->commands()) {
        // The corner command passes this filter as well, since it carries the meta-object of
        // KxTavHomepageCommand; for the same reason its failure messages show that name.
        if (!c->inherits("KxTavHomepageCommand"))
            continue;
        c->update();
        const char* name = c->metaObject()->className();
        QVERIFY2(!c->isEnabled(), name);
        // A property that was not set would be an invalid QVariant, so comparing with false proves
        // that the startup event wrote it.
        QCOMPARE(c->property("forcevisible"), QVariant(false));
        QCOMPARE(c->property("forceenabled"), QVariant(false));
        QVERIFY2(!c->effectiveVisible(), name);
    }
    delete w;
}

void tst_HomepageCommands::startupEventOncePerCommand()
{
    QCoreApplication::setApplicationName(QStringLiteral("notes"));   // disabled: the event hides the commands
    QEvent first{QEvent::Type(StartupEvent)};
    QCoreApplication::sendEvent(m_window, &first);
    const QList<KCommand*> homepageCommands = {m_window->command(QStringLiteral("KxTavHomepageCommand")),
                                               m_window->command(QStringLiteral("KxTavNewHomepageCommand")),
                                               m_window->command(QStringLiteral("KxTavNoTabPageHomepageCommand"))};
    for (KCommand* c : homepageCommands) {
        QCOMPARE(c->property("forcevisible"), QVariant(false));
        // Flipped by hand as a marker: a command that handled the second event too would set it
        // back to false.
        c->setProperty("forcevisible", true);
        c->setProperty("forceenabled", true);
    }
    QEvent second{QEvent::Type(StartupEvent)};
    QCoreApplication::sendEvent(m_window, &second);
    for (KCommand* c : homepageCommands)
        QCOMPARE(c->property("forcevisible"), QVariant(true));
}

namespace {
// Counts the startup events that reach the object itself. An event swallowed by an event filter
// does not get to event() and is not counted.
class EventCounter : public QObject
{
public:
    int startupEvents = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == StartupEvent)
            ++startupEvents;
        return QObject::event(e);
    }
};
} // namespace

void tst_HomepageCommands::startupEventForOtherObjects()
{
    QCoreApplication::setApplicationName(QStringLiteral("notes"));
    KCommand* c = m_window->command(QStringLiteral("KxTavHomepageCommand"));
    EventCounter other;
    // Makes the command filter an object that is not its window, so it sees a startup event it
    // must leave alone.
    other.installEventFilter(c);
    QEvent e{QEvent::Type(StartupEvent)};
    QCoreApplication::sendEvent(&other, &e);
    // A count of 1 shows that the filter let the event through.
    QCOMPARE(other.startupEvents, 1);
    // The property must not exist at all: under this application name, the same event sent to the
    // window would have set it to false.
    QVERIFY(!c->property("forcevisible").isValid());
    other.removeEventFilter(c);
}

void tst_HomepageCommands::startCounter_data()
{
    QTest::addColumn<int>("stored");   // -1: absent
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<bool>("quitFirst"); // the shell quits before the page has loaded
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("purged");
    QTest::newRow("absent") << -1 << false << false << 1 << false;
    QTest::newRow("1-to-2") << 1 << false << false << 2 << false;
    QTest::newRow("4-to-5") << 4 << false << false << 5 << false;
    // The count runs from 1 to 5: a stored 5 becomes 1 instead of 6, and that start also purges
    // the cache.
    QTest::newRow("sixth-wraps") << 5 << false << false << 1 << true;
    // After a crash the cache is purged but the count stays at 3, so a crashed start does not move
    // the cycle on.
    QTest::newRow("crash-keeps-counter") << 3 << true << false << 3 << true;
    QTest::newRow("quit-before-load") << 2 << false << true << 3 << false;
    QTest::newRow("quit-before-load-absent") << -1 << false << true << 1 << false;
    QTest::newRow("quit-before-load-sixth") << 5 << false << true << 1 << true;
    QTest::newRow("quit-after-crash") << 3 << true << true << 3 << true;
}

// The count is written once the page shows, or when the shell quits before
// that; never while the page loads, which need not wait for the disk.
void tst_HomepageCommands::startCounter()
{
    QFETCH(int, stored);
    QFETCH(bool, crashed);
    QFETCH(bool, quitFirst);
    QFETCH(int, expected);
    QFETCH(bool, purged);

    // Counting happens once per process, and the crash state is fixed at
    // start. The homepage answers late, or not before the shell quits; its
    // server runs in this process, beside the child's run.
    KTestServer home;
    // The child runs this function from the top as well; it skips the server and uses the one its
    // parent keeps running.
    if (!hptest::isChild()) {
        KTestServer::Reply reply = KTestServer::Reply::content("<html><body>home</body></html>", "text/html");
        // The 1.5 seconds leave time to check that nothing is counted during the load; ten minutes
        // outlast the test, so in the quit rows the page does not load.
        reply.headersDelayMs = quitFirst ? 600000 : 1500;
        home.setReply("/home.html", reply);
        QVERIFY(home.start());
    }
    QProcessEnvironment env;
    if (crashed)
        env.insert(QStringLiteral("HP_FAKE_CRASH"), QStringLiteral("1"));
    env.insert(QStringLiteral("HP_WRITE_FILES"),
               hptest::appFiles({{QStringLiteral("config.ini"),
                                  QStringLiteral("[1033]\nvrd=%1/home.html\n").arg(QString::fromLatin1(home.base()))}}));
    HP_RUN_IN_CHILD(env);

    const QString key = QStringLiteral("UserInfo/HomePageStartCount");
    // Confirms that the simulated crash really reached this process, since the rest of a crash row
    // depends on it.
    QCOMPARE(KxApplication::instance()->checkCrash(), crashed);
    if (stored >= 0)
        KxCommonSettings().setValue(key, stored);
    // For a row with -1 nothing was stored, so this is an invalid QVariant and the later
    // comparison also proves that the key is still absent.
    const QVariant before = KxCommonSettings().value(key);
    const QString cacheFile = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                              + QStringLiteral("/cache/data8/entry");
    // A marker in the cache folder: whether it survives the trigger shows if a purge took place.
    QVERIFY(hptest::writeFile(cacheFile, "cached"));

    // The spy is connected before the trigger, so even a very early load would be recorded and
    // reported by the check below.
    QSignalSpy loaded(&tab(), &KHomepageMainWindow::pageLoaded);
    trigger(m_window->command(QStringLiteral("KxTavHomepageCommand")));
    QVERIFY(tab().hasWindow());
    // The purge comes before the page uses the folder; the count waits.
    QCOMPARE(!QFile::exists(cacheFile), purged);
    QVERIFY2(loaded.isEmpty(), "the homepage loaded before the test could look");
    QCOMPARE(KxCommonSettings().value(key), before);

    if (quitFirst) {
        // The quit is queued before exec() and carried out once the loop runs, so the shell leaves
        // while the page is still waiting for its server.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(loaded.isEmpty());
    } else {
        // The wait must be well above the server's 1.5 second delay, or a normal load would count
        // as a failure.
        QVERIFY2(hptest::waitForSignal(loaded, 1, 10000), "the homepage's view finished no load");
    }
    // For a stored 5 the value was still 5 during the load and is 1 now; for an absent key it goes
    // from nothing to 1.
    QCOMPARE(KxCommonSettings().value(key).toInt(), expected);
    if (crashed)
        QCOMPARE(KxCommonSettings().value(key), before);

    // Later openings in the same process count nothing.
    tab().closeWindow();
    // Opens the tab a second time in the same process: a count that went from 1 to 2 must still be
    // 2, not 3.
    trigger(m_window->command(QStringLiteral("KxTavHomepageCommand")));
    QCOMPARE(KxCommonSettings().value(key).toInt(), expected);
}

// The test class is declared in a source file, so its moc output has to be included here, after
// the class definition.
HP_TEST_MAIN(tst_HomepageCommands)
#include "tst_homepagecommands.moc"
