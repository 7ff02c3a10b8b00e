#include "hptest.h"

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

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QToolBar>
#include <QMdiSubWindow>
#include <QPointer>

namespace {
const int StartupEvent = KxApplication::StartupEventType;

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

// Triggers a command the way the shell does: state first, then the action.
void trigger(KCommand* command)
{
    command->update();
    command->onTrigger();
}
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
    void reentrantTriggerIsIgnored();
    void state_data();
    void state();
    void productSwitchOff();
    void startupEventOncePerCommand();
    void startupEventForOtherObjects();
    void startCounter_data();
    void startCounter();

private:
    KxMainWindow* m_window = nullptr;
};

void tst_HomepageCommands::init()
{
    m_window = KxApplication::instance()->createMainWindow();
    QVERIFY(m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_HomepageCommands::cleanup()
{
    tab().closeWindow();
    QPointer<KxMainWindow> w = m_window;
    delete m_window;
    m_window = nullptr;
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
    QCOMPARE(names, QStringList({QStringLiteral("KxTavHomepageCommand"), QStringLiteral("KxTavNewHomepageCommand"),
                                 QStringLiteral("KxTavNoTabPageHomepageCommand")}));
    // The corner command answers with its base's meta-object.
    KCommand* corner = m_window->command(QStringLiteral("KxTavNoTabPageHomepageCommand"));
    QVERIFY(corner);
    QCOMPARE(corner->metaObject()->className(), "KxTavHomepageCommand");
    QCOMPARE(m_window->command(QStringLiteral("KxTavNewHomepageCommand"))->metaObject()->className(),
             "KxTavNewHomepageCommand");
}

// Where the commands ask to be shown: the shell knows none of them by name.
void tst_HomepageCommands::placement()
{
    QMap<QString, QAction*> menu;
    for (QAction* a : m_window->viewMenu()->actions())
        menu.insert(a->objectName(), a);
    QAction* toggle = menu.value(QStringLiteral("KxTavHomepageCommand"));
    QVERIFY2(toggle, "no View > Homepage");
    QCOMPARE(toggle->text(), QStringLiteral("Homepage"));
    QVERIFY(toggle->isCheckable());
    QVERIFY(!toggle->icon().isNull());
    QAction* open = menu.value(QStringLiteral("KxTavNewHomepageCommand"));
    QVERIFY2(open, "no View > Open Homepage");
    QCOMPARE(open->text(), QStringLiteral("Open Homepage"));
    QVERIFY(!open->isCheckable());
    QVERIFY2(!menu.contains(QStringLiteral("KxTavNoTabPageHomepageCommand")), "the corner command is in the menu");

    KToolButton* tool = nullptr;
    for (QAction* a : m_window->toolBar()->actions()) {
        if (auto* b = qobject_cast<KToolButton*>(m_window->toolBar()->widgetForAction(a)))
            tool = b;
    }
    QVERIFY2(tool, "no toolbar button");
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
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("\"%1\" need a host \"KxMainWindow\"").arg(item->className())));
        QVERIFY(!item->create(&notAWindow, nullptr));
    }
}

void tst_HomepageCommands::toggle_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("before");   // "absent", "active", "behind"
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<bool>("activeAfter");

    const QStringList toggles = {QStringLiteral("KxTavHomepageCommand"), QStringLiteral("KxTavNoTabPageHomepageCommand")};
    for (const QString& c : toggles) {
        QTest::newRow(qPrintable(c + QStringLiteral("-absent"))) << c << "absent" << true << true;
        QTest::newRow(qPrintable(c + QStringLiteral("-active"))) << c << "active" << false << false;
        QTest::newRow(qPrintable(c + QStringLiteral("-behind"))) << c << "behind" << true << true;
    }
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
    QVERIFY(c);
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
    c->update();
    QCOMPARE(c->checkedHint(), activeAfter);
    if (openAfter) {
        auto* page = qobject_cast<QMdiSubWindow*>(tab().subWindow()->parentWidget());
        QCOMPARE(m_window->getMdiArea()->tabBarEx()->indexOf(page), 0);
    }
}

void tst_HomepageCommands::reentrantTriggerIsIgnored()
{
    KCommand* toggle = m_window->command(QStringLiteral("KxTavHomepageCommand"));
    KCommand* corner = m_window->command(QStringLiteral("KxTavNoTabPageHomepageCommand"));
    toggle->update();
    QVERIFY(!toggle->checkedHint());

    // While the first trigger builds the tab, the same class is triggered again.
    bool innerRan = false;
    bool hintDuringInner = true;
    QMetaObject::Connection conn = connect(m_window->getMdiArea(), &QMdiArea::subWindowActivated, this, [&] {
        if (innerRan)
            return;
        innerRan = true;
        corner->onTrigger();
        toggle->onTrigger();
        hintDuringInner = toggle->checkedHint();
    });
    toggle->onTrigger();
    disconnect(conn);

    QVERIFY(innerRan);
    QVERIFY(!hintDuringInner);   // the inner triggers changed nothing
    QVERIFY(tab().isWindowActive());
    QCOMPARE(m_window->getMdiArea()->tabBarEx()->count(), 1);
    toggle->update();
    QVERIFY(toggle->checkedHint());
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
        QCoreApplication::setApplicationName(QStringLiteral("notes"));
    } else if (situation == QLatin1String("print-preview")) {
        QVERIFY(m_window->newBlankDocument());
        m_window->enterPrintPreview();
        QVERIFY(m_window->isInPrintPreview());
    } else if (situation == QLatin1String("tab-limit") || situation == QLatin1String("below-tab-limit")) {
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

    if (situation == QLatin1String("print-preview")) {
        m_window->leavePrintPreview();
        KCommand* c = m_window->command(QStringLiteral("KxTavHomepageCommand"));
        c->update();
        QVERIFY(c->isEnabled());
    }
}

void tst_HomepageCommands::productSwitchOff()
{
    // The product switches are read once per process.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_WRITE_FILES"),
               hptest::appFiles({{QStringLiteral("cfgs/oem.ini"), QStringLiteral("[HomepagePlugin]\nenabled=false\n")}}));
    HP_RUN_IN_CHILD(env);
    KxMainWindow* w = KxApplication::instance()->createMainWindow();
    QEvent startup{QEvent::Type(StartupEvent)};
    QCoreApplication::sendEvent(w, &startup);
    for (KCommand* c : w->commands()) {
        if (!c->inherits("KxTavHomepageCommand"))
            continue;
        c->update();
        QVERIFY(!c->isEnabled());
        QCOMPARE(c->property("forcevisible"), QVariant(false));
        QCOMPARE(c->property("forceenabled"), QVariant(false));
        QVERIFY(!c->effectiveVisible());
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
        c->setProperty("forcevisible", true);
        c->setProperty("forceenabled", true);
    }
    QEvent second{QEvent::Type(StartupEvent)};
    QCoreApplication::sendEvent(m_window, &second);
    for (KCommand* c : homepageCommands)
        QCOMPARE(c->property("forcevisible"), QVariant(true));
}

namespace {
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
    other.installEventFilter(c);
    QEvent e{QEvent::Type(StartupEvent)};
    QCoreApplication::sendEvent(&other, &e);
    QCOMPARE(other.startupEvents, 1);
    QVERIFY(!c->property("forcevisible").isValid());
    other.removeEventFilter(c);
}

void tst_HomepageCommands::startCounter_data()
{
    QTest::addColumn<int>("stored");   // -1: absent
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("purged");
    QTest::newRow("absent") << -1 << false << 1 << false;
    QTest::newRow("1-to-2") << 1 << false << 2 << false;
    QTest::newRow("4-to-5") << 4 << false << 5 << false;
    QTest::newRow("sixth-wraps") << 5 << false << 1 << true;
    QTest::newRow("crash-keeps-counter") << 3 << true << 3 << true;
}

void tst_HomepageCommands::startCounter()
{
    QFETCH(int, stored);
    QFETCH(bool, crashed);
    QFETCH(int, expected);
    QFETCH(bool, purged);

    // Counting happens once per process, and the crash state is fixed at start.
    QProcessEnvironment env;
    if (crashed)
        env.insert(QStringLiteral("HP_FAKE_CRASH"), QStringLiteral("1"));
    HP_RUN_IN_CHILD(env);

    QCOMPARE(KxApplication::instance()->checkCrash(), crashed);
    if (stored >= 0)
        KxCommonSettings().setValue(QStringLiteral("UserInfo/HomePageStartCount"), stored);
    const QString cacheFile = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                              + QStringLiteral("/cache/data8/entry");
    QVERIFY(hptest::writeFile(cacheFile, "cached"));

    trigger(m_window->command(QStringLiteral("KxTavHomepageCommand")));
    QVERIFY(tab().hasWindow());
    QCOMPARE(KxCommonSettings().value(QStringLiteral("UserInfo/HomePageStartCount")).toInt(), expected);
    QCOMPARE(!QFile::exists(cacheFile), purged);

    // Later openings in the same process count nothing.
    tab().closeWindow();
    trigger(m_window->command(QStringLiteral("KxTavHomepageCommand")));
    QCOMPARE(KxCommonSettings().value(QStringLiteral("UserInfo/HomePageStartCount")).toInt(), expected);
}

HP_TEST_MAIN(tst_HomepageCommands)
#include "tst_homepagecommands.moc"
